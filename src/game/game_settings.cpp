/*
 * Keeps one settings object, filled from the build constants on first use; a reset assigns into
 * that same object, so references stay valid while overrides, scheme and certificate file
 * included, are dropped.
 */
#include "src/game/game_settings.h"

#include "src/build_settings.h"

namespace bongaro {

namespace {
GameSettings from_build() {
  GameSettings s;
  s.version_host = build::kVersionHost;
  s.store_url = build::kStoreUrl;
  s.social_url = build::kSocialUrl;
  s.other_apps_url = build::kOtherAppsUrl;
  s.share_web_url = build::kShareWebUrl;
  return s;
}
}  // namespace

GameSettings& game_settings() {
  static GameSettings s = from_build();
  return s;
}

void reset_game_settings() { game_settings() = from_build(); }

}  // namespace bongaro
