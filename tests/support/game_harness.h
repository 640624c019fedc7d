#pragma once
// Runs the real game in-process, headless, on a fresh data folder: step time, press buttons, tap
// pads, restart on the same data, and read the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/bongaro/game_app.h"
#include "app/bongaro/options.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "tests/support/temp_dir.h"

namespace bongaro::testing {

class GameHarness {
 public:
  // `utc` starts the simulated clock; the data folder is new and removed afterwards.
  explicit GameHarness(std::string utc = "2023-01-01T10:00:00Z") {
    options_.headless = true;
    options_.data_dir = dir_.path().string();
    options_.utc = app::parse_utc_instant(utc);
    options_.seed = 1;
    options_.no_backend = true;
    options_.splash_seconds = 0;
  }
  ~GameHarness() { app_.reset(); }

  app::Options& options() { return options_; }
  const std::filesystem::path& data_dir() const { return dir_.path(); }

  // Starts the game and runs frames until the start scene has handed over to the game scene
  // (`until_scene` empty: returns in the start scene). Callers assert the result, so that a start
  // that fails ends the test instead of running on against a game that is not there.
  [[nodiscard]] ::testing::AssertionResult start(const std::string& until_scene = "V2_Game") {
    app_ = std::make_unique<app::GameApp>();
    std::string error = app_->start(options_);
    if (!error.empty()) return ::testing::AssertionFailure() << "the game did not start: " << error;
    if (until_scene.empty()) return ::testing::AssertionSuccess();
    for (int i = 0; i < 600 && engine::scenes().active_scene_name() != until_scene; ++i) frame();
    if (engine::scenes().active_scene_name() != until_scene) {
      return ::testing::AssertionFailure() << "the game is in scene \"" << engine::scenes().active_scene_name()
                                           << "\" after 600 frames, not in \"" << until_scene << "\"";
    }
    return ::testing::AssertionSuccess();
  }
  // Quits cleanly (flushing) and starts again on the same data, `utc` later if given.
  [[nodiscard]] ::testing::AssertionResult restart(std::string utc = {}) {
    app_.reset();
    if (!utc.empty()) options_.utc = app::parse_utc_instant(utc);
    return start();
  }

  void run(float seconds) { app_->advance(seconds); }
  void frame() { app_->frame(app::GameApp::kHeadlessFrame); }
  // A script command, e.g. "press titleButton", "tap 3"; fails on an error.
  [[nodiscard]] ::testing::AssertionResult command(const std::string& line) {
    auto parsed = app::parse_script(line);
    if (!parsed.error.empty()) return ::testing::AssertionFailure() << "\"" << line << "\": " << parsed.error;
    for (const auto& c : parsed.commands) {
      std::string error = app_->execute(c);
      if (!error.empty()) return ::testing::AssertionFailure() << "\"" << line << "\": " << error;
    }
    return ::testing::AssertionSuccess();
  }
  [[nodiscard]] ::testing::AssertionResult press(const std::string& path) { return command("press " + path); }

  template <class T>
  T& component(const std::string& path) {
    engine::Object* o = engine::find(path);
    if (!o) throw std::runtime_error("no object " + path);
    T* c = o->get<T>();
    if (!c) throw std::runtime_error("no component on " + path);
    return *c;
  }

  app::GameApp& app() { return *app_; }
  engine::log::Capture log;

 private:
  TempDir dir_{"bongaro-game"};  // first made, last removed: the game writes into it
  app::Options options_;
  std::unique_ptr<app::GameApp> app_;
};

}  // namespace bongaro::testing
