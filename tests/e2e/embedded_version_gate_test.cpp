// With the embedded backend, its data folder's version file is the one the game checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "src/build_settings.h"
#include "src/game/version_dialog.h"
#include "tests/support/game_harness.h"

using bongaro::testing::GameHarness;

// Starts a fresh game on its own embedded backend for each case and runs frames until V2_Game is
// active or 60 have passed. A blocked version uses up all 60, as the scene never comes.
TEST(EmbeddedVersionGate, AnOperatorBlocksAVersionByWritingTheFile) {
  struct Case {
    std::string file;  // empty: no file, the server answers 404
    bool blocked;
  };
  // The running version on the second line blocks it; a file that lists only 0.0.9 does not, and
  // neither does a missing file.
  const Case cases[] = {
      {std::string("0.0.9\n") + bongaro::build::kVersion + "\n", true},
      {"0.0.9\n", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    GameHarness game;
    game.options().no_backend = false;
    if (!c.file.empty()) {
      auto dir = game.data_dir() / "backend" / "bongaro";
      std::filesystem::create_directories(dir);
      // The temporary stream closes at the end of this statement, so the text is on disk before
      // the game starts.
      std::ofstream(dir / "version_and.txt") << c.file;
    }
    ASSERT_TRUE(game.start(""));
    for (int i = 0; i < 60 && engine::scenes().active_scene_name() != "V2_Game"; ++i) game.frame();
    bool loaded = engine::scenes().active_scene_name() == "V2_Game";
    EXPECT_EQ(loaded, !c.blocked);
    if (!loaded) {
      auto* gate = engine::find("versionDialog")->get<bongaro::VersionDialog>();
      EXPECT_TRUE(gate->dialogVersion->active_self());
    }
  }
}
