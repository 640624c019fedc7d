// What a frame costs on the software renderer at 720 x 1280: the engine's update (animation,
// particles, layouts) and the draw (world triangles, UI canvas with the fifteen pads, labels), with
// the lead alone and with a troop of 99 and 299 members standing as the game's spacing leaves them.
// Also the update with the building of the world's draw list alone, and the heap allocations of a
// steady frame, counted both through the replaced global operator new and through SDL's allocator.
// Also a frame with the troop throwing the coin effect's coins at every beat.
// Targets (target_ms beside each figure): a frame under 4 ms with the lead alone and under 16.7 ms
// (60 fps) with 300 gorillas; the update and the draw list under 3 ms with 300.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/sdl/frontend.h"
#include "engine/ui/canvas.h"
#include "engine/ui/fade_group.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/screen.h"
#include "engine/ui/selectable.h"
#include "engine/world/animator.h"
#include "engine/world/camera.h"
#include "engine/world/mesh_renderer.h"
#include "engine/world/particle_system.h"
#include "engine/world/world_draw.h"
#include "src/assets/gorilla.h"
#include "src/assets/icons.h"
#include "src/assets/stage.h"
#include "src/game/title_manager.h"
#include "tests/support/counting_new.h"

namespace {

std::atomic<long> g_sdl{0};

void* counted_malloc(size_t n) {
  g_sdl.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n);
}
void* counted_calloc(size_t n, size_t size) {
  g_sdl.fetch_add(1, std::memory_order_relaxed);
  return std::calloc(n, size);
}
void* counted_realloc(void* p, size_t n) {
  g_sdl.fetch_add(1, std::memory_order_relaxed);
  return std::realloc(p, n);
}
void counted_free(void* p) { std::free(p); }

// Before any SDL call, so every block SDL hands out comes through the counter.
const bool g_sdl_counted = SDL_SetMemoryFunctions(counted_malloc, counted_calloc, counted_realloc, counted_free) == 0;

}  // namespace

namespace {

using engine::Color;
using engine::Object;
using engine::Vec2;
namespace ui = engine::ui;

ui::RectTransform& place(Object* o, Vec2 anchor, Vec2 pos, Vec2 size) {
  auto& rt = o->add<ui::RectTransform>();
  rt.anchor_min = rt.anchor_max = anchor;
  rt.anchored_position = pos;
  rt.size_delta = size;
  return rt;
}

ui::Label& label(Object* parent, const std::string& text, float size) {
  Object* o = Object::create("text", parent);
  o->add<ui::RectTransform>().stretch();
  auto& l = o->add<ui::Label>();
  l.text = text;
  l.font_size = size;
  l.outline = true;
  return l;
}

// Members spawn alternately left and right of the spawn point, as the game adds them, and stand
// where the game's spacing has moved them after a while.
void build_troop(int members) {
  Object* holder = Object::create("TitleManager");
  holder->set_active(false);
  auto& title = holder->add<bongaro::TitleManager>();
  auto& troop = bongaro::TitleManager::gorillas();
  troop.clear();
  engine::Random random(7);
  for (int i = 0; i < members; ++i) {
    Object* g = bongaro::assets::build_gorilla(i % bongaro::assets::kSkinCount, nullptr);
    const float dx = i % 2 == 0 ? random.range(-1.0f, 0.0f) : random.range(0.0f, 1.0f);
    g->transform().local_position = {dx, 0, 1.2f + random.range(-1.0f, 1.0f)};
    g->transform().set_local_euler_angles({0, 180, 0});
    g->get<engine::world::Animator>()->set_float("Offset", random.value());
    troop.push_back(g);
  }
  for (int step = 0; step < 1500; ++step) title.ZodezersKeepDistance();
  troop.clear();
}

// The game's scene in the large: stage, troop, effects, and a HUD with a score, buttons and pads.
struct Scene {
  engine::Engine engine;
  std::unique_ptr<engine::sdl::Frontend> frontend;

  explicit Scene(int gorillas) {
    engine::sdl::FrontendOptions options;
    options.headless = true;
    options.draw_every_frame = true;
    std::string error;
    frontend = engine::sdl::Frontend::create(options, error);
    if (!frontend) {
      std::fprintf(stderr, "frame bench: %s\n", error.c_str());
      std::exit(1);
    }
    frontend->install(engine);
    bongaro::assets::build_icons();

    Object* cam = Object::create("Main Camera");
    cam->transform().local_position = {0, 2.4f, -7.5f};
    cam->transform().set_local_euler_angles({8, 0, 0});
    cam->add<engine::world::Camera>().field_of_view = 50;
    bongaro::assets::build_stage(nullptr);
    Object* lead = bongaro::assets::build_gorilla(0, nullptr);
    lead->transform().set_local_euler_angles({0, 180, 0});
    build_troop(gorillas - 1);
    Object* fx = Object::create("buffEffect");
    fx->transform().local_position = {0, 1.5f, -1};
    auto& p = fx->add<engine::world::ParticleSystem>();
    p.settings().looping = true;
    p.settings().rate_over_time = 60;
    p.settings().start_size = {0.08f, 0.18f};
    p.settings().start_color_a = p.settings().start_color_b = Color::rgb8(255, 220, 80);
    p.play();

    Object* canvas = Object::create("canvas");
    canvas->add<ui::Canvas>();
    canvas->add<ui::RectTransform>();
    Object* hud = Object::create("uiImage", canvas);
    hud->add<ui::RectTransform>().stretch();
    hud->add<ui::FadeGroup>();
    Object* count = Object::create("countObj", hud);
    place(count, {0.5f, 1}, {0, -110}, {520, 130});
    auto& back = count->add<ui::Image>();
    back.color = {0, 0, 0, 0.35f};
    back.shape = ui::ImageShape::rounded_rect;
    back.corner_radius = 40;
    label(count, "12345", 72);
    const char* icons[] = {"icon_ranking", "icon_barrel", "icon_skin0"};
    for (int i = 0; i < 3; ++i) {
      Object* b = Object::create("button" + std::to_string(i), hud);
      place(b, {1, 1}, {-75, -250 - 125.0f * static_cast<float>(i)}, {110, 110});
      auto& img = b->add<ui::Image>();
      img.shape = ui::ImageShape::rounded_rect;
      img.corner_radius = 18;
      img.color = Color::rgb8(70, 140, 220);
      b->add<ui::Button>();
      Object* icon = Object::create("icon", b);
      icon->add<ui::RectTransform>().stretch();
      icon->add<ui::Image>().sprite = icons[i];
    }
    Object* keyboard = Object::create("keyboard", hud);
    place(keyboard, {0.5f, 0}, {0, 230}, {720, 440});
    for (int i = 0; i < 15; ++i) {
      Object* pad = Object::create("pad" + std::to_string(i), keyboard);
      place(pad, {0, 0}, {72 + 144.0f * static_cast<float>(i % 5), 73 + 147.0f * static_cast<float>(i / 5)}, {130, 130});
      auto& img = pad->add<ui::Image>();
      img.shape = ui::ImageShape::circle;
      img.gradient = true;
      img.gradient_top = Color::rgb8(255, 240, 200);
      img.gradient_bottom = Color::rgb8(240, 160, 60);
      pad->add<ui::Button>();
      label(pad, std::string(1, static_cast<char>('A' + i % 7)), 40);
    }
    label(hud, "第1回 ボンガロ祭 / Chest Beating Festival", 34);
  }
};

// The machine's one-minute load average as the run ends, beside each figure: other work on a
// shared machine slows the figures down.
void load_counter(benchmark::State& state) {
  double load[1] = {0};
  if (getloadavg(load, 1) == 1) state.counters["load1"] = load[0];
}

// The Time column is the cost of one frame in milliseconds.
double frame_target_ms(int gorillas) { return gorillas <= 1 ? 4.0 : 16.7; }

void frame_counters(benchmark::State& state, long news, long sdl_blocks, int frames) {
  state.counters["new_per_idle_frame"] = static_cast<double>(news) / frames;
  // SDL's software rasteriser takes a scratch surface for every blended triangle; GPU renderers do not.
  state.counters["sdl_allocs_per_idle_frame"] = static_cast<double>(sdl_blocks) / frames;
}

// Update and draw, as the game's loop runs them.
void BM_Frame(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  // Caches, pools and buffers warm: the idle animation passes through its widest poses.
  for (int i = 0; i < 600; ++i) scene.engine.step(1.0f / 60);
  const long news = bongaro::testing::allocation_count.load(), blocks = g_sdl.load();
  const engine::sdl::DamageTiles& drawn = scene.frontend->renderer().last_drawn();
  double drawn_share = 0;
  for (int i = 0; i < 60; ++i) {
    scene.engine.step(1.0f / 60);
    drawn_share += static_cast<double>(drawn.count()) / static_cast<double>(drawn.tiles()) / 60;
  }
  const long idle_news = bongaro::testing::allocation_count.load() - news, idle_blocks = g_sdl.load() - blocks;
  for (auto _ : state) scene.engine.step(1.0f / 60);
  frame_counters(state, idle_news, idle_blocks, 60);
  // How much of the target a steady frame draws again (the rest is kept from the frame before).
  state.counters["drawn_share"] = drawn_share;
  state.counters["target_ms"] = frame_target_ms(static_cast<int>(state.range(0)));
  load_counter(state);
}
BENCHMARK(BM_Frame)->ArgName("gorillas")->Arg(1)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

// The update and the world's draw list, without rasterising anything.
void BM_UpdateAndLists(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  scene.frontend->set_draw_every_frame(false);
  engine::world::WorldDrawList list;
  auto frame = [&] {
    scene.engine.step(1.0f / 60);
    list.build(engine::world::Camera::main());
  };
  for (int i = 0; i < 600; ++i) frame();
  const long news = bongaro::testing::allocation_count.load();
  for (int i = 0; i < 60; ++i) frame();
  const long idle_news = bongaro::testing::allocation_count.load() - news;
  for (auto _ : state) frame();
  state.counters["new_per_idle_frame"] = static_cast<double>(idle_news) / 60;
  state.counters["triangles"] = static_cast<double>(list.triangles().size());
  state.counters["target_ms"] = 3.0;
  load_counter(state);
}
BENCHMARK(BM_UpdateAndLists)->ArgName("gorillas")->Arg(1)->Arg(300)->Unit(benchmark::kMillisecond);

// The draw alone: world triangles, UI and bars into the offscreen target, the whole of it each time
// (nothing changes between these draws, which would otherwise draw nothing).
void BM_Draw(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  for (int i = 0; i < 120; ++i) scene.engine.step(1.0f / 60);
  scene.frontend->set_draw_every_frame(false);
  engine::sdl::Renderer& renderer = scene.frontend->renderer();
  const long news = bongaro::testing::allocation_count.load(), blocks = g_sdl.load();
  auto draw = [&] {
    renderer.forget_kept_frame();
    renderer.draw();
  };
  for (int i = 0; i < 60; ++i) draw();
  const long idle_news = bongaro::testing::allocation_count.load() - news, idle_blocks = g_sdl.load() - blocks;
  for (auto _ : state) draw();
  frame_counters(state, idle_news, idle_blocks, 60);
  state.counters["triangles"] = static_cast<double>(renderer.world().draw_list().triangles().size());
  load_counter(state);
}
BENCHMARK(BM_Draw)->ArgName("gorillas")->Arg(1)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

// A frame while the troop beats six times a second with the coin effect chosen: each beat throws a
// coin for every member, as the game's effect does. Drawn as coins (look 2) beside plain squares
// (look 0), what the effect drew before, to show what the coins' rims cost.
void BM_FrameBeatingCoins(benchmark::State& state) {
  const int gorillas = static_cast<int>(state.range(0));
  Scene scene(gorillas);
  Object* o = Object::create("vfx1");
  o->transform().local_position = {0, 1.7f, -0.6f};
  auto& coins = o->add<engine::world::ParticleSystem>();
  coins.look = static_cast<engine::world::ParticleSystem::Look>(state.range(1));
  auto& s = coins.settings();
  s.start_color_a = Color::rgb8(255, 214, 70);
  s.start_color_b = Color::rgb8(250, 180, 40);
  s.start_speed = {2.0f, 4.0f};
  s.start_size = {0.156f, 0.26f};
  s.start_lifetime = {0.5f, 0.9f};
  s.gravity = {0, -5, 0};
  s.drag = 0.5f;
  s.shape = engine::world::EmitterShape::hemisphere;
  s.randomize_direction = true;
  s.end_size_factor = 0.3f;
  s.bursts = {engine::world::ParticleBurst{0, gorillas, gorillas, 1, 0.01f}};
  int frame = 0;
  auto step = [&] {
    if (frame++ % 10 == 0) coins.play();
    scene.engine.step(1.0f / 60);
  };
  for (int i = 0; i < 600; ++i) step();
  double live = 0;
  for (auto _ : state) {
    step();
    live += static_cast<double>(coins.particle_count());
  }
  state.counters["coins_live"] = live / static_cast<double>(state.iterations());
  state.counters["target_ms"] = frame_target_ms(gorillas);
  load_counter(state);
}
BENCHMARK(BM_FrameBeatingCoins)
    ->ArgNames({"gorillas", "look"})
    ->Args({1, 0})
    ->Args({1, 2})
    ->Args({300, 0})
    ->Args({300, 2})
    ->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// `--pictures DIR`: the measured scenes as PNGs (frame_1.png, frame_20.png, ...) after the warm-up
// frames, a few frames apart, to compare what two builds draw.
int save_pictures(const std::string& folder) {
  for (int gorillas : {1, 20, 100, 300}) {
    Scene scene(gorillas);
    for (int i = 0; i < 600; ++i) scene.engine.step(1.0f / 60);
    for (int shot = 0; shot < 3; ++shot) {
      for (int i = 0; i < 7; ++i) scene.engine.step(1.0f / 60);
      const std::string file = folder + "/frame_" + std::to_string(gorillas) + "_" + std::to_string(shot) + ".png";
      std::string error;
      if (!scene.frontend->renderer().screenshot(file, &error)) {
        std::fprintf(stderr, "frame bench: %s: %s\n", file.c_str(), error.c_str());
        return 1;
      }
      std::printf("%s\n", file.c_str());
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!g_sdl_counted) std::fprintf(stderr, "frame bench: SDL allocations are not counted\n");
  if (argc == 3 && std::string(argv[1]) == "--pictures") return save_pictures(argv[2]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
