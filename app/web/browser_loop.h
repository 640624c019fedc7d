#pragma once
// The game's frame loop in a browser page: one turn per animation frame, never waiting (the
// browser paces the frames), with script commands taken in between for tests and demos.
#include <deque>
#include <string>

#include "app/bongaro/game_app.h"
#include "app/bongaro/script.h"

namespace bongaro::web {

class BrowserLoop {
 public:
  explicit BrowserLoop(app::GameApp& app) : app_(app) {}

  // Parses `text` (script lines; ";" also ends a line) and queues its commands after those
  // already waiting. Returns the parse error, empty when every line is good.
  std::string queue_script(const std::string& text);

  // One animation frame, `dt` seconds of real time after the last one.
  void turn(float dt);

  // A frame that moves no time on and leaves the script alone: the game takes in what happened
  // (a tab going hidden) when no animation frame is coming.
  void still_frame() {
    if (!finished_) app_.frame(0);
  }

  bool script_running() const { return !script_.empty(); }
  bool finished() const { return finished_; }

  // Longest frame time the game is handed: a tab that comes back after a pause does not jump.
  static constexpr float kMaxFrame = 0.1f;

 private:
  void report(const std::string& state, const std::string& error);

  app::GameApp& app_;
  std::deque<app::ScriptCommand> script_;
  bool waiting_ = false;
  float wait_left_ = 0;
  bool finished_ = false;
};

}  // namespace bongaro::web
