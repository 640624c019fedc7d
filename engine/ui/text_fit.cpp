/*
 * Fits a line in two stages: it estimates a smaller size from the measured width and steps down
 * until the text fits; if the floor size is still too wide, it drops characters from the end until
 * the rest plus an ellipsis fits.
 */
#include "engine/ui/text_fit.h"

#include <algorithm>
#include <cmath>

namespace engine::ui {
namespace {

constexpr std::string_view kEllipsis = "…";

// The byte where the code point before `end` starts.
std::size_t previous_char(std::string_view text, std::size_t end) {
  std::size_t i = end;
  while (i > 0) {
    --i;
    // Bytes of the form 10xxxxxx continue a character: in "é" (C3 A9) the walk passes A9 and stops
    // at C3.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) break;
  }
  return i;
}

}  // namespace

FittedLine fit_line(std::string_view text, float font_size, float min_font_size, float width, const LineWidth& measure) {
  FittedLine out{font_size, std::string(text)};
  if (!measure || text.empty() || !(width > 0) || !(font_size > 0)) return out;
  const float full = measure(text, font_size);
  if (full <= width) return out;
  const float floor_size = std::clamp(min_font_size, 0.0f, font_size);
  if (floor_size <= 0) return out;
  // Text width grows with the size; rounding of the glyphs is caught by the check after.
  float size = std::max(floor_size, std::floor(font_size * width / full * 4) / 4);
  while (size > floor_size && measure(text, size) > width) size = std::max(floor_size, size - 0.5f);
  out.font_size = size;
  if (measure(text, size) <= width) return out;
  std::size_t end = text.size();
  while (end > 0) {
    end = previous_char(text, end);
    std::string cut = std::string(text.substr(0, end)) + std::string(kEllipsis);
    // At 0 nothing is left to drop, so the ellipsis goes out alone, even if it is too wide.
    if (measure(cut, size) <= width || end == 0) {
      out.text = end == 0 ? std::string(kEllipsis) : std::move(cut);
      return out;
    }
  }
  out.text = std::string(kEllipsis);
  return out;
}

}  // namespace engine::ui
