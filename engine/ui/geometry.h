#pragma once
// 2D geometry of the user interface, in canvas units.
//
// Canvas space: origin at the canvas's bottom-left corner, x to the right, y UP (as a game engine's
// UI does). A portrait canvas is 720 x 1280 units. Drawing code that wants top-down pixels converts
// with Screen (screen.h) or to_top_down() below.
#include <array>
#include <cmath>

#include "engine/core/math.h"

namespace engine::ui {

inline constexpr Vec2 kReferenceSize{720, 1280};

// Where something sits inside a box (text in its label, children in a layout).
enum class Alignment {
  upper_left, upper_center, upper_right,
  middle_left, middle_center, middle_right,
  lower_left, lower_center, lower_right,
};
// 0 left / 0.5 centre / 1 right, and 0 top / 0.5 middle / 1 bottom.
constexpr float horizontal_fraction(Alignment a) { return static_cast<int>(a) % 3 * 0.5f; }
constexpr float vertical_fraction(Alignment a) { return static_cast<int>(a) / 3 * 0.5f; }

struct Rect {
  float x = 0, y = 0;            // bottom-left corner
  float width = 0, height = 0;
  constexpr bool operator==(const Rect&) const = default;

  constexpr Vec2 min() const { return {x, y}; }
  constexpr Vec2 max() const { return {x + width, y + height}; }
  constexpr Vec2 size() const { return {width, height}; }
  constexpr Vec2 center() const { return {x + width / 2, y + height / 2}; }
  constexpr float x_max() const { return x + width; }
  constexpr float y_max() const { return y + height; }
  // Edges included.
  constexpr bool contains(Vec2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
  static constexpr Rect from_min_max(Vec2 lo, Vec2 hi) { return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y}; }
};

// The same rectangle measured from the top edge of a space `space_height` tall (y down).
constexpr Rect to_top_down(Rect r, float space_height) { return {r.x, space_height - r.y - r.height, r.width, r.height}; }
constexpr Vec2 to_top_down(Vec2 p, float space_height) { return {p.x, space_height - p.y}; }

constexpr Vec2 mul(Vec2 a, Vec2 b) { return {a.x * b.x, a.y * b.y}; }
constexpr Vec2 lerp(Vec2 a, Vec2 b, Vec2 t) { return {a.x + (b.x - a.x) * t.x, a.y + (b.y - a.y) * t.y}; }

// A 2D affine map p -> (a*x + c*y + tx, b*x + d*y + ty).
struct Affine2 {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  constexpr Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  constexpr Affine2 operator*(const Affine2& o) const {  // this after o
    return {a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d, b * o.c + d * o.d,
            a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
  }
  constexpr float determinant() const { return a * d - b * c; }
  // A singular map (a zero scale) has no inverse: gives false.
  bool invert(Affine2& out) const {
    float det = determinant();
    if (std::fabs(det) < 1e-12f) return false;
    float inv = 1 / det;
    out = {d * inv, -b * inv, -c * inv, a * inv, (c * ty - d * tx) * inv, (b * tx - a * ty) * inv};
    return true;
  }
  constexpr bool is_identity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }

  static constexpr Affine2 translation(Vec2 t) { return {1, 0, 0, 1, t.x, t.y}; }
  static constexpr Affine2 scaling(Vec2 s) { return {s.x, 0, 0, s.y, 0, 0}; }
  static Affine2 rotation(float degrees) {
    float r = degrees * kDeg2Rad;
    float cs = std::cos(r), sn = std::sin(r);
    return {cs, sn, -sn, cs, 0, 0};
  }
};

// Corners of a transformed rectangle: bottom-left, top-left, top-right, bottom-right.
using Quad = std::array<Vec2, 4>;

}  // namespace engine::ui
