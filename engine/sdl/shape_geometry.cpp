/*
 * Turns a shape style and a rectangle into triangles by way of one convex outline. shape_triangles
 * has shape_outline build it in the scratch buffer, then fans it whole, clips it at a straight
 * line and fans the rest, or sweeps round the centre. Fans and clips rely on the outline being
 * convex; the sweep also relies on it running clockwise from the middle of the top edge.
 * filled_rect works from the style and rectangle alone and builds no outline.
 */
#include "engine/sdl/shape_geometry.h"

#include <algorithm>
#include <cmath>

namespace engine::sdl {
namespace {

using ui::FillMethod;
using ui::ImageShape;
using ui::Rect;

// Segments for a quarter circle of `radius_px` pixels: enough that the chord error stays below a
// quarter of a pixel, within sensible bounds.
int quarter_segments(float radius_px) {
  if (!(radius_px > 0.5f)) return 1;
  // A chord spanning angle s strays r * (1 - cos(s / 2)) from its arc; solving that for 0.25 gives
  // the step. A radius of 10 px gives about 0.448 rad, so 3.5 rounds up to 4 segments.
  float step = 2.0f * std::acos(std::max(0.0f, 1.0f - 0.25f / radius_px));
  int n = static_cast<int>(std::ceil((kPi / 2) / std::max(step, 1e-3f)));
  return std::clamp(n, 2, 32);
}

// Keeps the part of a convex polygon where dot(p, axis) <= limit.
void clip_half_plane(const std::vector<Vec2>& in, Vec2 axis, float limit, std::vector<Vec2>& out) {
  out.clear();
  const std::size_t n = in.size();
  for (std::size_t i = 0; i < n; ++i) {
    Vec2 a = in[i], b = in[(i + 1) % n];
    float da = a.x * axis.x + a.y * axis.y - limit;
    float db = b.x * axis.x + b.y * axis.y - limit;
    if (da <= 0) out.push_back(a);
    // The ends lie on different sides, so da - db cannot be 0. With da = -1 and db = 3, t is 0.25,
    // a quarter of the way to b.
    if ((da <= 0) != (db <= 0)) {
      float t = da / (da - db);
      out.push_back(a + (b - a) * t);
    }
  }
}

void fan(const std::vector<Vec2>& polygon, std::vector<Vec2>& out) {
  for (std::size_t i = 1; i + 1 < polygon.size(); ++i) {
    out.push_back(polygon[0]);
    out.push_back(polygon[i]);
    out.push_back(polygon[i + 1]);
  }
}

// Clockwise angle from straight up, in [0, 2 pi).
float clockwise_angle(Vec2 d) {
  // The swapped arguments measure from +y towards +x: (1, 0) gives pi / 2, and (-1, 0) gives -pi /
  // 2, which wraps to 3 pi / 2.
  float a = std::atan2(d.x, d.y);
  return a < 0 ? a + 2 * kPi : a;
}

// Where the ray from `c` at clockwise angle `angle` crosses the segment a-b.
Vec2 ray_hit(Vec2 c, float angle, Vec2 a, Vec2 b) {
  Vec2 d{std::sin(angle), std::cos(angle)};
  Vec2 e = b - a;
  float denom = d.x * e.y - d.y * e.x;
  if (std::fabs(denom) < 1e-12f) return b;
  Vec2 ca = a - c;
  float u = (d.y * ca.x - d.x * ca.y) / denom;
  return a + e * std::clamp(u, 0.0f, 1.0f);
}

void radial(const std::vector<Vec2>& outline, Vec2 centre, float amount, std::vector<Vec2>& out) {
  const float sweep = amount * 2 * kPi;
  const std::size_t n = outline.size();
  // The outline starts straight above the centre at angle 0 and runs clockwise back to it.
  float previous_angle = 0;
  for (std::size_t i = 0; i < n; ++i) {
    Vec2 a = outline[i], b = outline[(i + 1) % n];
    // The closing edge ends at the start point, whose own angle would come out as 0, so it is set
    // to a full turn.
    float angle_b = i + 1 == n ? 2 * kPi : clockwise_angle(b - centre);
    if (angle_b < previous_angle) angle_b = previous_angle;  // rounding near the start
    if (angle_b <= sweep) {
      out.push_back(centre);
      out.push_back(a);
      out.push_back(b);
    } else {
      // For a square at amount 0.25 the sweep is 90 degrees: the edge to the 45-degree corner fits
      // whole, the next ends at 135 and is cut halfway down the right side.
      if (sweep > previous_angle) {
        out.push_back(centre);
        out.push_back(a);
        out.push_back(ray_hit(centre, sweep, a, b));
      }
      return;
    }
    previous_angle = angle_b;
  }
}

}  // namespace

void shape_outline(const ShapeStyle& style, Rect r, float ppu, std::vector<Vec2>& out) {
  out.clear();
  const float x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
  const Vec2 top{(x0 + x1) / 2, y1};
  ppu = std::max(ppu, 1e-3f);
  switch (style.shape) {
    case ImageShape::rect:
      // The top middle adds no area, but radial needs it as its angle 0.
      out.insert(out.end(), {top, {x1, y1}, {x1, y0}, {x0, y0}, {x0, y1}});
      return;
    case ImageShape::rounded_rect: {
      float radius = std::clamp(style.corner_radius, 0.0f, std::min(r.width, r.height) / 2);
      if (radius <= 0) {
        out.insert(out.end(), {top, {x1, y1}, {x1, y0}, {x0, y0}, {x0, y1}});
        return;
      }
      int segs = quarter_segments(radius * ppu);
      out.push_back(top);
      // Corner centres clockwise from the top right, each arc starting where the last edge ends.
      const Vec2 centres[4] = {{x1 - radius, y1 - radius}, {x1 - radius, y0 + radius}, {x0 + radius, y0 + radius},
                               {x0 + radius, y1 - radius}};
      for (int corner = 0; corner < 4; ++corner) {
        for (int s = 0; s <= segs; ++s) {
          // Clockwise angle from up: the top-right arc runs from 0 to 90 degrees, and so on.
          float a = (static_cast<float>(corner) + static_cast<float>(s) / static_cast<float>(segs)) * (kPi / 2);
          out.push_back(centres[corner] + Vec2{std::sin(a), std::cos(a)} * radius);
        }
      }
      return;
    }
    case ImageShape::circle: {
      Vec2 c = r.center();
      float rx = r.width / 2, ry = r.height / 2;
      // A multiple of four puts points at the top, right, bottom and left, so the ellipse reaches
      // all four sides.
      int n = 4 * quarter_segments(std::max(rx, ry) * ppu);
      for (int s = 0; s < n; ++s) {
        float a = static_cast<float>(s) / static_cast<float>(n) * 2 * kPi;
        out.push_back({c.x + std::sin(a) * rx, c.y + std::cos(a) * ry});
      }
      return;
    }
  }
}

void shape_triangles(const ShapeStyle& style, Rect r, float ppu, ShapeScratch& scratch, std::vector<Vec2>& out) {
  if (!(r.width > 0) || !(r.height > 0)) return;
  const float amount = style.fill_method == FillMethod::none ? 1.0f : std::clamp(style.fill_amount, 0.0f, 1.0f);
  if (!(amount > 0)) return;
  shape_outline(style, r, ppu, scratch.outline);
  if (amount >= 1) {
    fan(scratch.outline, out);
    return;
  }
  switch (style.fill_method) {
    case FillMethod::none:
      fan(scratch.outline, out);
      return;
    case FillMethod::horizontal:
      // The limit is a coordinate, not a width: x 50, width 200 and amount 0.25 keep everything up
      // to x 100.
      clip_half_plane(scratch.outline, {1, 0}, r.x + r.width * amount, scratch.clipped);
      fan(scratch.clipped, out);
      return;
    case FillMethod::vertical:
      clip_half_plane(scratch.outline, {0, 1}, r.y + r.height * amount, scratch.clipped);
      fan(scratch.clipped, out);
      return;
    case FillMethod::radial:
      radial(scratch.outline, r.center(), amount, out);
      return;
  }
}

bool filled_rect(const ShapeStyle& style, Rect r, Rect& filled) {
  bool square_corners =
      style.shape == ImageShape::rect || (style.shape == ImageShape::rounded_rect && !(style.corner_radius > 0));
  if (!square_corners) return false;
  const float amount = std::clamp(style.fill_amount, 0.0f, 1.0f);
  // Meaningful only when true is returned: a partial radial fill leaves the whole rectangle here.
  // Shrinking just the width or height keeps the left and bottom edges fixed.
  filled = r;
  switch (style.fill_method) {
    case FillMethod::none:
      return true;
    case FillMethod::horizontal:
      filled.width = r.width * amount;
      return true;
    case FillMethod::vertical:
      filled.height = r.height * amount;
      return true;
    case FillMethod::radial:
      return amount >= 1;
  }
  return false;
}

}  // namespace engine::sdl
