#pragma once
// Drawn UI elements. The renderer reads these fields; nothing here draws.
#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/ui/geometry.h"

namespace engine::ui {

// Something drawn in its object's rectangle. With raycast_target set it takes pointer presses over
// it, so they do not reach what lies beneath (the press goes to the nearest pointer handler on it
// or above it, if any).
class Graphic : public Component {
 public:
  Color color = Color::white();
  bool raycast_target = true;
};

enum class ImageShape { rect, rounded_rect, circle };
enum class FillMethod { none, horizontal, vertical, radial };

class Image : public ComponentOf<Image, Graphic> {
 public:
  // Names a texture or sprite the renderer knows; empty: a plain coloured shape.
  std::string sprite;
  // A picture slot rather than a shape: draws nothing while `sprite` is empty or names no picture
  // (an icon not made yet leaves its slot empty instead of showing a plain box).
  bool sprite_only = false;
  ImageShape shape = ImageShape::rect;
  float corner_radius = 0;  // rounded_rect, canvas units
  // A vertical gradient replaces `color`'s rgb (the alpha still multiplies in).
  bool gradient = false;
  Color gradient_top = Color::white();
  Color gradient_bottom = Color::white();
  // Part of the shape drawn: from the left (horizontal), the bottom (vertical) or clockwise from the
  // top (radial).
  FillMethod fill_method = FillMethod::none;
  float fill_amount = 1;
};

using TextAlignment = Alignment;

// Text (UTF-8, Japanese included), wrapped to its rectangle. Unlike images, labels let presses
// through unless raycast_target is set, so floating texts never cover the controls beneath.
class Label : public ComponentOf<Label, Graphic> {
 public:
  Label() { raycast_target = false; }
  std::string text;
  float font_size = 32;  // canvas units
  TextAlignment alignment = TextAlignment::middle_center;
  bool bold = false;
  bool wrap = true;
  // Above 0 with wrap off: a line too wide for the rectangle is drawn smaller, down to this size,
  // then cut with an ellipsis (the text itself is kept whole).
  float min_font_size = 0;
  float line_spacing = 1;
  bool outline = false;
  Color outline_color = Color::black();
  float outline_width = 2;
};

}  // namespace engine::ui
