/*
 * Checks when coroutine routines resume within a frame, and what ends them. PhaseMarks and the
 * engine hooks write one mark per phase into a shared journal, and the routines add their own
 * marks, so the order of entries shows the phase in which each wait resumed. Guard objects inside
 * the coroutine frames raise a counter when a frame is freed, which shows that a stopped routine
 * releases its whole chain of nested routines. The tests start a routine, drive time with
 * engine.step, then compare the journal, the counter, the handle and the number of running
 * routines.
 */
#include <gtest/gtest.h>

#include "case_name.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/core/time.h"
#include "recorder.h"

namespace engine {
namespace {

using testing::Journal;

// Counts coroutine frames freed: a Guard lives in the frame.
struct Guard {
  int* freed;
  ~Guard() { ++*freed; }
};

// Writes the phases of each frame: input hook "in", each fixed step "fix", update "upd", tweens "tw",
// draw "dr". Routines write their own marks in between.
class PhaseMarks : public ComponentOf<PhaseMarks> {
 public:
  explicit PhaseMarks(Journal* j) : j_(j) {}
  // Runs after the "upd" mark, so a flag it sets is already visible to conditions checked after
  // updates in the same frame.
  std::function<void()> on_update;
  void fixed_update() override { j_->push_back("fix"); }
  void update() override {
    j_->push_back("upd");
    if (on_update) on_update();
  }

 private:
  Journal* j_;
};

class Routines : public ::testing::Test {
 protected:
  void SetUp() override {
    owner = Object::create("owner");
    marks = &owner->add<PhaseMarks>(&j);
    engine.add_hook(Phase::input, [this] { j.push_back("in"); });
    engine.add_hook(Phase::tween, [this] { j.push_back("tw"); });
    engine.add_hook(Phase::draw, [this] { j.push_back("dr"); });
  }
  // Declared before engine and so destroyed after it: marks written while the engine shuts down
  // still have a live journal.
  Journal j;
  Engine engine;
  Object* owner = nullptr;
  PhaseMarks* marks = nullptr;
  int freed = 0;
};

// Writes "r0" in the starting call and "r" once the nested wait routine has ended. The function is
// taken by value, so it lives in the coroutine frame for as long as the wait needs it.
Routine mark_after(Journal* j, std::function<Routine()> wait_part) {
  j->push_back("r0");
  co_await wait_part();
  j->push_back("r");
}

// These four wrap one kind of wait each, so that the table can treat every wait as a nested
// Routine.
Routine await_one(WaitSeconds w) { co_await w; }
Routine await_frame() { co_await next_frame(); }
Routine await_fixed() { co_await next_fixed_step(); }
Routine await_end() { co_await end_of_frame(); }

struct WaitCase {
  const char* name;
  std::function<Routine(bool*)> wait;  // may read a flag the second frame's update sets
  // True makes the condition hold before the routine starts, which must lead to no suspension at
  // all.
  bool flag_start;
  Journal expected;
};

// Two frames of 0.05 s with fixed steps of 0.02 s: 2 fixed steps, then 3.
const WaitCase kWaitCases[] = {
    {"seconds", [](bool*) { return await_one(wait_seconds(0.1f)); }, false,
     {"r0", "in", "fix", "fix", "upd", "tw", "dr", "in", "fix", "fix", "fix", "upd", "r", "tw", "dr"}},
    {"next frame", [](bool*) { return await_frame(); }, false,
     {"r0", "in", "fix", "fix", "upd", "r", "tw", "dr", "in", "fix", "fix", "fix", "upd", "tw", "dr"}},
    {"next fixed step", [](bool*) { return await_fixed(); }, false,
     {"r0", "in", "fix", "r", "fix", "upd", "tw", "dr", "in", "fix", "fix", "fix", "upd", "tw", "dr"}},
    {"end of frame", [](bool*) { return await_end(); }, false,
     {"r0", "in", "fix", "fix", "upd", "tw", "dr", "r", "in", "fix", "fix", "fix", "upd", "tw", "dr"}},
    {"until",
     [](bool* flag) -> Routine {
       // The coroutine lambda takes the flag as a parameter and captures nothing. Parameters are
       // copied into the coroutine frame, while captures would stay in the lambda object, which is
       // gone by the end of this statement, long before the routine resumes.
       return [](bool* f) -> Routine { co_await wait_until([f] { return *f; }); }(flag);
     },
     false, {"r0", "in", "fix", "fix", "upd", "tw", "dr", "in", "fix", "fix", "fix", "upd", "r", "tw", "dr"}},
    {"while",
     [](bool* flag) -> Routine {
       // The condition is negated, so this wait ends at the same moment as the "until" case and
       // expects the same journal.
       return [](bool* f) -> Routine { co_await wait_while([f] { return !*f; }); }(flag);
     },
     false, {"r0", "in", "fix", "fix", "upd", "tw", "dr", "in", "fix", "fix", "fix", "upd", "r", "tw", "dr"}},
    {"until already met: no suspension",
     [](bool* flag) -> Routine {
       // With the flag already true, "r" follows "r0" directly, before the first "in".
       return [](bool* f) -> Routine { co_await wait_until([f] { return *f; }); }(flag);
     },
     true, {"r0", "r", "in", "fix", "fix", "upd", "tw", "dr", "in", "fix", "fix", "fix", "upd", "tw", "dr"}},
};

class RoutineWaits : public Routines, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(RoutineWaits, ResumeInTheirPhase) {
  bool flag = GetParam().flag_start;
  // The flag turns true during the second frame's update, so condition waits have to resume right
  // after the second "upd" and not a frame later.
  marks->on_update = [&] {
    if (time().frame_count() == 2) flag = true;
  };
  // The wait itself is created only when mark_after reaches its co_await, after "r0" is written.
  start_routine(owner, mark_after(&j, [&] { return GetParam().wait(&flag); }));
  engine.step(0.05f);
  engine.step(0.05f);
  EXPECT_EQ(j, GetParam().expected);
  EXPECT_EQ(running_routine_count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RoutineWaits, ::testing::ValuesIn(kWaitCases), testing::CaseName());

// Never ends by itself: it writes "first", then "step0", "step1" and so on, one per frame. The
// counter can therefore rise only when something else ends the routine.
Routine count_steps(Journal* j, int* freed) {
  Guard g{freed};
  j->push_back("first");
  for (int i = 0;; ++i) {
    co_await next_frame();
    j->push_back("step" + std::to_string(i));
  }
}

// There is no engine.step here: "first" is already in the journal when start_routine returns, and
// the routine is left waiting for the next frame.
TEST_F(Routines, FirstStepRunsInsideTheStartingCall) {
  RoutineHandle h = start_routine(owner, count_steps(&j, &freed));
  EXPECT_EQ(j, Journal{"first"});
  EXPECT_TRUE(h.running());
  EXPECT_EQ(running_routine_count(), 1u);
}

TEST_F(Routines, WaitStartedInsideAFixedStepResumesOnTheNextOne) {
  std::vector<std::int64_t> resumed_at;
  bool started = false;
  struct Starter : ComponentOf<Starter> {
    std::function<void(Starter&)> fn;
    void fixed_update() override { fn(*this); }
  };
  owner->add<Starter>().fn = [&](Starter& self) {
    // Only the first fixed step starts the routine; later ones must not add more entries to the
    // list.
    if (started) return;
    started = true;
    self.start_routine([](std::vector<std::int64_t>* out) -> Routine {
      co_await next_fixed_step();
      out->push_back(time().fixed_step_count());
      co_await next_fixed_step();
      out->push_back(time().fixed_step_count());
    }(&resumed_at));
  };
  engine.step(0.05f);
  engine.step(0.05f);
  // Started in step 1, the routine must not resume in that same step. Its waits end in step 2, the
  // last of the first frame, and step 3, the first of the second frame.
  EXPECT_EQ(resumed_at, (std::vector<std::int64_t>{2, 3}));
}

// Yields true only when asked. A routine that ends without yielding hands false to whoever awaits
// it.
Routine inner(Journal* j, int* freed, bool give) {
  Guard g{freed};
  co_await next_fixed_step();
  j->push_back("inner");
  if (give) co_yield true;
}

Routine middle(Journal* j, int* freed) {
  Guard g{freed};
  // The first inner gives true and the second false, so the mark reads "middle tf" and the value
  // yielded is true && !false, which is true.
  bool a = co_await inner(j, freed, true);
  bool b = co_await inner(j, freed, false);
  j->push_back(std::string("middle ") + (a ? "t" : "f") + (b ? "t" : "f"));
  co_yield a && !b;
}

Routine outer(Journal* j, int* freed) {
  bool r = co_await middle(j, freed);
  // A default-made Routine has no coroutine behind it; awaiting it goes on at once with false, so
  // the last mark is "outer tf".
  Routine empty;
  bool e = co_await empty;
  j->push_back(std::string("outer ") + (r ? "t" : "f") + (e ? "t" : "f"));
}

TEST_F(Routines, NestedRoutinesRunToTheirEndAndHandBackResults) {
  start_routine(owner, outer(&j, &freed));
  // One frame of 0.05 s holds two fixed steps, just enough for the two inner routines to finish
  // one after the other.
  engine.step(0.05f);
  Journal routine_marks;
  for (auto& s : j)
    if (s.starts_with("inner") || s.starts_with("middle") || s.starts_with("outer")) routine_marks.push_back(s);
  EXPECT_EQ(routine_marks, (Journal{"inner", "inner", "middle tf", "outer tf"}));
  // Two inner frames and one middle frame; outer has no Guard.
  EXPECT_EQ(freed, 3);
  EXPECT_EQ(running_routine_count(), 0u);
}

Routine waits_nested_forever(int* freed) {
  Guard g{freed};
  co_await [](int* f) -> Routine {
    Guard inner_guard{f};
    // The condition never holds, so only stopping the routine from outside can free the two
    // frames.
    co_await wait_until([] { return false; });
  }(freed);
}

TEST_F(Routines, DieWithTheirObjectOnDeactivationWithTheWholeNestedChain) {
  RoutineHandle h = start_routine(owner, waits_nested_forever(&freed));
  engine.step(0.05f);
  EXPECT_TRUE(h.running());
  owner->set_active(false);
  EXPECT_EQ(freed, 2);  // both frames freed at once
  EXPECT_FALSE(h.running());
  // Switching the object on again must not bring the routine back.
  owner->set_active(true);
  engine.step(0.05f);
  EXPECT_EQ(running_routine_count(), 0u);
}

// The child is not switched off itself. Losing its active state through the parent is enough to
// end its routines.
TEST_F(Routines, DieWithAnAncestorsDeactivation) {
  Object* child = Object::create("child", owner);
  RoutineHandle h = start_routine(child, count_steps(&j, &freed));
  owner->set_active(false);
  EXPECT_FALSE(h.running());
  EXPECT_EQ(freed, 1);
}

TEST_F(Routines, DieWithTheirObjectOnDestroyAtTheEndOfTheFrame) {
  RoutineHandle h = start_routine(owner, count_steps(&j, &freed));
  // Destruction is deferred: the routine gets one more resume in the coming frame, which writes
  // "step0", and is freed when that frame ends, so "step1" never appears.
  destroy(owner);
  EXPECT_TRUE(h.running());  // the object lives until the end of the frame
  engine.step(0.05f);
  EXPECT_FALSE(h.running());
  EXPECT_EQ(freed, 1);
  EXPECT_NE(std::find(j.begin(), j.end(), "step0"), j.end());  // it still ran in its last frame
  engine.step(0.05f);
  EXPECT_EQ(std::find(j.begin(), j.end(), "step1"), j.end());
}

TEST_F(Routines, DieWithTheComponentThatStartedThem) {
  auto& c = owner->add<testing::Recorder>(&j, "c");
  // A routine started through the component belongs to it, while one started with the free
  // function on the object does not and outlives the component.
  RoutineHandle h = c.start_routine(count_steps(&j, &freed));
  RoutineHandle other = start_routine(owner, count_steps(&j, &freed));
  destroy(&c);
  engine.step(0.05f);
  EXPECT_FALSE(h.running());
  EXPECT_TRUE(other.running());
  EXPECT_EQ(freed, 1);
}

TEST_F(Routines, StopByHandleAndStaleHandlesAreHarmless) {
  RoutineHandle a = start_routine(owner, count_steps(&j, &freed));
  stop_routine(a);
  EXPECT_EQ(freed, 1);
  EXPECT_FALSE(a.running());
  stop_routine(a);  // again: nothing
  stop_routine(RoutineHandle{});
  // The freed slot is reused; the old handle must not reach the new routine.
  RoutineHandle b = start_routine(owner, count_steps(&j, &freed));
  // Both handles name the same slot, so the index alone cannot tell them apart; the stale one has
  // to be recognised by something else it carries.
  EXPECT_EQ(b.index, a.index);
  stop_routine(a);
  EXPECT_TRUE(b.running());
  // A routine that finished on its own.
  RoutineHandle done = start_routine(owner, [](int* f) -> Routine {
    Guard g{f};
    co_return;
  }(&freed));
  // The body reaches co_return in its first step, so the routine is over before start_routine
  // hands out the handle.
  EXPECT_FALSE(done.running());
  stop_routine(done);
  EXPECT_TRUE(b.running());
}

TEST_F(Routines, StopAllStopsOnlyTheComponentsOwn) {
  auto& c = owner->add<testing::Recorder>(&j, "c");
  c.start_routine(count_steps(&j, &freed));
  c.start_routine(count_steps(&j, &freed));
  RoutineHandle other = start_routine(owner, count_steps(&j, &freed));
  c.stop_all_routines();
  // Two frames belong to the component; the third routine, started on the object, keeps running.
  EXPECT_EQ(freed, 2);
  EXPECT_TRUE(other.running());
}

TEST_F(Routines, SwitchingOffItsOwnObjectEndsTheRoutineAtItsNextWait) {
  RoutineHandle h = start_routine(owner, [](Object* o, Journal* jj, int* f) -> Routine {
    Guard g{f};
    // This runs inside the routine's first step. The frame of a coroutine that is executing cannot
    // be destroyed, so the routine goes on to its co_await and is freed there, still within
    // start_routine.
    o->set_active(false);
    jj->push_back("after switch-off");  // still runs: stopping takes effect at the wait
    co_await next_frame();
    jj->push_back("resumed");
  }(owner, &j, &freed));
  EXPECT_FALSE(h.running());
  EXPECT_EQ(freed, 1);
  owner->set_active(true);
  engine.step(0.05f);
  EXPECT_EQ(std::count(j.begin(), j.end(), "resumed"), 0);
  EXPECT_NE(std::find(j.begin(), j.end(), "after switch-off"), j.end());
}

TEST_F(Routines, StartingOnAnInactiveObjectIsRefused) {
  log::Capture capture;
  owner->set_active(false);
  // Calling count_steps only creates a suspended frame. Its body has not begun, so no Guard exists
  // yet and the counter cannot show that the frame was freed.
  RoutineHandle h = start_routine(owner, count_steps(&j, &freed));
  EXPECT_TRUE(h.empty());
  EXPECT_TRUE(j.empty());  // not even its first step (the leak checker sees the frame freed)
  EXPECT_EQ(running_routine_count(), 0u);
  EXPECT_TRUE(capture.contains("routine not started"));
}

TEST_F(Routines, AThrowingRoutineEndsWholeAndIsLogged) {
  log::Capture capture;
  RoutineHandle h = start_routine(owner, [](Journal* jj, int* f) -> Routine {
    Guard g{f};
    co_await [](int* ff) -> Routine {
      Guard inner_guard{ff};
      co_await next_frame();
      // The exception leaves the nested routine and ends the awaiting one too, so its next mark is
      // never written. It stops there: engine.step returns normally, and the message goes to the
      // log.
      throw std::runtime_error("lost connection");
    }(f);
    jj->push_back("outer went on");
  }(&j, &freed));
  engine.step(0.05f);
  EXPECT_FALSE(h.running());
  EXPECT_EQ(freed, 2);
  EXPECT_EQ(std::count(j.begin(), j.end(), "outer went on"), 0);
  EXPECT_TRUE(capture.contains("lost connection"));
}

TEST_F(Routines, ConditionThatStopsItsOwnRoutineIsSafe) {
  RoutineHandle h;
  h = start_routine(owner, [](RoutineHandle* self, int* f) -> Routine {
    Guard g{f};
    co_await wait_until([self] {
      stop_routine(*self);
      return true;
    });
  }(&h, &freed));
  engine.step(0.05f);
  EXPECT_FALSE(h.running());
  EXPECT_EQ(freed, 1);
}

TEST_F(Routines, StoppingAndStartingRoutinesInTheMiddleOfAPassIsSafe) {
  std::vector<RoutineHandle> handles;
  // Resumed first in the pass: stops the 20 routines still waiting in it and starts new ones.
  start_routine(owner, [](std::vector<RoutineHandle>* hs, Object* o, Journal* jj, int* f) -> Routine {
    co_await next_frame();
    for (auto& h : *hs) stop_routine(h);
    // Each new routine writes "first" at once and then waits for the next frame. It must not be
    // picked up by the pass in progress, so "step0" appears only after the second engine.step.
    for (int i = 0; i < 5; ++i) start_routine(o, count_steps(jj, f));
  }(&handles, owner, &j, &freed));
  for (int i = 0; i < 20; ++i) handles.push_back(start_routine(owner, count_steps(&j, &freed)));
  engine.step(0.05f);
  EXPECT_EQ(std::count(j.begin(), j.end(), "step0"), 0);  // the stopped ones never resumed
  engine.step(0.05f);
  EXPECT_EQ(running_routine_count(), 5u);
  EXPECT_EQ(std::count(j.begin(), j.end(), "step0"), 5);
  owner->set_active(false);
  EXPECT_EQ(running_routine_count(), 0u);
  // 20 routines stopped by the first one and 5 ended by the deactivation; the first one carries no
  // Guard.
  EXPECT_EQ(freed, 25);
}

}  // namespace
}  // namespace engine
