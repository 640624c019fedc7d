// Counts heap allocations while steady frames are drawn.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/ui/fade_group.h"
#include "engine/ui/selectable.h"
#include "engine/world/particle_system.h"
#include "engine/world/world_label.h"
#include "tests/engine/sdl/sdl_fixture.h"
#include "tests/support/counting_new.h"

namespace engine::sdl::testing {
namespace {

TEST_F(SdlTest, AnIdleFrameDrawsWithoutAllocating) {
  ASSERT_NO_FATAL_FAILURE(start(450, 800));
  // Nothing changes between the measured frames; drawing has to be forced, or a count of zero
  // could come from frames that were skipped.
  frontend->set_draw_every_frame(true);
  camera({0, 1, -5});
  // Five boxes side by side at x = -2 to 2, each with its own mesh and text label.
  for (int i = 0; i < 5; ++i) {
    Object* o = Object::create("box" + std::to_string(i));
    o->transform().local_position = {static_cast<float>(i) - 2, 1, 0};
    o->add<world::MeshRenderer>(cube_mesh(0.8f, Color::rgb8(200, 100, 50)));
    o->add<world::WorldLabel>("ゴリラ" + std::to_string(i));
  }
  Object* fx = Object::create("fx");
  fx->add<world::ParticleSystem>().emit(30);
  Object* ui_root = canvas();
  auto* panel = image(ui_root, "panel", {20, 20}, {680, 300}, Color{0, 0, 0, 0.5f});
  panel->shape = ui::ImageShape::rounded_rect;
  panel->corner_radius = 30;
  panel->object()->add<ui::FadeGroup>().alpha = 0.8f;
  auto* gauge = image(panel->object(), "gauge", {20, 20}, {200, 200}, Color::rgb8(250, 170, 40));
  gauge->shape = ui::ImageShape::circle;
  gauge->fill_method = ui::FillMethod::radial;
  gauge->fill_amount = 0.6f;
  // Under the panel's fade group: whether it can be used depends on the groups above it.
  auto* button = image(panel->object(), "button", {300, 100}, {200, 100}, Color::white());
  button->object()->add<ui::Button>();
  Object* text = Object::create("text", button->object());
  text->add<ui::RectTransform>().stretch();
  auto& label = text->add<ui::Label>();
  label.text = "第1回 ボンガロ祭";
  label.outline = true;
  label.color = Color::black();
  // Tilts the button together with its label, so rotated UI drawing is measured too.
  button->object()->transform().set_local_euler_angles({0, 0, 12});

  for (int i = 0; i < 10; ++i) engine.step(0.016f);  // warm up: caches and buffers reach their size
  // The counter is cleared before counting is switched on, and counting is switched off before the
  // expectations, so that setup and the test framework's own allocations stay out of the sum.
  bongaro::testing::allocation_count = 0;
  bongaro::testing::counting_allocations = true;
  for (int i = 0; i < 30; ++i) engine.step(0.016f);
  bongaro::testing::counting_allocations = false;
  EXPECT_EQ(bongaro::testing::allocation_count.load(), 0);
  // Pixels are read after counting has stopped, because the returned picture holds its bytes in a
  // vector. The check keeps a blank target from passing as a frame without allocations.
  EXPECT_GT(count_color(frontend->renderer().read_pixels(), {10, 20, 30}, 2), 1000) << "frames were drawn";
}

}  // namespace
}  // namespace engine::sdl::testing
