/*
 * Feeds queued script commands into the game's frame loop, at most one a turn, and tells the page
 * how the script stands. queue_script adds to the queue and turn takes from its front: a wait
 * stays there for as many frames as it needs, and another command takes the place of that turn's
 * frame. Once the game asks to quit, it is shut down and later turns do nothing.
 */
#include "app/web/browser_loop.h"

#include <emscripten.h>

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace bongaro::web {

std::string BrowserLoop::queue_script(const std::string& text) {
  std::string lines = text;
  std::replace(lines.begin(), lines.end(), ';', '\n');
  app::ScriptParse parsed = app::parse_script(lines);
  if (!parsed.error.empty()) {
    report("error", parsed.error);
    return parsed.error;
  }
  if (parsed.commands.empty()) return {};
  for (auto& c : parsed.commands) script_.push_back(std::move(c));
  report("running", {});
  return {};
}

void BrowserLoop::report(const std::string& state, const std::string& error) {
  if (!error.empty()) engine::log::error("script: {}", error);
  else engine::log::info("script: {}", state);
  // What a browser test reads back: Module.scriptState and Module.scriptError.
  // clang-format off
  EM_ASM({
    Module.scriptState = UTF8ToString($0);
    Module.scriptError = UTF8ToString($1);
  }, state.c_str(), error.c_str());
  // clang-format on
}

void BrowserLoop::turn(float dt) {
  if (finished_) return;
  dt = std::clamp(dt, 0.0f, kMaxFrame);
  bool ran_frame = false;
  bool failed = false;
  if (!script_.empty()) {
    app::ScriptCommand& c = script_.front();
    if (c.kind == app::ScriptCommand::Kind::wait) {
      // A wait passes in real frames, so the browser's answers and the drawing go on meanwhile.
      if (!waiting_) {
        waiting_ = true;
        wait_left_ = c.seconds;
      }
      // Cutting the last step short makes the game time add up to the wait: 0.25 s at 0.1 a frame
      // goes as 0.1, 0.1, 0.05.
      const float step = std::min(dt, wait_left_);
      app_.frame(step);
      ran_frame = true;
      wait_left_ -= step;
      if (wait_left_ <= 1e-6f) {
        waiting_ = false;
        script_.pop_front();
      }
    } else {
      // c refers to the queue's front, so the command is moved out before pop_front destroys it.
      app::ScriptCommand command = std::move(c);
      script_.pop_front();
      std::string error = app_.execute(command);
      ran_frame = true;
      if (!error.empty()) {
        script_.clear();
        waiting_ = false;
        report("error", error);
        failed = true;
      }
    }
    // Reached only when the queue held something at the start of the turn, so an idle loop does
    // not repeat "done".
    if (!failed && script_.empty() && !waiting_) report("done", {});
  }
  if (!ran_frame) app_.frame(dt);
  if (app_.quit_requested()) {
    app_.shutdown();
    finished_ = true;
    engine::log::info("web: the game has ended");
  }
}

}  // namespace bongaro::web
