/*
 * Keeps the screen's pixel size, safe area and reference size, and converts points between canvas
 * units and pixels. Both directions use the same canvas_scale() and canvas_origin(), worked out
 * afresh on each call, so a new size takes effect at once. The setters refuse sizes that are not
 * positive, which keeps the scale usable as a divisor.
 */
#include "engine/ui/screen.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"

namespace engine::ui {

void Screen::set_size(Vec2 pixels) {
  // Written as a negated test so that NaN, which fails every comparison, is refused too.
  if (!(pixels.x >= 1 && pixels.y >= 1) || !std::isfinite(pixels.x) || !std::isfinite(pixels.y)) {
    log::warn("screen: size {}x{} refused; keeping {}x{}", pixels.x, pixels.y, size_.x, size_.y);
    return;
  }
  size_ = pixels;
  // A reported safe area is lost here, so set_safe_area() has to come after set_size().
  safe_area_ = {0, 0, pixels.x, pixels.y};
}

void Screen::set_safe_area(Rect r) {
  if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) || !std::isfinite(r.height)) {
    log::warn("screen: safe area with a non-finite edge refused");
    return;
  }
  // Edges are clamped rather than the width: x = -20 with width 100 leaves 0 to 80.
  float x0 = std::clamp(r.x, 0.0f, size_.x), y0 = std::clamp(r.y, 0.0f, size_.y);
  float x1 = std::clamp(r.x + std::max(0.0f, r.width), 0.0f, size_.x);
  float y1 = std::clamp(r.y + std::max(0.0f, r.height), 0.0f, size_.y);
  safe_area_ = Rect::from_min_max({x0, y0}, {x1, y1});
}

void Screen::set_reference_size(Vec2 canvas_units) {
  if (!(canvas_units.x > 0 && canvas_units.y > 0)) {
    log::warn("screen: reference size {}x{} refused", canvas_units.x, canvas_units.y);
    return;
  }
  reference_ = canvas_units;
}

// A 1000x600 screen with a 500x400 reference gives min(2, 1.5) = 1.5, and canvas_origin() is then
// (125, 0).
float Screen::canvas_scale() const { return std::min(size_.x / reference_.x, size_.y / reference_.y); }

Vec2 Screen::canvas_origin() const {
  float s = canvas_scale();
  return {(size_.x - reference_.x * s) / 2, (size_.y - reference_.y * s) / 2};
}

Vec2 Screen::screen_to_canvas(Vec2 p) const {
  float s = canvas_scale();
  Vec2 o = canvas_origin();
  return {(p.x - o.x) / s, (p.y - o.y) / s};
}

Vec2 Screen::canvas_to_screen(Vec2 p) const {
  float s = canvas_scale();
  Vec2 o = canvas_origin();
  return {o.x + p.x * s, o.y + p.y * s};
}

Rect Screen::canvas_rect_to_window(Rect r) const {
  Vec2 lo = canvas_to_screen(r.min());
  Vec2 hi = canvas_to_screen(r.max());
  return to_top_down(Rect::from_min_max(lo, hi), size_.y);
}

void Screen::reset() { *this = Screen(); }

Screen& screen() {
  static Screen s;
  return s;
}

}  // namespace engine::ui
