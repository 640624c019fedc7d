/*
 * Turns typed text into a player name or a reason to refuse it. The whole text is checked first,
 * for encoding and control characters, then the trimmed name, for emptiness and length; the first
 * failure ends the check with the name left empty.
 */
#include "src/online/ranking_dialog_name.h"

#include "engine/ui/input_field.h"

namespace bongaro {
namespace {

constexpr std::string_view kIdeographicSpace = "\u3000";

std::string_view trim(std::string_view s) {
  for (;;) {
    if (!s.empty() && s.front() == ' ') {
      s.remove_prefix(1);
    } else if (s.starts_with(kIdeographicSpace)) {
      s.remove_prefix(kIdeographicSpace.size());
    } else {
      break;
    }
  }
  for (;;) {
    if (!s.empty() && s.back() == ' ') {
      s.remove_suffix(1);
    } else if (s.ends_with(kIdeographicSpace)) {
      s.remove_suffix(kIdeographicSpace.size());
    } else {
      break;
    }
  }
  return s;
}

}  // namespace

NameCheck check_player_name(std::string_view text, int limit) {
  NameCheck out;
  if (engine::ui::utf8_length(text) < 0) {
    out.error = "名前に読めない文字があります / The name is not valid text";
    return out;
  }
  for (char ch : text) {
    // With a signed char, bytes from 0x80 up would be negative, fall below 0x20 and get Japanese
    // names refused.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) {
      out.error = "名前に使えない文字があります / The name has a control character";
      return out;
    }
  }
  const std::string_view name = trim(text);
  if (name.empty()) {
    out.error = "名前を入力してください / Enter a name";
    return out;
  }
  // Spaces around the name do not count: 16 characters between two spaces pass a limit of 16.
  if (engine::ui::utf8_length(name) > limit) {
    out.error = "名前は" + std::to_string(limit) + "文字までです / At most " + std::to_string(limit) + " characters";
    return out;
  }
  out.name = std::string(name);
  return out;
}

}  // namespace bongaro
