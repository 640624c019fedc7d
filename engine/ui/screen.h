#pragma once
// The device screen as the UI sees it: its size in pixels, the safe area the platform reports, and
// the mapping between the letterboxed canvas and screen pixels.
//
// Pixel spaces: "screen" pixels have their origin at the bottom-left (y up, like canvas space and a
// camera's screen space); "window" pixels are top-down (origin top-left), as windowing systems and
// renderers use. The canvas (reference size) is scaled uniformly to fit the screen and centred.
#include "engine/ui/geometry.h"

namespace engine::ui {

class Screen {
 public:
  // Sizes below 1 pixel are refused (kept unchanged) with a warning. Resets the safe area to the
  // whole screen.
  void set_size(Vec2 pixels);
  Vec2 size() const { return size_; }
  float width() const { return size_.x; }
  float height() const { return size_.y; }

  // The area not covered by notches and system bars, in screen pixels (bottom-left origin), as the
  // platform gives it; clipped to the screen.
  void set_safe_area(Rect pixels);
  Rect safe_area() const { return safe_area_; }

  void set_reference_size(Vec2 canvas_units);
  Vec2 reference_size() const { return reference_; }

  // Pixels per canvas unit, and the screen-pixel position of the canvas's bottom-left corner.
  float canvas_scale() const;
  Vec2 canvas_origin() const;

  Vec2 screen_to_canvas(Vec2 screen_px) const;
  Vec2 canvas_to_screen(Vec2 canvas) const;
  Vec2 window_to_canvas(Vec2 window_px) const { return screen_to_canvas(to_top_down(window_px, size_.y)); }
  Vec2 canvas_to_window(Vec2 canvas) const { return to_top_down(canvas_to_screen(canvas), size_.y); }
  // A canvas rectangle in window pixels (top-down), ready for a renderer.
  Rect canvas_rect_to_window(Rect canvas) const;

  // Back to a screen of the reference size with no cut-outs.
  void reset();

 private:
  Vec2 size_ = kReferenceSize;
  Rect safe_area_{0, 0, kReferenceSize.x, kReferenceSize.y};
  Vec2 reference_ = kReferenceSize;
};

// The running screen (the platform sets it).
Screen& screen();

}  // namespace engine::ui
