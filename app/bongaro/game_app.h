#pragma once
// The game application: sets up the engine and its services from the command line, then runs the
// frame loop in a window or headless, optionally driven by a script.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/bongaro/options.h"
#include "app/bongaro/script.h"

namespace engine {
class Engine;
class PreferenceStore;
namespace audio {
class Mixer;
}
namespace sdl {
class Frontend;
}
}  // namespace engine

namespace bongaro::app {

class GameApp {
 public:
  GameApp();
  ~GameApp();
  GameApp(const GameApp&) = delete;
  GameApp& operator=(const GameApp&) = delete;

  // Runs the whole program; returns the process exit status (0 fine, 1 failure, 2 bad input).
  int run(const Options& options);

  // Pieces of run(), public for tests that drive the game in-process.
  // Returns an error text, empty on success.
  std::string start(const Options& options);
  // One frame of `dt` seconds, with queued input delivered in the frame's input phase.
  void frame(float dt);
  // Frames of the headless length until `seconds` of game time have passed.
  void advance(float seconds);
  // One turn of the loop without a script: in a window, waits while the window is away, then runs
  // a frame of the real time since the last turn; headless, a frame of kHeadlessFrame.
  void interactive_turn();
  // Runs one script command; returns an error text ("line N: ...") or empty.
  std::string execute(const ScriptCommand& command);
  // Clean quit: hides the window, records the departure, gives the transfers in flight up to
  // kQuitTransferSeconds to finish, flushes the preference store, stops the rest.
  void shutdown();

  engine::Engine& engine() { return *engine_; }
  engine::sdl::Frontend& frontend() { return *frontend_; }
  bool quit_requested() const;

  static constexpr float kHeadlessFrame = 1.0f / 60.0f;
  // Longest sleep of a minimised window's loop: transfers in flight still move on ten times a second.
  static constexpr int kAwayWaitMilliseconds = 100;
  // How long a quit waits for the uploads in flight (the departure's among them).
  static constexpr double kQuitTransferSeconds = 3.0;

 private:
  int run_script(const std::vector<ScriptCommand>& commands);
  int run_interactive();
  void queue_input(std::function<void()> event);
  void settle_transfers();
  // Moves transfers under way on, without delivering their answers, until none is left or
  // `seconds` of real time have passed.
  void finish_transfers(double seconds);
  // The ad and consent script commands (game_app_ads.cpp).
  std::string execute_ad(const ScriptCommand& command);
  std::string execute_control(const ScriptCommand& command);
  std::string execute_pad(const ScriptCommand& command);

  Options options_;
  std::unique_ptr<engine::PreferenceStore> prefs_;
  std::unique_ptr<engine::Engine> engine_;
  std::unique_ptr<engine::audio::Mixer> mixer_;
  std::unique_ptr<engine::sdl::Frontend> frontend_;
  std::vector<std::function<void()>> input_queue_;
  bool shut_down_ = false;
  bool settle_gave_up_ = false;
  std::chrono::steady_clock::time_point last_turn_{};
};

}  // namespace bongaro::app
