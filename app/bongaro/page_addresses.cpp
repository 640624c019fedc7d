/*
 * Replaces the game's outside page addresses in two passes, first collecting and checking the
 * candidates, then writing them, so an error return leaves the settings untouched.
 */
#include "app/bongaro/page_addresses.h"

#include <array>
#include <utility>

#include "engine/platform/open_url.h"
#include "src/game/game_settings.h"

namespace bongaro::app {

std::string apply_page_addresses(GameSettings& settings, const std::function<const char*(const char*)>& lookup) {
  const std::array<std::pair<const char*, std::string*>, 4> pages{{
      {"BONGARO_STORE_URL", &settings.store_url},
      {"BONGARO_SOCIAL_URL", &settings.social_url},
      {"BONGARO_OTHER_APPS_URL", &settings.other_apps_url},
      {"BONGARO_SHARE_WEB_URL", &settings.share_web_url},
  }};
  std::array<std::string, 4> values;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const char* value = lookup ? lookup(pages[i].first) : nullptr;
    values[i] = value ? value : *pages[i].second;
    // An empty value skips the check and blanks the page. An address kept from the settings isn't
    // checked either, since `value` is null then.
    if (value && *value && !engine::is_openable_url(value))
      return std::string(pages[i].first) + ": not an http or https address";
  }
  for (std::size_t i = 0; i < pages.size(); ++i) *pages[i].second = std::move(values[i]);
  return {};
}

}  // namespace bongaro::app
