#pragma once
// Settings of this build that the game reads at run time. They start from the build's values; the
// application may override them (command line, environment, the embedded backend).
#include <string>

namespace bongaro {

struct GameSettings {
  // Host (and optional port) of the web server with the version file; empty: no version check.
  std::string version_host;
  // The maker's web server speaks plain HTTP; our own embedded server only HTTPS, with its own
  // certificate to trust.
  std::string version_scheme = "http";
  std::string version_ca_file;
  std::string store_url;
  std::string social_url;
  std::string other_apps_url;
  // The social site's web share page, offered by the desktop share sheet.
  std::string share_web_url;
};

GameSettings& game_settings();
// Back to the build's values.
void reset_game_settings();

}  // namespace bongaro
