// Cost of finding the element under a press in a game-sized interface: a canvas with 15 pads,
// 20 dialogs of 12 elements each (hidden or shown) and a list of 40 rows.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/fade_group.h"
#include "engine/ui/graphic.h"
#include "engine/ui/pointer.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"

namespace {

// Returns the object so that the caller can add a Button or FadeGroup to it or use it as a parent.
engine::Object* element(const std::string& name, engine::Object* parent, engine::Vec2 at, engine::Vec2 size) {
  engine::Object* o = engine::Object::create(name, parent);
  auto& rt = o->add<engine::ui::RectTransform>();
  rt.anchored_position = at;
  rt.size_delta = size;
  o->add<engine::ui::Image>();
  return o;
}

void BM_HitTest(benchmark::State& state) {
  engine::Engine e;
  engine::Object* canvas = engine::Object::create("canvas");
  canvas->add<engine::ui::Canvas>();
  canvas->add<engine::ui::RectTransform>();
  for (int i = 0; i < 15; ++i)
    element("pad" + std::to_string(i), canvas, {-280.0f + 40 * i, -500}, {36, 80})->add<engine::ui::Button>();
  const bool shown = state.range(0) != 0;
  for (int d = 0; d < 20; ++d) {
    engine::Object* dialog = element("dialog" + std::to_string(d), canvas, {0, 0}, {600, 800});
    dialog->add<engine::ui::FadeGroup>();
    for (int k = 0; k < 12; ++k) element("part" + std::to_string(k), dialog, {0, -300.0f + 50 * k}, {500, 40});
    // With argument 0 all twenty dialogs are inactive; with 1 only the last is active. Centred and
    // 800 high, it reaches down to y -400, while the pads' top edge is at -460, so it adds
    // elements to the search without covering the pressed pad.
    dialog->set_active(shown && d == 19);
  }
  engine::Object* list = element("list", canvas, {0, 300}, {600, 400});
  for (int r = 0; r < 40; ++r) element("row" + std::to_string(r), list, {0, 190.0f - 10 * r}, {580, 9});
  // Pad 7 as a pointer position: its canvas offset (-280 + 40 * 7, -500) = (0, -500), added to a
  // canvas centre of (360, 640), gives (360, 140).
  engine::Vec2 pad7{360 - 280 + 40 * 7, 640 - 500};
  engine::Object* hit = nullptr;
  for (auto _ : state) {
    hit = engine::ui::hit_test(pad7);
    benchmark::DoNotOptimize(hit);
  }
  // Names the object hit last, so a press that lands on something other than pad7 shows in the
  // results.
  state.SetLabel(hit ? hit->name() : "nothing");
}
BENCHMARK(BM_HitTest)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
