#include "engine/sdl/text_layout.h"

namespace engine::sdl {
namespace {

bool is_space(char32_t c) { return c == U' ' || c == U'\t' || c == U'\u3000'; }

// Characters written in cells (kana, kanji, full-width forms): lines may break around them.
bool is_wide(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// A line must not start with these (closing marks, prolonged sound mark, small kana).
bool no_line_start(char32_t c) {
  static constexpr std::u32string_view kSet =
      U"、。，．・：；？！ー」』）】〕〉》］｝〜…‥,.!?)]}ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ々ゝゞヽヾ";
  return kSet.find(c) != std::u32string_view::npos;
}

// A line must not end with these (opening brackets).
bool no_line_end(char32_t c) {
  static constexpr std::u32string_view kSet = U"「『（【〔〈《［｛([{";
  return kSet.find(c) != std::u32string_view::npos;
}

// May a line end between `before` and `after`?
bool break_between(char32_t before, char32_t after) {
  if (is_space(after)) return false;  // the break comes after the spaces
  if (no_line_start(after) || no_line_end(before)) return false;
  return is_space(before) || is_wide(before) || is_wide(after);
}

std::size_t trim_right(std::string_view text, std::size_t begin, std::size_t end) {
  while (end > begin) {
    // Step back over one code point.
    std::size_t p = end - 1;
    while (p > begin && (static_cast<unsigned char>(text[p]) & 0xC0) == 0x80) --p;
    std::size_t n = 0;
    if (!is_space(decode_utf8(text, p, n))) break;
    end = p;
  }
  return end;
}

}  // namespace

char32_t decode_utf8(std::string_view s, std::size_t i, std::size_t& length) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  length = 1;
  if (c < 0x80) return c;
  int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
  if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) return U'\uFFFD';
  char32_t cp = c & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    unsigned char cont = byte(i + static_cast<std::size_t>(k));
    if ((cont & 0xC0) != 0x80) return U'\uFFFD';
    cp = (cp << 6) | (cont & 0x3F);
  }
  length = static_cast<std::size_t>(extra) + 1;
  return cp;
}

void break_lines(std::string_view text, float max_width, const TextWidth& width, std::vector<LineSpan>& out) {
  out.clear();
  const std::size_t n = text.size();
  std::size_t start = 0;          // start of the line being filled
  std::size_t last_break = 0;     // where that line may end (0: nowhere yet)
  bool soft_wrapped = false;      // the line began at a wrap, so its leading spaces go
  char32_t previous = 0;
  std::size_t i = 0;
  while (i < n) {
    std::size_t len = 0;
    char32_t c = decode_utf8(text, i, len);
    if (c == U'\n') {
      out.push_back({start, trim_right(text, start, i)});
      start = i + len;
      i = start;
      last_break = 0;
      soft_wrapped = false;
      previous = 0;
      continue;
    }
    if (soft_wrapped && i == start && is_space(c)) {
      start = i + len;
      i = start;
      continue;
    }
    if (i > start && break_between(previous, c)) last_break = i;
    if (max_width > 0 && i > start) {
      std::size_t end = trim_right(text, start, i + len);
      if (width(text.substr(start, end - start)) > max_width) {
        std::size_t cut = last_break > start ? last_break : i;
        out.push_back({start, trim_right(text, start, cut)});
        start = cut;
        i = cut;
        last_break = 0;
        soft_wrapped = true;
        previous = 0;
        continue;
      }
    }
    previous = c;
    i += len;
  }
  out.push_back({start, trim_right(text, start, n)});
}

}  // namespace engine::sdl
