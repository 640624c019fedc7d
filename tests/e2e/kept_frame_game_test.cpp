// The game drawn every frame over its last frame: on each frame of play, presses included, what
// the target shows is what a whole frame shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/core/time.h"
#include "engine/sdl/frontend.h"
#include "engine/sdl/renderer.h"
#include "src/game/festival_calendar.h"
#include "src/state/key.h"
#include "tests/support/game_harness.h"

using bongaro::testing::GameHarness;

// Compares two pictures of every frame: the one the game loop left in the target and one redrawn
// from nothing. A single differing byte fails the test and names the step and frame.
TEST(KeptFrame, EveryFrameOfPlayLooksLikeAWholeFrame) {
  GameHarness game;
  ASSERT_TRUE(game.start());
  bongaro::Key::SaveToday(bongaro::festival_number(engine::utc_now()));  // no festival notice
  engine::sdl::Frontend& frontend = game.app().frontend();
  frontend.set_draw_every_frame(true);
  engine::sdl::Renderer& renderer = frontend.renderer();
  int partial = 0;
  auto frames = [&](const std::string& what, int n) {
    for (int i = 0; i < n; ++i) {
      game.frame();
      // Read before the redraw below, which replaces what the renderer last drew.
      partial += renderer.last_drawn().all() ? 0 : 1;
      const engine::RgbImage kept = renderer.read_pixels();
      // Dropping the kept frame makes the next draw a whole one. The game's next frame is then
      // drawn over that whole picture, so each frame is judged by itself.
      renderer.forget_kept_frame();
      renderer.draw();
      const engine::RgbImage whole = renderer.read_pixels();
      ASSERT_EQ(kept.pixels.size(), whole.pixels.size());
      std::size_t differ = 0;
      for (std::size_t k = 0; k < kept.pixels.size(); ++k) differ += kept.pixels[k] != whole.pixels[k] ? 1 : 0;
      ASSERT_EQ(differ, 0u) << what << ", frame " << i;
    }
  };
  ASSERT_NO_FATAL_FAILURE(frames("the title", 20));
  ASSERT_TRUE(game.press("titleButton"));
  ASSERT_TRUE(game.press("titleButton"));
  ASSERT_NO_FATAL_FAILURE(frames("play starting", 40));
  // The separate down and up steps hold a pad for six frames, so the pressed look is compared too.
  for (const char* step : {"down 3", "up 3", "tap 7", "down 12", "up 12", "key a", "tap 0"}) {
    ASSERT_TRUE(game.command(step));
    ASSERT_NO_FATAL_FAILURE(frames(step, 6));
  }
  ASSERT_TRUE(game.press("configButton"));
  ASSERT_NO_FATAL_FAILURE(frames("the options opening", 30));
  // If every frame had been drawn whole, the comparisons above would have passed without testing
  // anything.
  EXPECT_GT(partial, 0) << "some frames were drawn over the last one";
}
