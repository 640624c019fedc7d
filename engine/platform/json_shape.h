#pragma once
// A quick look at JSON text before it is parsed: how deep its brackets nest and how many values
// it can hold at most. Cheap enough to run on any answer, so a parser never meets a nesting or a
// number of values that an answer of the expected kind cannot have.
#include <cstddef>
#include <string>
#include <string_view>

namespace engine::json {

struct Shape {
  std::size_t depth = 0;   // deepest nesting of brackets outside strings
  std::size_t values = 0;  // never below the number of values the text holds, if it is JSON
};

// Brackets and commas inside strings do not count. Malformed text gets some shape; the parser
// refuses it afterwards.
Shape shape_of(std::string_view text);

// Empty when `text` nests at most `max_depth` deep and holds at most `max_values` values
// (0: no bound on them); otherwise why not.
std::string check_shape(std::string_view text, std::size_t max_depth, std::size_t max_values = 0);

}  // namespace engine::json
