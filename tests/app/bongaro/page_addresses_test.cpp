/*
 * Checks how environment variables override the web addresses held in the game settings. Each case
 * starts from the same built settings, hands apply_page_addresses a lookup function backed by a
 * map instead of the real environment, and compares the returned error and every address
 * afterwards. The update is all or nothing: one refused value leaves all the settings as built.
 */
#include "app/bongaro/page_addresses.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "src/game/game_settings.h"

namespace bongaro::app {
namespace {

// The four addresses differ from one another, so a value written to the wrong field shows up in
// the comparisons.
GameSettings built() {
  GameSettings s;
  s.store_url = "https://store.build/app";
  s.social_url = "https://social.build/maker";
  s.other_apps_url = "https://apps.build/maker";
  s.share_web_url = "https://social.build/share";
  return s;
}

TEST(PageAddresses, TheEnvironmentReplacesTheBuildsAddressesAndRefusesWhatIsNotAWebAddress) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::string error;
    std::string store, social, share;
  };
  const Case cases[] = {
      {"nothing set", {}, "", "https://store.build/app", "https://social.build/maker", "https://social.build/share"},
      {"one replaced", {{"BONGARO_SOCIAL_URL", "https://dev.test/me"}}, "", "https://store.build/app",
       "https://dev.test/me", "https://social.build/share"},
      {"set empty: no such page", {{"BONGARO_STORE_URL", ""}}, "", "", "https://social.build/maker",
       "https://social.build/share"},
      {"a file address", {{"BONGARO_SOCIAL_URL", "https://ok.test/"}, {"BONGARO_SHARE_WEB_URL", "file:///etc/passwd"}},
       "BONGARO_SHARE_WEB_URL: not an http or https address", "https://store.build/app", "https://social.build/maker",
       "https://social.build/share"},
      {"a command", {{"BONGARO_STORE_URL", "https://x.test/ ; rm -rf ~"}},
       "BONGARO_STORE_URL: not an http or https address", "https://store.build/app", "https://social.build/maker",
       "https://social.build/share"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameSettings s = built();
    // The lookup keeps unset and empty apart: nullptr leaves the built address, while an empty
    // string clears it. The returned pointer belongs to the case's map, which outlives the call.
    std::string error = apply_page_addresses(s, [&c](const char* name) -> const char* {
      auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    });
    EXPECT_EQ(error, c.error);
    // A refused value changes nothing, not even the good values beside it.
    EXPECT_EQ(s.store_url, c.store);
    EXPECT_EQ(s.social_url, c.social);
    EXPECT_EQ(s.share_web_url, c.share);
    // No case sets a variable for this address, so it must come through each one unchanged.
    EXPECT_EQ(s.other_apps_url, "https://apps.build/maker");
  }
}

}  // namespace
}  // namespace bongaro::app
