// The game in a real window (under xvfb-run in CI), hidden for 65 s and shown again: while the
// window is unmapped nothing of the game runs, and the return pays the absence once. The game's
// clock is the simulated one, so the 65 s pass in frames rather than in real time.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <string>

#include "engine/core/engine.h"
#include "engine/sdl/frontend.h"
#include "src/game/title_manager.h"
#include "src/state/key.h"
#include "tests/src/game/festival_test_support.h"
#include "tests/support/game_harness.h"

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
#define BONGARO_LSAN 1
#endif

namespace bongaro::testing {
namespace {

// What SDL's X11 and GL modules allocate for a window's life and never free is left out of the
// leak check (as in the engine's window tests).
struct LeakCheckPaused {
#ifdef BONGARO_LSAN
  LeakCheckPaused() { __lsan_disable(); }
  ~LeakCheckPaused() { __lsan_enable(); }
#endif
};

TEST(AwayWindow, AHiddenWindowStandsStillAndItsReturnPaysTheAbsenceOnce) {
  const bool required = std::getenv("BONGARO_REQUIRE_DISPLAY") != nullptr;
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    if (required) FAIL() << "no display, and BONGARO_REQUIRE_DISPLAY asks for the window tests";
    GTEST_SKIP() << "no display";
  }
  [[maybe_unused]] LeakCheckPaused paused;
  GameHarness game("2023-01-01T10:00:00Z");
  game.options().headless = false;
  game.options().consent_required = false;
  ASSERT_TRUE(game.start());
  engine::sdl::Frontend& frontend = game.app().frontend();
  ASSERT_FALSE(frontend.headless());
  ASSERT_NO_FATAL_FAILURE(start_playing_on_the_current_festival(game));
  game.run(1);
  ASSERT_TRUE(game.command("tap 4"));
  game.run(1);
  const int score = Key::dailyScore();
  ASSERT_EQ(score, 1);

  // Unmapped, as a window manager does with a minimised window.
  SDL_HideWindow(frontend.window());
  game.frame();
  ASSERT_TRUE(frontend.in_background());
  ASSERT_TRUE(game.app().engine().away());
  const std::size_t log_at_leave = game.log.lines().size();
  game.run(65);
  const auto lines = game.log.lines();
  for (std::size_t i = log_at_leave; i < lines.size(); ++i) EXPECT_EQ(lines[i].find("20ss"), std::string::npos) << lines[i];
  EXPECT_EQ(Key::dailyScore(), score) << "nothing scored while away";

  SDL_ShowWindow(frontend.window());
  game.frame();
  EXPECT_FALSE(frontend.in_background());
  EXPECT_FALSE(game.app().engine().away());
  game.run(0.1f);
  TitleManager& t = title();
  ASSERT_TRUE(shown(t.leaveImage));
  EXPECT_EQ(t.leaveText_eng->text, "Earned 9 points while leaving the app alone!");
  game.run(1.1f);
  ASSERT_TRUE(game.press("leaveClose"));
  game.run(0.5f);
  EXPECT_EQ(Key::dailyScore(), score + 9) << "65 s away: 3 x 3 points, once";
}

}  // namespace
}  // namespace bongaro::testing
