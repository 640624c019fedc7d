#include "engine/sdl/object_icon.h"

#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/world/mesh_renderer.h"
#include "tests/engine/sdl/sdl_fixture.h"

namespace engine::sdl::testing {
namespace {

struct Coverage {
  int opaque = 0;
  int min_x = 1 << 30, max_x = -1, min_y = 1 << 30, max_y = -1;
};

Coverage coverage(const ui::SpriteImage& image) {
  Coverage c;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      if (image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4 + 3] < 128) continue;
      ++c.opaque;
      c.min_x = std::min(c.min_x, x);
      c.max_x = std::max(c.max_x, x);
      c.min_y = std::min(c.min_y, y);
      c.max_y = std::max(c.max_y, y);
    }
  return c;
}

TEST(ObjectIcon, FramesAModelOnATransparentBackgroundWhereverItStands) {
  Engine engine;
  // An inactive model far from the origin: icons need not take part in the scene.
  Object* model = Object::create("model");
  model->set_active(false);
  model->transform().local_position = {40, -7, 300};
  Object* part = Object::create("body", model);
  part->add<world::MeshRenderer>(cube_mesh(2.0f, Color::rgb8(220, 60, 40)));
  Object* hidden = Object::create("hidden", model);
  hidden->transform().local_position = {30, 0, 0};  // would shrink the framing if it counted
  hidden->add<world::MeshRenderer>(cube_mesh(1.0f, Color::white()));
  hidden->set_active(false);

  ui::SpriteImage icon;
  ASSERT_TRUE(draw_object_icon(*model, 64, icon));
  ASSERT_EQ(icon.width, 64);
  ASSERT_EQ(icon.rgba.size(), 64u * 64u * 4u);
  Coverage c = coverage(icon);
  EXPECT_EQ(icon.rgba[3], 0) << "corner stays transparent";
  // The cube's front face fills most of the square, centred.
  EXPECT_GT(c.max_x - c.min_x, 30);
  EXPECT_NEAR((c.min_x + c.max_x) / 2.0, 31.5, 2.0);
  EXPECT_NEAR((c.min_y + c.max_y) / 2.0, 31.5, 2.0);
  // Facing the camera straight, the front face is lit the red of the mesh (not black, not white).
  const std::uint8_t* mid = &icon.rgba[(32 * 64 + 32) * 4];
  EXPECT_GT(mid[0], 60);
  EXPECT_LT(mid[1], mid[0]);
  EXPECT_EQ(mid[3], 255);
}

TEST(ObjectIcon, RegistersAPictureImagesCanShow) {
  Engine engine;
  Object* model = Object::create("model");
  model->add<world::MeshRenderer>(cube_mesh(1.0f, Color::rgb8(40, 200, 60)));
  EXPECT_EQ(render_object_icon(model, 32, "icon_test_cube"), "icon_test_cube");
  const ui::SpriteImage* picture = ui::find_sprite("icon_test_cube");
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->width, 32);
  ui::remove_sprite("icon_test_cube");

  Object* empty = Object::create("empty");
  EXPECT_EQ(render_object_icon(empty, 32, "icon_test_empty"), "");
  EXPECT_EQ(ui::find_sprite("icon_test_empty"), nullptr);
  EXPECT_EQ(render_object_icon(model, 0, "icon_test_zero"), "");
}

// The exact pixels of a few views, so that a change in how the icon is drawn shows; a deliberate
// change of the picture updates the figures.
std::uint64_t pixel_hash(const ui::SpriteImage& image) {
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (std::uint8_t byte : image.rgba) h = (h ^ byte) * 1099511628211ull;
  return h;
}

TEST(ObjectIcon, DrawsTheSamePixelsForTheSameView) {
  Engine engine;
  Object* model = Object::create("model");
  model->add<world::MeshRenderer>(cube_mesh(2.0f, Color::rgb8(220, 60, 40)));
  Object* side = Object::create("side", model);
  side->transform().local_position = {1.5f, 0.5f, 0};
  side->add<world::MeshRenderer>(cube_mesh(1.0f, Color::rgb8(40, 200, 60)));
  struct Case {
    int size;
    IconView view;
    std::uint64_t hash;
  };
  const Case cases[] = {
      {48, IconView{}, 17958097175058537180ull},
      {48, IconView{.look_direction = {1, -1, -1}, .supersample = 1}, 4976454876046767890ull},
      {33, IconView{.look_direction = {-0.3f, 0.6f, 1}, .field_of_view = 60, .margin = 0.2f}, 16157263232999646701ull},
  };
  for (const Case& c : cases) {
    ui::SpriteImage icon;
    ASSERT_TRUE(draw_object_icon(*model, c.size, icon, c.view));
    EXPECT_EQ(pixel_hash(icon), c.hash) << "size " << c.size;
  }
}

}  // namespace
}  // namespace engine::sdl::testing
