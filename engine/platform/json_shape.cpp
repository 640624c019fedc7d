#include "engine/platform/json_shape.h"

#include <algorithm>

namespace engine::json {

Shape shape_of(std::string_view text) {
  Shape s;
  std::size_t depth = 0, commas = 0, openings = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{':
        ++openings;
        s.depth = std::max(s.depth, ++depth);
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      case ',': ++commas; break;
      default: break;
    }
  }
  // A container of n members has n - 1 commas, so members <= commas + containers; each container
  // is a value too, and so is a lone top-level scalar.
  s.values = commas + 2 * openings + 1;
  return s;
}

std::string check_shape(std::string_view text, std::size_t max_depth, std::size_t max_values) {
  const Shape s = shape_of(text);
  if (s.depth > max_depth) return "the JSON nests deeper than " + std::to_string(max_depth) + " levels";
  if (max_values > 0 && s.values > max_values)
    return "the JSON holds more than " + std::to_string(max_values) + " values";
  return {};
}

}  // namespace engine::json
