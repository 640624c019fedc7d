#pragma once
// Game time as the frame loop advances it, and the UTC clock.
#include <chrono>
#include <cstdint>

namespace engine {

class Engine;

class Time {
 public:
  // Seconds of game time since the engine started; inside a fixed step, the time of that step.
  float time() const { return static_cast<float>(in_fixed_step_ ? fixed_time_ : frame_time_); }
  double time_as_double() const { return in_fixed_step_ ? fixed_time_ : frame_time_; }
  // Length of this frame (clamped to maximum_delta_time); inside a fixed step, fixed_delta_time.
  float delta_time() const { return in_fixed_step_ ? fixed_delta_ : delta_; }
  float fixed_delta_time() const { return fixed_delta_; }
  // Must be positive and finite; other values are refused with an error.
  void set_fixed_delta_time(float seconds);
  // A longer frame counts as this long, so a stall does not run a burst of fixed steps.
  float maximum_delta_time() const { return maximum_delta_; }
  void set_maximum_delta_time(float seconds);
  float fixed_time() const { return static_cast<float>(fixed_time_); }
  // 1 during the first frame, 0 before any.
  std::int64_t frame_count() const { return frame_count_; }
  std::int64_t fixed_step_count() const { return fixed_step_count_; }
  bool in_fixed_step() const { return in_fixed_step_; }

  // Game time of the frame (not of the fixed step being run).
  double frame_time() const { return frame_time_; }
  // Length of the frames run while the app was away, when game time stood still.
  double away_time() const { return away_time_; }

 private:
  friend class Engine;
  friend void reset_time();
  double frame_time_ = 0;
  double fixed_time_ = 0;
  double accumulator_ = 0;
  double away_time_ = 0;
  float delta_ = 0;
  float fixed_delta_ = 0.02f;
  float maximum_delta_ = 1.0f / 3.0f;
  std::int64_t frame_count_ = 0;
  std::int64_t fixed_step_count_ = 0;
  bool in_fixed_step_ = false;
};

Time& time();
// Back to the start state (time 0, default settings, system clock).
void reset_time();

// The current UTC instant: the system clock, or the simulated clock once set_simulated_utc is called.
std::chrono::system_clock::time_point utc_now();
// From now on utc_now() is `start`, advanced by the game time that passes and by the frames run while
// the app is away (headless runs and tests).
void set_simulated_utc(std::chrono::system_clock::time_point start);
void use_system_clock();
bool utc_is_simulated();

}  // namespace engine
