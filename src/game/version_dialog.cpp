/*
 * Compares the running app's version with the lines of a downloaded version file and activates a
 * dialog on a match. Both routines take the same path: read the device version, wait on
 * fetch_version_file, split the text, search the pieces. They differ when nothing matches or the
 * fetch fails: VersionDialog changes nothing in the scene, VersionManager deactivates its own
 * object.
 */
#include "src/game/version_dialog.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/platform/device.h"
#include "engine/platform/open_url.h"
#include "src/game/game_settings.h"
#include "src/game/version_file.h"

namespace bongaro {
namespace {

// Whole pieces are compared exactly: version "1.2" does not match a line "1.2.0".
bool listed(const std::vector<std::string>& pieces, const std::string& version) {
  return std::find(pieces.begin(), pieces.end(), version) != pieces.end();
}

void open_store() { engine::open_url(game_settings().store_url); }

}  // namespace

engine::Routine VersionDialog::VersionCheck() {
  engine::log::info("Versionチェック");
  std::string ver = engine::device::app_version();
  engine::log::info("Ver {}", ver);
  auto fetch = std::make_shared<VersionFetch>();
  co_await fetch_version_file(fetch, kTimeoutSeconds);
  if (fetch->ok) {
    auto pieces = split_version_lines(fetch->text);
    for (const auto& piece : pieces) engine::log::info("{}", piece);
    if (listed(pieces, ver) && dialogVersion) dialogVersion->set_active(true);
  } else {
    engine::log::info("{}", fetch->error);
  }
  engine::log::info("Versionチェック完了");
}

void VersionDialog::JumpStore() { open_store(); }

void VersionManager::start() { start_routine(Check()); }

engine::Routine VersionManager::Check() {
  std::string ver = engine::device::app_version();
  engine::log::info("Ver [{}]", ver);
  auto fetch = std::make_shared<VersionFetch>();
  co_await fetch_version_file(fetch, timeoutSeconds);
  if (!fetch->ok) {
    engine::log::info("{}", fetch->error);
    object()->set_active(false);
    co_return;
  }
  auto pieces = split_version_lines(fetch->text);
  for (const auto& piece : pieces) engine::log::info("{}", piece);
  engine::log::info("Ver [{}]", fetch->text);
  // Returning from this branch skips the deactivation below, so this object stays active along
  // with the dialog.
  if (listed(pieces, ver)) {
    if (dialogVersion) dialogVersion->set_active(true);
    co_return;
  }
  object()->set_active(false);
}

void VersionManager::JumpStore() { open_store(); }

}  // namespace bongaro
