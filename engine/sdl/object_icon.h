#pragma once
// Icons drawn from models: the meshes under an object rendered offscreen (software renderer, no
// display, no Frontend needed), framed to fill a square with a transparent background, and kept as a
// named picture that Images show through their `sprite`.
#include <string>
#include <string_view>

#include "engine/core/math.h"
#include "engine/ui/sprites.h"
#include "engine/world/triangle_list.h"

namespace engine {
class Object;
}

namespace engine::sdl {

struct IconView {
  // The way the camera looks at the model; the default looks at the front of a model facing +z.
  Vec3 look_direction{0, 0, -1};
  float field_of_view = 30;  // degrees
  float margin = 0.04f;      // share of the side left free around the model
  world::Light light{};
  int supersample = 3;       // drawn this much larger, then averaged down for smooth edges
};

// Draws every enabled, visible MeshRenderer under `root` whose objects below `root` are switched
// on (root itself may be inactive, so icon models need not take part in the scene). False when
// there is nothing to draw or the size is outside 1..2048.
bool draw_object_icon(const Object& root, int size, ui::SpriteImage& out, const IconView& view = {});

// draw_object_icon, kept as the picture `name`; returns the name for Image::sprite, or an empty text
// on failure.
std::string render_object_icon(const Object* root, int size, std::string_view name, const IconView& view = {});

}  // namespace engine::sdl
