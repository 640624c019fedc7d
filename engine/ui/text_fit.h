#pragma once
// A one-line label that must stay inside its rectangle (a player's name, a score): drawn smaller
// when the text is too wide, down to a floor size, and cut with an ellipsis when even that is
// too wide.
#include <functional>
#include <string>
#include <string_view>

namespace engine::ui {

struct FittedLine {
  float font_size = 0;
  std::string text;
};

// The width `text` takes at `font_size`, in the same units as the rectangle.
using LineWidth = std::function<float(std::string_view text, float font_size)>;

// The size and text to draw `text` with in `width`: `font_size` when it fits, else the largest
// size down to `min_font_size` at which it does, else `min_font_size` with as many of its first
// characters as fit followed by "…". Characters are never cut inside their UTF-8 bytes.
FittedLine fit_line(std::string_view text, float font_size, float min_font_size, float width, const LineWidth& measure);

}  // namespace engine::ui
