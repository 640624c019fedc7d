/*
 * Checks how text is broken into lines and how malformed UTF-8 is decoded. Each table row goes
 * through lines_of, which runs break_lines with the one-unit-per-code-point measure and turns the
 * resulting spans into strings to compare. The measure itself walks the text with decode_utf8, so
 * the wrapping rows also lean on the decoding that the last test pins down.
 */
#include "engine/sdl/text_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine::sdl {
namespace {

// Every code point is one unit wide, so widths are easy to reason about.
float code_points(std::string_view s) {
  float n = 0;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len = 0;
    // The decoder hands back the byte length through len, and the loop moves on by that much, so a
    // length of 0 would never end.
    decode_utf8(s, i, len);
    i += len;
    ++n;
  }
  return n;
}

std::vector<std::string> lines_of(std::string_view text, float width) {
  std::vector<LineSpan> spans;
  break_lines(text, width, code_points, spans);
  std::vector<std::string> out;
  // Spans are byte offsets into text, end exclusive, so a three-byte kana moves them by 3 although
  // it measures 1.
  for (const LineSpan& l : spans) out.emplace_back(text.substr(l.begin, l.end - l.begin));
  return out;
}

struct Case {
  const char* name;
  const char* text;
  float width;
  std::vector<std::string> lines;
};

class BreakLines : public ::testing::TestWithParam<Case> {};

TEST_P(BreakLines, SplitsWhereAReaderExpects) { EXPECT_EQ(lines_of(GetParam().text, GetParam().width), GetParam().lines); }

// In latin_at_spaces "TAP TO" measures 6 and fits in 7, while adding " START" would make 12, so
// the break falls at the space and the space is dropped. A width of 0 turns wrapping off but still
// splits at newlines.
INSTANTIATE_TEST_SUITE_P(
    Texts, BreakLines,
    ::testing::Values(
        Case{"fits", "TAP TO START", 20, {"TAP TO START"}},
        Case{"latin_at_spaces", "TAP TO START", 7, {"TAP TO", "START"}},
        Case{"spaces_dropped_at_wrap", "ab   cd", 3, {"ab", "cd"}},
        Case{"long_word_cut", "abcdefgh", 3, {"abc", "def", "gh"}},
        Case{"japanese_anywhere", "ボンガロ祭り", 4, {"ボンガロ", "祭り"}},
        Case{"no_line_start_with_closing_mark", "あいう。えお", 3, {"あい", "う。え", "お"}},
        Case{"no_line_end_with_opening_bracket", "あい「う」", 3, {"あい", "「う」"}},
        Case{"small_kana_stays", "ガッツ", 1, {"ガ", "ッ", "ツ"}},
        Case{"mixed", "第12回 Festival", 8, {"第12回", "Festival"}},
        Case{"newlines_always", "one\ntwo\n", 0, {"one", "two", ""}},
        Case{"no_width_no_wrap", "a very long line of text", 0, {"a very long line of text"}},
        Case{"empty", "", 5, {""}},
        Case{"wider_than_one_char", "あい", 0.5f, {"あ", "い"}}),
    [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

TEST(DecodeUtf8, BadBytesCountAsOneReplacementEach) {
  // The literal is split before the b because a hex escape takes in every hex digit that follows,
  // and b is one.
  const std::string text = "a\xE3\x81" "b\xF0";  // a truncated three-byte sequence, a lone lead byte
  std::vector<char32_t> seen;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 0;
    seen.push_back(decode_utf8(text, i, len));
    // Stops the test on a zero length instead of looping forever.
    ASSERT_GE(len, 1u);
    i += len;
  }
  EXPECT_EQ(seen, (std::vector<char32_t>{U'a', U'\uFFFD', U'\uFFFD', U'b', U'\uFFFD'}));
}

}  // namespace
}  // namespace engine::sdl
