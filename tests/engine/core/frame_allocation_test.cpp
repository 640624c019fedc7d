// Counts heap allocations made while steady frames run.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "tests/support/counting_new.h"

namespace engine {
namespace {

// Overrides the three update callbacks, so each of those passes has real work to do.
class Busy : public ComponentOf<Busy> {
 public:
  int n = 0;
  void fixed_update() override { ++n; }
  void update() override { ++n; }
  void late_update() override { ++n; }
};

Routine waits_long(Object* self) {
  // The test covers only 105 steps of 0.05 s, about 5 s, so this wait never ends and the object
  // stays active.
  co_await wait_seconds(1000.0f);
  self->set_active(false);
}
Routine ticks() {
  while (true) co_await next_fixed_step();
}
// The flag stays zero throughout the test, so the condition is never met.
Routine polls(const int* flag) { co_await wait_until([flag] { return *flag != 0; }); }
Routine frames() {
  while (true) {
    co_await next_frame();
    co_await end_of_frame();
  }
}

TEST(FrameAllocations, ASteadyFrameAllocatesNothing) {
  Engine engine;
  int never = 0;
  engine.add_hook(Phase::draw, [] {});
  Object* root = Object::create("root");
  for (int i = 0; i < 50; ++i) {
    // Odd objects go under root and even ones become roots, so both kinds are measured.
    Object* o = Object::create("o" + std::to_string(i), i % 2 ? root : nullptr);
    o->add<Busy>();
    start_routine(o, waits_long(o));
    start_routine(o, ticks());
    start_routine(o, polls(&never));
    start_routine(o, frames());
  }
  for (int i = 0; i < 5; ++i) engine.step(0.05f);  // warm up: buffers reach their size
  bongaro::testing::allocation_count = 0;
  bongaro::testing::counting_allocations = true;
  for (int i = 0; i < 100; ++i) engine.step(0.05f);
  // Counting ends before the checks, so that allocations made by the test macros cannot be
  // counted.
  bongaro::testing::counting_allocations = false;
  EXPECT_EQ(bongaro::testing::allocation_count.load(), 0);
  // 50 objects with 4 routines each: none ended early and made the frames cheaper.
  EXPECT_EQ(running_routine_count(), 200u);
}

}  // namespace
}  // namespace engine
