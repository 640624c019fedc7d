// What a minimised window costs: the real game in a window (run it under a display, e.g.
// xvfb-run), with its embedded backend, on a fresh data folder. Once play has started the window
// is unmapped, as a window manager does when minimising it, and the game's own loop runs on for
// the measured time; the process's CPU time (every thread, the backend's too) over that wall time
// is the figure. The same is measured with the window shown, for comparison.
// Target: under 1 % of a core while minimised.
//   bench_app_minimised_window [SECONDS]   (default 60)
#include <SDL2/SDL.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "app/bongaro/game_app.h"
#include "app/bongaro/options.h"
#include "app/bongaro/script.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/sdl/frontend.h"

namespace {

using Clock = std::chrono::steady_clock;

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

// Runs the game's loop for `seconds` of wall time; returns the share of one core it used, in %.
double core_percent(bongaro::app::GameApp& game, double seconds) {
  const double cpu0 = cpu_seconds();
  const auto t0 = Clock::now();
  long turns = 0;
  while (std::chrono::duration<double>(Clock::now() - t0).count() < seconds) {
    game.interactive_turn();
    ++turns;
  }
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  std::printf("  %.0f s, %ld turns of the loop (%.1f a second)\n", wall, turns, static_cast<double>(turns) / wall);
  return 100.0 * (cpu_seconds() - cpu0) / wall;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
  if (!(seconds > 0)) {
    std::fprintf(stderr, "usage: %s [SECONDS]\n", argv[0]);
    return 2;
  }
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    std::fprintf(stderr, "needs a display: run it under xvfb-run\n");
    return 1;
  }
  engine::log::configure(engine::log::Level::warn, {});
  std::random_device rd;
  const auto dir = std::filesystem::temp_directory_path() / ("bongaro-bench-" + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  int status = 0;
  {
    bongaro::app::Options options;
    options.data_dir = dir.string();
    options.consent_required = false;
    options.splash_seconds = 0;
    bongaro::app::GameApp game;
    if (std::string error = game.start(options); !error.empty()) {
      std::fprintf(stderr, "the game did not start: %s\n", error.c_str());
      status = 1;
    } else {
      const auto t0 = Clock::now();
      while (std::chrono::duration<double>(Clock::now() - t0).count() < 2.0) game.interactive_turn();
      for (const char* line : {"press titleButton", "press titleButton"}) {
        auto parsed = bongaro::app::parse_script(line);
        if (!parsed.error.empty() || !game.execute(parsed.commands.front()).empty())
          std::fprintf(stderr, "could not %s\n", line);
      }
      std::printf("window shown, playing:\n");
      const double shown = core_percent(game, std::min(10.0, seconds));
      std::printf("  CPU %.2f %% of a core\n", shown);
      SDL_HideWindow(game.frontend().window());
      std::printf("window minimised (unmapped):\n");
      const double away = core_percent(game, seconds);
      std::printf("  CPU %.2f %% of a core (target < 1 %%): %s\n", away, away < 1.0 ? "met" : "NOT MET");
      std::printf("  the engine %s away\n", game.engine().away() ? "was" : "was NOT");
      SDL_ShowWindow(game.frontend().window());
      game.interactive_turn();
      game.shutdown();
      status = away < 1.0 ? 0 : 1;
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return status;
}
