#pragma once
// Line breaking for labels: where a UTF-8 text splits into lines no wider than a given width.
// Latin text breaks after spaces; Japanese text may break between any two characters, except before
// closing punctuation and small kana and after opening brackets. A word too long for a line is cut
// between characters. Newlines always break.
#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace engine::sdl {

struct LineSpan {
  std::size_t begin = 0;  // byte offsets into the text; trailing spaces excluded
  std::size_t end = 0;
  bool operator==(const LineSpan&) const = default;
};

// Width of a piece of text in the caller's units.
using TextWidth = std::function<float(std::string_view)>;

// Lines of `text` no wider than `max_width` (<= 0: break at newlines only). A line always holds at
// least one character, even when that character alone is wider. Clears `out` first.
void break_lines(std::string_view text, float max_width, const TextWidth& width, std::vector<LineSpan>& out);

// Decodes the code point starting at `text[i]`, returning it and its length in bytes (invalid bytes
// count as one byte each, reported as U+FFFD).
char32_t decode_utf8(std::string_view text, std::size_t i, std::size_t& length);

}  // namespace engine::sdl
