// One-line labels fitted to their width: the size they shrink to, the floor, and the cut.
#include "engine/ui/text_fit.h"

#include <gtest/gtest.h>

#include <string>

namespace engine::ui {
namespace {

// Every character as wide as the font size, a three-byte one ("ゴ", "…") too.
float chars_wide(std::string_view text, float size) {
  float n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) n += 1;
  return n * size;
}

TEST(TextFit, ShrinksToTheWidthDownToTheFloorThenCutsWithAnEllipsis) {
  struct Case {
    const char* name;
    const char* text;
    float width;
    float size;  // expected
    const char* shown;
  };
  const Case cases[] = {
      {"fits as it is", "1234567", 300, 30, "1234567"},
      {"a seven-digit score in a place for six", "1234567", 180, 25.5f, "1234567"},
      {"at the floor exactly", "1234567", 140, 20, "1234567"},
      {"cut below the floor, whole characters", "ゴリラゴリラゴリラゴリラゴリラゴ", 200, 20, "ゴリラゴリラゴリラ…"},
      {"room for the ellipsis alone", "WWWW", 25, 20, "…"},
      {"empty", "", 10, 30, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FittedLine f = fit_line(c.text, 30, 20, c.width, chars_wide);
    EXPECT_FLOAT_EQ(f.font_size, c.size);
    EXPECT_EQ(f.text, c.shown);
    if (!f.text.empty() && f.text != "…") {
      EXPECT_LE(chars_wide(f.text, f.font_size), c.width);
    }
  }
}

TEST(TextFit, WithoutAFloorOrAMeasureTheLineStaysAsItIs) {
  EXPECT_EQ(fit_line("1234567", 30, 0, 10, chars_wide).text, "1234567");
  EXPECT_FLOAT_EQ(fit_line("1234567", 30, 0, 10, chars_wide).font_size, 30);
  EXPECT_EQ(fit_line("1234567", 30, 20, 10, nullptr).text, "1234567");
}

}  // namespace
}  // namespace engine::ui
