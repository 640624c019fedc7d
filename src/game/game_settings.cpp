#include "src/game/game_settings.h"

#include "src/build_settings.h"

namespace bongaro {

namespace {
GameSettings from_build() {
  return {build::kVersionHost, build::kStoreUrl, build::kSocialUrl, build::kOtherAppsUrl};
}
}  // namespace

GameSettings& game_settings() {
  static GameSettings s = from_build();
  return s;
}

void reset_game_settings() { game_settings() = from_build(); }

}  // namespace bongaro
