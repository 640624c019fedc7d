#pragma once
// The area an Image covers inside its rectangle, as triangles: its shape (rectangle, rounded
// rectangle, ellipse) cut down to the filled part (from the left, from the bottom, or clockwise from
// the top). Everything is in the image's own canvas units; the caller transforms and colours it.
#include <vector>

#include "engine/core/math.h"
#include "engine/ui/geometry.h"
#include "engine/ui/graphic.h"

namespace engine::sdl {

struct ShapeStyle {
  ui::ImageShape shape = ui::ImageShape::rect;
  float corner_radius = 0;  // rounded_rect; clamped to half the shorter side
  ui::FillMethod fill_method = ui::FillMethod::none;
  float fill_amount = 1;    // clamped to [0, 1]
};

// Reusable buffers, so steady frames do not allocate.
struct ShapeScratch {
  std::vector<Vec2> outline;
  std::vector<Vec2> clipped;
};

// The outline of the shape as a convex polygon, clockwise (y up) from the middle of the top edge.
// `pixels_per_unit` sets how finely curves are divided.
void shape_outline(const ShapeStyle& style, ui::Rect rect, float pixels_per_unit, std::vector<Vec2>& out);

// Triangles (three corners each, appended to `out`) covering the filled part of the shape. Nothing
// for an empty rectangle or a fill amount of 0.
void shape_triangles(const ShapeStyle& style, ui::Rect rect, float pixels_per_unit, ShapeScratch& scratch,
                     std::vector<Vec2>& out);

// True when the filled part is the plain axis-aligned rectangle `filled` (a rect shape with no fill or
// a straight fill), which a renderer can draw as one rectangle.
bool filled_rect(const ShapeStyle& style, ui::Rect rect, ui::Rect& filled);

}  // namespace engine::sdl
