#pragma once
// Internal: the table of started routines and the lists of what each one waits for.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/routine.h"

namespace engine::detail {

enum class WaitKind : std::uint8_t { none, seconds, frame, condition, fixed_step, end_of_frame };

struct RoutineState {
  std::uint32_t index = 0;
  std::uint32_t generation = 1;
  bool in_use = false;
  bool running = false;         // inside resume(): its frame must not be destroyed now
  bool stop_requested = false;  // ends at its next suspension
  Object* owner = nullptr;
  Component* starter = nullptr;
  Routine::Handle root;
  Routine::Handle leaf;  // innermost nested frame, the one to resume
  WaitKind wait = WaitKind::none;
  std::int64_t wait_mark = 0;  // frame or fixed step count when the wait began
  double wake_time = 0;
  const WaitCondition* condition = nullptr;  // lives in the suspended frame
};

class Scheduler {
 public:
  RoutineHandle start(Object* owner, Routine routine, Component* starter);
  void stop(RoutineHandle handle);
  bool running(RoutineHandle handle) const { return lookup(handle) != nullptr; }
  std::size_t count() const { return live_; }
  // Stops every routine running on `owner` (deactivation, destruction).
  void stop_owned_by(Object* owner);
  // Stops every routine started by `starter` (its destruction, stop_all_routines).
  void stop_started_by(Component* starter);
  void stop_all();

  void wait(Routine::Handle h, WaitKind kind, float seconds, const WaitCondition* condition);

  void resume_frame_waits();
  void resume_fixed_step_waits();
  void resume_end_of_frame_waits();

 private:
  struct WaitEntry {
    std::uint32_t index;
    std::uint32_t generation;
  };
  RoutineState* lookup(RoutineHandle handle) const;
  void resume(RoutineState& state);
  void finish(RoutineState& state);
  template <class Ready>
  void run_pass(std::vector<WaitEntry>& list, Ready&& ready);

  std::vector<std::unique_ptr<RoutineState>> slots_;
  std::vector<std::uint32_t> free_;
  std::vector<WaitEntry> frame_waits_, fixed_waits_, end_waits_;
  std::vector<WaitEntry> pass_;  // the list being run, swapped out so new waits land in the live one
  std::size_t live_ = 0;
};

Scheduler& scheduler();

}  // namespace engine::detail
