// What the title's circle decoration costs a frame on the software renderer at 720 x 1280: the
// update alone and update with draw, for the title without decoration, with the six carriers the
// title has and with sixty, and the heap allocations of a steady frame. Prints each figure beside
// its target.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/sdl/frontend.h"
#include "engine/tween/tween_manager.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/screen.h"
#include "src/assets/icons.h"
#include "src/performance/key_particle.h"
#include "tests/support/counting_new.h"

namespace {

using engine::Object;
namespace ui = engine::ui;

constexpr float kFrame = 1.0f / 60;
// The decoration may take only a sliver of a frame: the whole frame with the lead gorilla alone is
// to stay under 4 ms.
constexpr double kExtraUpdateTargetMs = 0.05;
constexpr double kExtraFrameTargetMs = 0.5;

ui::Label& label(Object* parent, const char* name, const char* text, float y, float size) {
  Object* o = Object::create(name, parent);
  auto& r = o->add<ui::RectTransform>();
  r.anchored_position = {0, y};
  r.size_delta = {680, size * 1.6f};
  auto& l = o->add<ui::Label>();
  l.text = text;
  l.font_size = size;
  l.outline = true;
  return l;
}

struct Title {
  engine::Engine engine;
  std::unique_ptr<engine::sdl::Frontend> frontend;

  Title(int decorations, bool draw) {
    engine::sdl::FrontendOptions options;
    options.headless = true;
    options.draw_every_frame = draw;
    std::string error;
    frontend = engine::sdl::Frontend::create(options, error);
    if (!frontend) {
      std::fprintf(stderr, "decoration bench: %s\n", error.c_str());
      std::exit(1);
    }
    frontend->install(engine);
    engine::install_tweens(engine);
    bongaro::assets::build_icons();
    Object* canvas = Object::create("Canvas");
    canvas->add<ui::Canvas>();
    canvas->add<ui::RectTransform>();
    Object* title = Object::create("titleImage", canvas);
    auto& tr = title->add<ui::RectTransform>();
    tr.anchored_position = {0, 260};
    tr.size_delta = {680, 360};
    Object* holder = Object::create("keyParticles", title);
    holder->add<ui::RectTransform>().stretch();
    Object* circle = Object::create("circle", holder);
    circle->add<ui::RectTransform>().size_delta = {60, 60};
    circle->add<ui::Image>().sprite = bongaro::assets::kCircleIcon;  // as the title's
    circle->set_active(false);
    for (int i = 0; i < decorations; ++i) {
      Object* spot = Object::create("keyParticle", holder);
      auto& r = spot->add<ui::RectTransform>();
      r.anchored_position = {static_cast<float>(i % 6) * 100.0f - 250.0f, static_cast<float>(i / 6 % 3) * 40.0f};
      r.size_delta = {10, 10};
      spot->add<bongaro::KeyParticle>().circle = circle;
    }
    label(title, "title", "ボンガロ祭", 60, 120);
    label(title, "title_eng", "Chest Beating Festival", -90, 48);
  }
};

struct Figures {
  double ms = 0;
  double news_per_frame = 0;
};

// The median of several rounds, so a busy machine's spikes do not decide the figure.
Figures measure(int decorations, bool draw) {
  Title t(decorations, draw);
  for (int i = 0; i < 300; ++i) t.engine.step(kFrame);  // pools full, caches warm
  const int frames = draw ? 120 : 1200;
  std::vector<double> rounds;
  const long news = bongaro::testing::allocation_count.load();
  for (int round = 0; round < 7; ++round) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) t.engine.step(kFrame);
    const auto end = std::chrono::steady_clock::now();
    rounds.push_back(std::chrono::duration<double, std::milli>(end - start).count() / frames);
  }
  Figures f;
  std::sort(rounds.begin(), rounds.end());
  f.ms = rounds[rounds.size() / 2];
  f.news_per_frame = static_cast<double>(bongaro::testing::allocation_count.load() - news) / (frames * 7.0);
  ui::screen().reset();
  return f;
}

}  // namespace

int main() {
  double load[1] = {0};
  if (getloadavg(load, 1) == 1) std::printf("load average %.1f (the figures grow with it)\n", load[0]);
  std::printf("%-34s %12s %16s\n", "title frame", "ms/frame", "new per frame");
  for (bool draw : {false, true}) {
    const Figures bare = measure(0, draw);
    const char* what = draw ? "update + draw" : "update";
    std::printf("%-34s %12.4f %16.2f\n", (std::string(what) + ", no decoration").c_str(), bare.ms, bare.news_per_frame);
    for (int n : {6, 60}) {
      const Figures f = measure(n, draw);
      const double extra = f.ms - bare.ms;
      const double target = draw ? kExtraFrameTargetMs : kExtraUpdateTargetMs;
      std::printf("%-34s %12.4f %16.2f   extra %.4f ms%s\n", (std::string(what) + ", " + std::to_string(n) + " decorations").c_str(),
                  f.ms, f.news_per_frame, extra,
                  n == 6 ? (std::string("  (target with the title's 6: under ") + std::to_string(target).substr(0, 4) +
                            " ms extra, 0 new per frame)")
                               .c_str()
                         : "");
    }
  }
  return 0;
}
