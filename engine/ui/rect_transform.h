#pragma once
// Placement of a UI object inside its parent's rectangle, in canvas units (y up; see geometry.h).
//
// The anchors are fractions of the parent's rectangle: anchor_min places the lower-left anchor,
// anchor_max the upper-right one (equal anchors: a point; different ones: the rectangle stretches
// with the parent). size_delta is how much bigger than the anchor box the rectangle is;
// anchored_position is where the pivot sits relative to the pivot-weighted point of the anchor box.
// offset_min / offset_max are the distances of the lower-left / upper-right corners from their
// anchors (offset_min.y is the bottom offset).
//
// The object's Transform adds scale (x, y) and rotation about z around the pivot, for drawing and
// hit-testing; layout (rect()) ignores them, as children are placed inside the unscaled rectangle.
#include "engine/core/component.h"
#include "engine/ui/geometry.h"

namespace engine::ui {

class Canvas;

class RectTransform : public ComponentOf<RectTransform> {
 public:
  Vec2 anchor_min{0.5f, 0.5f};
  Vec2 anchor_max{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchored_position{};
  Vec2 size_delta{100, 100};

  // The rectangle in canvas units. A RectTransform on a root canvas's object covers the canvas.
  Rect rect() const;
  // The rectangle this one is placed in: the nearest RectTransform above, else the canvas.
  Rect parent_rect() const;
  Vec2 size() const { return rect().size(); }
  float width() const { return rect().width; }
  float height() const { return rect().height; }

  Vec2 offset_min() const;
  Vec2 offset_max() const;
  void set_offset_min(Vec2 offset);
  void set_offset_max(Vec2 offset);

  // Sets the rectangle's size (or one side) keeping the anchors and the pivot's place.
  void set_size(Vec2 size);
  void set_width(float width);
  void set_height(float height);
  void set_anchors(Vec2 min, Vec2 max) {
    anchor_min = min;
    anchor_max = max;
  }
  // Fills the parent: anchors (0,0)-(1,1), no offsets.
  void stretch();

  // The pivot's place in canvas units, and moving the rectangle so the pivot lands on `canvas_point`.
  Vec2 pivot_position() const;
  void set_pivot_position(Vec2 canvas_point);

  // The rectangle for a given parent rectangle, and the local matrix for a given own rectangle
  // (for walks down the tree that carry the parent's values along).
  Rect rect_in(const Rect& parent) const;
  Affine2 local_matrix_for(const Rect& own) const;

  // Scale and z rotation about the pivot, from this object's Transform alone / down the whole tree.
  Affine2 local_matrix() const;
  Affine2 canvas_matrix() const;
  // The drawn corners in canvas units (bottom-left, top-left, top-right, bottom-right).
  Quad corners() const;
  // The canvas point lies inside the drawn rectangle (edges included).
  bool contains(Vec2 canvas_point) const;

  // The nearest RectTransform above this one, and the root canvas of the tree (may be null).
  RectTransform* parent_rect_transform() const;
  Canvas* canvas() const;
};

// Rotation about z of a quaternion, in degrees (UI objects rotate only about z).
float z_angle_degrees(const Quat& q);

}  // namespace engine::ui
