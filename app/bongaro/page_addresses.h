#pragma once
// The outside pages the game opens (store, social account, other apps, the web share page): the
// build's addresses, each replaceable from the environment for development.
#include <functional>
#include <string>

namespace bongaro {
struct GameSettings;
}

namespace bongaro::app {

// Reads BONGARO_STORE_URL, BONGARO_SOCIAL_URL, BONGARO_OTHER_APPS_URL and BONGARO_SHARE_WEB_URL
// through `lookup` (null: not set). A set value replaces the build's; an empty one means no such
// page. Returns an error naming the variable when a value is not an http(s) address, changing
// nothing in that case.
std::string apply_page_addresses(GameSettings& settings, const std::function<const char*(const char*)>& lookup);

}  // namespace bongaro::app
