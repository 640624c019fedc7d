// The check of a typed player name: what is kept, and what is refused with a reason.
#include "src/online/ranking_dialog_name.h"

#include <gtest/gtest.h>

namespace bongaro {
namespace {

TEST(PlayerName, KeepsTrimmedNamesAndRefusesWhatCannotBeAName) {
  struct Case {
    std::string typed;
    const char* kept;  // nullptr: refused
  };
  const Case cases[] = {
      {"ゴリラ", "ゴリラ"},
      {" \u3000ボス \u3000", "ボス"},
      {"ド ラ ム", "ド ラ ム"},                      // inner spaces stay
      {"", nullptr},
      {"\u3000\u3000 ", nullptr},
      {"a\nb", nullptr},                              // control characters
      {std::string("\xE3\x82", 2), nullptr},          // cut-off UTF-8
      {"1234567890123456", "1234567890123456"},       // at the limit
      {"12345678901234567", nullptr},                 // one over
      // The limit counts characters, not bytes.
      {"あいうえおかきくけこさしすせそた", "あいうえおかきくけこさしすせそた"},
      {"あいうえおかきくけこさしすせそたち", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    NameCheck r = check_player_name(c.typed, 16);
    if (c.kept) {
      EXPECT_EQ(r.error, "");
      EXPECT_EQ(r.name, c.kept);
    } else {
      EXPECT_NE(r.error, "");
      EXPECT_EQ(r.name, "");
    }
  }
}

}  // namespace
}  // namespace bongaro
