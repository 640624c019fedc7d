#pragma once
// The check of a typed player name before it is kept.
#include <string>
#include <string_view>

namespace bongaro {

struct NameCheck {
  std::string name;   // the name to keep: the text without surrounding spaces (ASCII and ideographic)
  std::string error;  // why the text cannot be a name; empty when it can
};

// Refuses an empty name, a name longer than `limit` characters (code points), text that is not
// UTF-8 and control characters.
NameCheck check_player_name(std::string_view text, int limit);

}  // namespace bongaro
