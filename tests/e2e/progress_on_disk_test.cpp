// What a crash would leave: the store file on disk while the game still runs, offline, where no
// upload ever flushes it.
#include <gtest/gtest.h>

#include <string>

#include "engine/platform/folders.h"
#include "engine/platform/preference_file.h"
#include "src/state/key.h"
#include "tests/src/game/festival_test_support.h"
#include "tests/support/game_harness.h"

namespace bongaro::testing {
namespace {

int score_on_disk(GameHarness& game) {
  std::string why;
  auto values = engine::PreferenceFile::inspect(game.data_dir() / engine::kPreferencesFileName, why);
  if (!values) ADD_FAILURE() << why;
  if (!values || !values->count("dailyScore")) return -1;
  const int* v = std::get_if<int>(&values->at("dailyScore"));
  return v ? *v : -1;
}

TEST(ProgressOnDisk, PointsOfAnOfflineSessionReachTheDiskWithinSeconds) {
  GameHarness game;
  ASSERT_TRUE(game.options().no_backend);
  ASSERT_TRUE(game.start());
  ASSERT_NO_FATAL_FAILURE(start_playing_on_the_current_festival(game));
  for (int pad : {3, 5, 9}) {
    ASSERT_TRUE(game.command("tap " + std::to_string(pad)));
    game.run(0.2f);
  }
  ASSERT_EQ(Key::dailyScore(), 3);
  game.run(3.5f);
  EXPECT_EQ(score_on_disk(game), 3) << "a crash now would lose the session's points";
}

}  // namespace
}  // namespace bongaro::testing
