#include "src/assets/app_icon.h"

#include <algorithm>
#include <cmath>

#include "engine/core/object.h"
#include "engine/sdl/object_icon.h"
#include "src/assets/gorilla.h"

namespace bongaro::assets {
namespace {

// Coverage (0..1) of the rounded square that backs the icon at pixel centre (x, y), in pixels.
float badge_coverage(float x, float y, float size) {
  const float half = size * 0.47f, radius = size * 0.2f, centre = size * 0.5f;
  const float qx = std::fabs(x - centre) - half + radius, qy = std::fabs(y - centre) - half + radius;
  const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - radius;
  return std::clamp(0.5f - outside, 0.0f, 1.0f);
}

}  // namespace

bool draw_app_icon(int size, engine::ui::SpriteImage& out) {
  // Built under a switched-off object so the model never takes part in a scene, then removed.
  engine::Object* studio = engine::Object::create("appIconStudio");
  studio->set_active(false);
  engine::Object* model = build_gorilla(0, studio);
  engine::sdl::IconView view;
  // As the skin icons look: slightly from above and to one side.
  view.look_direction = engine::Vec3{-0.25f, -0.2f, -1}.normalized();
  // Small launcher sizes lose thin edges unless they are drawn finer.
  view.supersample = size <= 48 ? 6 : 3;
  view.margin = 0.12f;
  engine::ui::SpriteImage gorilla;
  const bool drawn = engine::sdl::draw_object_icon(*model, size, gorilla, view);
  engine::destroy(studio);
  if (!drawn) return false;

  // The dark gorilla on a warm festival-coloured badge, so it reads on light and dark desktops.
  out.width = out.height = size;
  out.rgba.assign(gorilla.rgba.size(), 0);
  const float s = static_cast<float>(size);
  for (int py = 0; py < size; ++py) {
    const float t = (static_cast<float>(py) + 0.5f) / s;
    const float top[3] = {252, 206, 80}, bottom[3] = {232, 92, 44};
    for (int px = 0; px < size; ++px) {
      const std::size_t i = (static_cast<std::size_t>(py) * static_cast<std::size_t>(size) + static_cast<std::size_t>(px)) * 4;
      const float badge = badge_coverage(static_cast<float>(px) + 0.5f, static_cast<float>(py) + 0.5f, s);
      const float fg = static_cast<float>(gorilla.rgba[i + 3]) / 255.0f;
      const float alpha = fg + badge * (1 - fg);
      if (alpha <= 0) continue;
      for (int c = 0; c < 3; ++c) {
        const float back = top[c] + (bottom[c] - top[c]) * t;
        const float front = static_cast<float>(gorilla.rgba[i + static_cast<std::size_t>(c)]);
        out.rgba[i + static_cast<std::size_t>(c)] =
            static_cast<std::uint8_t>(std::lround((front * fg + back * badge * (1 - fg)) / alpha));
      }
      out.rgba[i + 3] = static_cast<std::uint8_t>(std::lround(alpha * 255));
    }
  }
  return true;
}

}  // namespace bongaro::assets
