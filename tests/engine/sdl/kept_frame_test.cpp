// The offscreen target draws a frame over the last one, only where something changed: what it shows
// must be what a whole frame shows, on the very frame the change comes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/sdl/renderer.h"
#include "engine/ui/sprites.h"
#include "engine/ui/fade_group.h"
#include "engine/ui/selectable.h"
#include "engine/world/particle_system.h"
#include "engine/world/world_label.h"
#include "tests/engine/sdl/sdl_fixture.h"

namespace engine::sdl::testing {
namespace {

// The largest difference of a single channel over the whole picture. 256 stands for different
// sizes, more than two bytes can differ. The bytes are promoted to int before subtracting, so a
// negative difference does not wrap.
int max_difference(const RgbImage& a, const RgbImage& b) {
  if (a.width != b.width || a.height != b.height) return 256;
  int most = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) most = std::max(most, std::abs(a.pixels[i] - b.pixels[i]));
  return most;
}

// A board of 3 x 3 pixel cells, opaque and see-through by turns. With shade 230 pixel (1, 1) is
// (230, 90, 40) at alpha 255; pixel (4, 1) has 1 + 0 = 1, an odd sum, and is (20, 90, 230) at
// alpha 140. Errors in sampling or blending show up at the cell edges.
ui::SpriteImage checker(int size, std::uint8_t shade) {
  ui::SpriteImage s{size, size, {}};
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const bool on = (x / 3 + y / 3) % 2 == 0;
      s.rgba.insert(s.rgba.end(), {on ? shade : std::uint8_t{20}, 90, on ? std::uint8_t{40} : shade,
                                   static_cast<std::uint8_t>(on ? 255 : 140)});
    }
  return s;
}

TEST_F(SdlTest, AFrameDrawnOverTheLastOneLooksLikeAWholeFrame) {
  // Wider than the canvas, so there are bars; the canvas is not on the tile grid.
  ASSERT_NO_FATAL_FAILURE(start(500, 800));
  ASSERT_TRUE(ui::set_sprite("kept_icon", checker(37, 230)));
  world::Camera* cam = camera({0, 1, -5});
  Object* mover = Object::create("mover");
  mover->add<world::MeshRenderer>(cube_mesh(0.9f, Color::rgb8(200, 100, 50)));
  mover->add<world::WorldLabel>("ゴリラ");
  // Never changed below: it has to survive redraws of the areas around it.
  Object* still = Object::create("still");
  still->transform().local_position = {1.5f, 0.5f, 2};
  still->add<world::MeshRenderer>(cube_mesh(1.5f, Color::rgb8(40, 160, 90)));
  Object* fx = Object::create("fx");
  fx->transform().local_position = {-1, 1, 0};
  auto& particles = fx->add<world::ParticleSystem>();
  particles.settings().start_color_a = particles.settings().start_color_b = Color{1, 0.9f, 0.3f, 0.6f};

  Object* ui_root = canvas();
  auto* panel = image(ui_root, "panel", {30, 700}, {500, 200}, Color{0, 0, 0, 0.5f});
  panel->shape = ui::ImageShape::rounded_rect;
  panel->corner_radius = 30;
  auto& fade = panel->object()->add<ui::FadeGroup>();
  fade.alpha = 0.9f;
  Object* text = Object::create("text", panel->object());
  text->add<ui::RectTransform>().stretch();
  auto& label = text->add<ui::Label>();
  label.text = "12345";
  label.font_size = 60;
  label.outline = true;
  // Fractional place and size put the edges between pixels, where a redraw cut at the wrong pixel
  // would blend differently.
  auto* pad = image(ui_root, "pad", {200.3f, 380.6f}, {130.5f, 129.7f}, Color::white());
  pad->shape = ui::ImageShape::circle;
  pad->gradient = true;
  pad->gradient_top = Color::rgb8(255, 240, 200);
  pad->gradient_bottom = Color::rgb8(240, 160, 60);
  pad->object()->add<ui::Button>();
  // A picture stretched over where the mover goes: drawn cut, it would be sampled differently.
  auto* icon = image(ui_root, "icon", {260, 560}, {150, 150}, Color::white());
  icon->sprite = "kept_icon";
  auto* bar = image(ui_root, "bar", {0, 0}, {720, 90}, Color::rgb8(30, 60, 120));

  std::string error;
  // A second renderer of the same size draws the same scene in full and serves as the reference.
  auto whole = Renderer::offscreen(500, 800, {}, error);
  ASSERT_TRUE(whole) << error;
  Renderer& kept = frontend->renderer();
  // Draws the scene with both renderers and allows no difference at all. The reference forgets its
  // last frame first, which makes it draw everything; the one under test is left to decide what to
  // redraw.
  auto check = [&](const char* what) {
    kept.draw();
    const RgbImage shown = kept.read_pixels();
    whole->forget_kept_frame();
    whole->draw();
    EXPECT_EQ(max_difference(shown, whole->read_pixels()), 0) << what;
  };
  // Several rounds, so that pictures made on first use are there before the check that an
  // unchanged scene draws nothing.
  for (int i = 0; i < 3; ++i) check("first frames");
  EXPECT_FALSE(kept.last_drawn().any()) << "nothing changed, nothing drawn";

  struct Change {
    const char* what;
    std::function<void()> apply;
    // Where false, the amount drawn is not checked; the picture still has to match.
    bool in_part;  // only part of the target is drawn again
  };
  // Applied in this order, and the effects add up: each change starts from the scene the former
  // ones left. The repeat after the gradient depends on its place. The canvas is 450 of 500 pixels
  // wide, with bars of 25, so the image moved to x = -100 starts 62.5 pixels left of the canvas
  // and covers the left bar.
  const Change changes[] = {
      {"the mover moves under the picture and the label", [&] { mover->transform().local_position = {0.3f, 1.4f, 0}; }, true},
      {"it turns", [&] { mover->transform().set_local_euler_angles({0, 25, 10}); }, true},
      {"see-through particles come", [&] { particles.emit(20); }, true},
      {"they move", [&] { engine.step(0.05f); }, true},
      {"a label's text", [&] { label.text = "12346"; }, true},
      {"an image's colour", [&] { bar->color = Color::rgb8(130, 60, 20); }, true},
      {"an image's place", [&] { bar->object()->get<ui::RectTransform>()->anchored_position = {0, 300}; }, true},
      {"an image reaching into the bars", [&] { bar->object()->get<ui::RectTransform>()->anchored_position = {-100, 200}; },
       true},
      {"a fade", [&] { fade.alpha = 0.4f; }, true},
      {"a gradient (a kept shape picture)", [&] { pad->gradient_top = Color::rgb8(10, 250, 10); }, true},
      {"the same again (the picture is made)", [] {}, false},
      {"a button that cannot be used", [&] { pad->object()->get<ui::Button>()->interactable = false; }, true},
      {"a picture's pixels", [&] { ui::set_sprite("kept_icon", checker(37, 60)); }, true},
      {"a picture hidden", [&] { icon->object()->set_active(false); }, true},
      {"the camera's background", [&] { cam->background = Color::rgb8(90, 20, 30); }, false},
      {"the canvas scale", [&] { ui::screen().set_reference_size({800, 1280}); }, false},
      {"the mover goes", [&] { mover->set_active(false); }, true},
  };
  for (const Change& c : changes) {
    c.apply();
    // Compared right after the change, without a frame in between, so a picture that catches up
    // one frame late fails.
    check(c.what);
    if (c.in_part) {
      // Bounded from both sides: drawing nothing would mean the change was missed, drawing
      // everything would match the reference without having tested a partial redraw.
      EXPECT_TRUE(kept.last_drawn().any()) << c.what << ": nothing drawn";
      EXPECT_FALSE(kept.last_drawn().all()) << c.what << ": all drawn";
    }
  }
}

}  // namespace
}  // namespace engine::sdl::testing
