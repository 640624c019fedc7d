#pragma once
// A headless front end on a fresh Engine, with small builders for UI and world test scenes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/sdl/frontend.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/pointer.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/screen.h"
#include "engine/world/camera.h"
#include "engine/world/mesh.h"
#include "engine/world/mesh_renderer.h"

namespace engine::sdl::testing {

class SdlTest : public ::testing::Test {
 protected:
  // An offscreen target of the given size (the canvas is letterboxed into it).
  void start(int width = 720, int height = 1280) {
    FrontendOptions options;
    options.headless = true;
    options.offscreen_width = width;
    options.offscreen_height = height;
    std::string error;
    frontend = Frontend::create(options, error);
    ASSERT_TRUE(frontend) << error;
    frontend->install(engine);
  }
  void TearDown() override {
    ui::pointer_dispatcher().cancel_all();
    frontend.reset();
    ui::screen().reset();
  }

  RgbImage frame() { return frontend->read_pixels(); }

  // A root canvas covering the reference area.
  Object* canvas() {
    Object* o = Object::create("canvas");
    o->add<ui::Canvas>();
    o->add<ui::RectTransform>();
    return o;
  }
  // A plain image at a canvas position (lower-left corner) and size, under `parent`.
  ui::Image* image(Object* parent, const std::string& name, Vec2 lower_left, Vec2 size, Color color) {
    Object* o = Object::create(name, parent);
    auto& rt = o->add<ui::RectTransform>();
    rt.anchor_min = rt.anchor_max = {0, 0};
    rt.pivot = {0, 0};
    rt.anchored_position = lower_left;
    rt.size_delta = size;
    auto& img = o->add<ui::Image>();
    img.color = color;
    return &img;
  }

  // A camera at the origin looking down +z.
  world::Camera* camera(Vec3 position = {0, 0, 0}, Quat rotation = {}) {
    Object* o = Object::create("camera");
    o->transform().local_position = position;
    o->transform().local_rotation = rotation;
    auto& cam = o->add<world::Camera>();
    cam.background = Color::rgb8(10, 20, 30);
    return &cam;
  }

  Engine engine;
  std::unique_ptr<Frontend> frontend;
};

// A unit cube (side `side`) centred on its origin, one colour.
inline world::MeshPtr cube_mesh(float side, Color color) {
  auto mesh = std::make_shared<world::Mesh>();
  const float h = side / 2;
  for (int i = 0; i < 8; ++i) mesh->vertices.push_back({i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h});
  // Each face clockwise seen from outside (left-handed: cross(b - a, c - a) points outwards).
  const std::uint32_t faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& f : faces) {
    mesh->triangles.push_back({f[0], f[1], f[2]});
    mesh->triangles.push_back({f[0], f[2], f[3]});
  }
  mesh->triangle_colors.assign(mesh->triangles.size(), color);
  mesh->double_sided = true;
  return mesh;
}

// Pixels of `image` within `tolerance` (per channel) of an RGB colour.
inline int count_color(const RgbImage& image, std::array<int, 3> rgb, int tolerance = 6) {
  int n = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      auto p = image.at(x, y);
      if (std::abs(p[0] - rgb[0]) <= tolerance && std::abs(p[1] - rgb[1]) <= tolerance &&
          std::abs(p[2] - rgb[2]) <= tolerance)
        ++n;
    }
  return n;
}

}  // namespace engine::sdl::testing
