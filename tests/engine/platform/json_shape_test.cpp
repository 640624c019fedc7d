/*
 * Checks a scan of JSON text that reports its nesting depth and a count of values without building
 * a tree, and the limits enforced on top of it. The value count may be too high but not too low,
 * so it is compared with what a real parser finds.
 */
#include "engine/platform/json_shape.h"

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

namespace engine::json {
namespace {

TEST(JsonShape, CountsNestingAndValuesOutsideStringsOnly) {
  struct Case {
    std::string text;
    std::size_t depth;
  };
  // The third text opens an object, an array, an object and an array, hence depth 4.
  const Case cases[] = {
      {"7", 0},
      {"{}", 1},
      {R"({"a":[1,{"b":[]}]})", 4},
      {R"({"a":"[[[[{{{{,,,,"})", 1},          // brackets and commas in a string
      {R"(["\"[[[", "\\", [["x"]]])", 3},      // escaped quotes and backslashes end strings right
      {"]]]]}}}[", 1},                          // malformed: never below 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Shape s = shape_of(c.text);
    EXPECT_EQ(s.depth, c.depth);
    const auto parsed = nlohmann::json::parse(c.text, nullptr, false);
    // Malformed text has no tree to count, so only its depth is checked.
    if (parsed.is_discarded()) continue;
    // The bound holds for every value the parser finds.
    std::size_t values = 0;
    auto count = [&](auto&& self, const nlohmann::json& v) -> void {
      ++values;
      if (v.is_structured())
        for (const auto& member : v) self(self, member);
    };
    count(count, parsed);
    EXPECT_GE(s.values, values);
  }
}

TEST(JsonShape, RefusesWhatGoesBeyondTheBounds) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_NE(check_shape(deep, 32).find("deeper than 32"), std::string::npos);
  // Exactly 32 levels still pass; an empty result means accepted.
  EXPECT_EQ(check_shape(std::string(32, '[') + std::string(32, ']'), 32), "");
  // The array and its four numbers already make five values, so the scan's count must come out
  // higher for this to be refused.
  EXPECT_NE(check_shape("[1,2,3,4]", 32, 5).find("more than 5 values"), std::string::npos);
  EXPECT_EQ(check_shape("[1,2,3,4]", 32, 0), "") << "0: no bound on the values";
}

}  // namespace
}  // namespace engine::json
