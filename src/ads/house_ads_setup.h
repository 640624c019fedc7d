#pragma once
// Installs the desktop's ads SDK (house ads from the backend the game uses) and consent platform.
#include <optional>

namespace bongaro {

// `consent_required`: from the command line; otherwise headless runs need no consent (scripts
// that do not deal with ads run as before) and windowed runs follow the build.
void setup_house_ads(std::optional<bool> consent_required, bool headless);
// Back to no ads SDK and no consent platform.
void stop_house_ads();

}  // namespace bongaro
