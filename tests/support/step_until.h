#pragma once
// The frame loop of the tests whose answers come from another thread: frames until something
// holds, with a deadline of real time.
#include <chrono>
#include <thread>

#include "engine/core/engine.h"

namespace bongaro::testing {

// Frames of 1/60 s, `pause` of real time apart so that answers can arrive, until `done` holds;
// false when `deadline` of real time passes first.
template <class Done>
bool step_until(engine::Engine& engine, Done&& done, std::chrono::milliseconds deadline = std::chrono::seconds(10),
                std::chrono::microseconds pause = std::chrono::milliseconds(1)) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    engine.step(1.0f / 60.0f);
    std::this_thread::sleep_for(pause);
  }
  return true;
}

}  // namespace bongaro::testing
