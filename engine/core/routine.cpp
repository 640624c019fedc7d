/*
 * Runs coroutines as routines held in reusable slots. start() moves a frame into a slot and runs
 * its first step; each engine wait then calls wait(), which records the innermost frame and queues
 * an entry in one of three lists. The resume_* passes go through those lists and hand ready
 * routines to resume(), which calls finish() once the root frame is done or a stop was requested.
 * Slots, lists and the pass buffer are shared without locks, so everything must run on one thread.
 */
#include "engine/core/routine.h"

#include <algorithm>
#include <exception>

#include "engine/core/lifecycle.h"
#include "engine/core/log.h"
#include "engine/core/routine_scheduler.h"
#include "engine/core/time.h"

namespace engine {

namespace detail {

Scheduler& scheduler() {
  static Scheduler* instance = new Scheduler();  // never destroyed: frames may outlive static teardown
  return *instance;
}

// finish() bumps the generation, so a handle {3, 5} stops matching once slot 3 moves on to
// generation 6, even when another routine occupies it.
RoutineState* Scheduler::lookup(RoutineHandle handle) const {
  if (handle.generation == 0 || handle.index >= slots_.size()) return nullptr;
  RoutineState* s = slots_[handle.index].get();
  return s->in_use && s->generation == handle.generation ? s : nullptr;
}

RoutineHandle Scheduler::start(Object* owner, Routine routine, Component* starter) {
  // From here the frame belongs to this function: it must be destroyed or stored in a slot on
  // every path.
  Routine::Handle frame = routine.release();
  if (!frame) return {};
  if (!owner || !owner->active_in_hierarchy()) {
    log::warn("routine not started: its object \"{}\" is not active", owner ? owner->name() : std::string("(none)"));
    frame.destroy();
    return {};
  }
  std::uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = static_cast<std::uint32_t>(slots_.size());
    slots_.push_back(std::make_unique<RoutineState>());
    slots_.back()->index = index;
  }
  // Slots are held by pointer, so this reference survives slots_ growing when the first step
  // starts more routines.
  RoutineState& s = *slots_[index];
  s.in_use = true;
  s.running = false;
  s.stop_requested = false;
  s.owner = owner;
  s.starter = starter;
  s.root = s.leaf = frame;
  s.wait = WaitKind::none;
  s.condition = nullptr;
  frame.promise().state = &s;
  ++live_;
  // Taken before the first step, because a routine that ends in that step bumps the generation.
  // The caller then gets a handle that is already stale. The owner's list must also hold it by
  // then, so that deactivating the owner during the step stops the routine.
  RoutineHandle handle{index, s.generation};
  Lifecycle::routines(owner).push_back(handle);
  if (starter) Lifecycle::note_routine_started(starter);
  resume(s);  // the first step runs inside the starting call
  return handle;
}

void Scheduler::resume(RoutineState& s) {
  // Cleared so that wait() has to set it again. If it is still none after the step, no engine wait
  // was registered and nothing will wake the routine, which keeps its slot until stopped.
  s.wait = WaitKind::none;
  s.condition = nullptr;
  s.running = true;
  s.leaf.resume();
  s.running = false;
  // Nothing may read s after finish(): the slot is free and may already hold a new routine.
  if (s.root.done() || s.stop_requested) {
    finish(s);
  } else if (s.wait == WaitKind::none) {
    log::warn("routine on \"{}\" suspended on something that is not an engine wait; it will not resume",
              s.owner ? s.owner->name() : std::string());
  }
}

void Scheduler::finish(RoutineState& s) {
  if (!s.in_use) return;
  Routine::Handle frame = s.root;
  RoutineHandle handle{s.index, s.generation};
  if (s.owner) {
    auto& list = Lifecycle::routines(s.owner);
    auto it = std::find(list.begin(), list.end(), handle);
    if (it != list.end()) {
      *it = list.back();
      list.pop_back();
    }
  }
  s.in_use = false;
  s.running = false;
  s.stop_requested = false;
  s.owner = nullptr;
  s.starter = nullptr;
  s.root = s.leaf = {};
  s.wait = WaitKind::none;
  s.condition = nullptr;
  // Zero is reserved for empty handles, so a wrapped counter skips it.
  if (++s.generation == 0) s.generation = 1;
  free_.push_back(s.index);
  --live_;
  // Last: the frame's locals may run code that starts or stops routines.
  if (frame) frame.destroy();
}

void Scheduler::stop(RoutineHandle handle) {
  RoutineState* s = lookup(handle);
  if (!s) return;
  // A suspended frame can be destroyed at once; one that is executing cannot, so it is only
  // flagged and resume() finishes it.
  if (!s->running) {
    finish(*s);
    return;
  }
  // Stopping itself (or an outer routine that started this one): end at the next suspension.
  s->stop_requested = true;
  if (s->owner) {
    auto& list = Lifecycle::routines(s->owner);
    auto it = std::find(list.begin(), list.end(), handle);
    if (it != list.end()) {
      *it = list.back();
      list.pop_back();
    }
  }
}

void Scheduler::stop_owned_by(Object* owner) {
  auto& list = Lifecycle::routines(owner);
  while (!list.empty()) {
    RoutineHandle h = list.back();
    // Popped before stopping, so the loop also ends for stale handles and for a running routine
    // that is merely flagged.
    list.pop_back();
    stop(h);
  }
}

void Scheduler::stop_started_by(Component* starter) {
  // The size is read again each round because destroying a frame may start routines and add slots.
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    RoutineState& s = *slots_[i];
    if (s.in_use && s.starter == starter) stop({s.index, s.generation});
  }
}

void Scheduler::stop_all() {
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    RoutineState& s = *slots_[i];
    if (s.in_use) stop({s.index, s.generation});
  }
  frame_waits_.clear();
  fixed_waits_.clear();
  end_waits_.clear();
}

void Scheduler::wait(Routine::Handle h, WaitKind kind, float seconds, const WaitCondition* condition) {
  RoutineState* s = h.promise().state;
  if (!s) {
    log::error("a routine waited without being started; it will not resume");
    return;
  }
  // With nested routines h is the innermost frame, and resuming must continue there rather than at
  // the root.
  s->leaf = h;
  if (s->stop_requested) return;  // resume() ends it as soon as control comes back
  const Time& t = engine::time();
  s->wait = kind;
  WaitEntry entry{s->index, s->generation};
  switch (kind) {
    case WaitKind::seconds:
      s->wait_mark = t.frame_count();
      // A 0.5 s wait begun in frame 100 at time 2.0 wakes at 2.5. Even a zero wait needs a later
      // frame, because wait_mark is compared as well.
      s->wake_time = t.frame_time() + (seconds > 0 ? seconds : 0.0);  // NaN and negatives count as 0
      frame_waits_.push_back(entry);
      break;
    case WaitKind::frame:
      s->wait_mark = t.frame_count();
      frame_waits_.push_back(entry);
      break;
    case WaitKind::condition:
      // Points at the awaited object, which stays alive in the suspended coroutine's frame.
      s->condition = condition;
      frame_waits_.push_back(entry);
      break;
    case WaitKind::fixed_step:
      s->wait_mark = t.fixed_step_count();
      fixed_waits_.push_back(entry);
      break;
    case WaitKind::end_of_frame:
      end_waits_.push_back(entry);
      break;
    case WaitKind::none:
      break;
  }
}

template <class Ready>
void Scheduler::run_pass(std::vector<WaitEntry>& list, Ready&& ready) {
  // pass_ is a shared member, so a pass must not be started from inside another one.
  pass_.swap(list);  // waits registered during the pass go to `list`, for the next pass
  list.clear();
  for (std::size_t i = 0; i < pass_.size(); ++i) {
    const WaitEntry e = pass_[i];
    RoutineState& s = *slots_[e.index];
    // stop() leaves entries in the lists; the generation test discards them here.
    if (!s.in_use || s.generation != e.generation || s.wait == WaitKind::none) continue;
    const WaitKind kind = s.wait;
    bool go = ready(s);
    // A condition may have stopped or restarted anything, this routine included.
    if (!s.in_use || s.generation != e.generation || s.wait != kind) continue;
    if (go) {
      resume(s);
    } else {
      list.push_back(e);
    }
  }
  pass_.clear();
}

void Scheduler::resume_frame_waits() {
  const Time& t = engine::time();
  const std::int64_t frame = t.frame_count();
  const double now = t.frame_time();
  run_pass(frame_waits_, [&](RoutineState& s) {
    switch (s.wait) {
      case WaitKind::seconds:
        // The tolerance lets a frame at 2.4999995 satisfy a wake time of 2.5 instead of slipping
        // to the next frame.
        return frame > s.wait_mark && now + 1e-6 >= s.wake_time;
      case WaitKind::frame:
        return frame > s.wait_mark;
      case WaitKind::condition: {
        // After a throw this value has no effect: stop() has freed the slot, so run_pass() drops
        // the entry before looking at it.
        bool met = true;
        try {
          met = s.condition->met();
        } catch (const std::exception& e) {
          log::error("routine condition on \"{}\" threw: {}", s.owner ? s.owner->name() : std::string(), e.what());
          stop({s.index, s.generation});
        } catch (...) {
          log::error("routine condition on \"{}\" threw", s.owner ? s.owner->name() : std::string());
          stop({s.index, s.generation});
        }
        return met;
      }
      default:
        return false;
    }
  });
}

void Scheduler::resume_fixed_step_waits() {
  const std::int64_t step = engine::time().fixed_step_count();
  run_pass(fixed_waits_, [&](RoutineState& s) { return step > s.wait_mark; });
}

void Scheduler::resume_end_of_frame_waits() {
  run_pass(end_waits_, [](RoutineState&) { return true; });
}

}  // namespace detail

std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle h) noexcept {
  promise_type& p = h.promise();
  // A finished nested routine jumps straight into the one awaiting it. A root has no continuation,
  // so control returns to resume(), as it does after a stop request, which keeps the outer routine
  // from running on.
  if (p.continuation && !(p.state && p.state->stop_requested)) return p.continuation;
  return std::noop_coroutine();
}

std::coroutine_handle<> Routine::NestedAwaiter::await_suspend(Handle parent) noexcept {
  detail::RoutineState* state = parent.promise().state;
  // Sharing the state makes waits in the child suspend the whole chain under one handle.
  child.promise().state = state;
  child.promise().continuation = parent;
  if (state) {
    state->leaf = child;
    if (state->stop_requested) return std::noop_coroutine();
  }
  return child;
}

// The exception is logged and not passed on, so an awaiting routine cannot catch it. The stop flag
// then makes FinalAwaiter return to resume(), which frees the chain from its root.
void Routine::promise_type::unhandled_exception() noexcept {
  const std::string where = state && state->owner ? state->owner->name() : std::string();
  try {
    throw;
  } catch (const std::exception& e) {
    log::error("routine on \"{}\" threw: {}", where, e.what());
  } catch (...) {
    log::error("routine on \"{}\" threw", where);
  }
  result = false;
  if (state) state->stop_requested = true;  // the whole chain ends, not just this frame
}

bool RoutineHandle::running() const { return detail::scheduler().running(*this); }

RoutineHandle start_routine(Object* owner, Routine routine, Component* starter) {
  return detail::scheduler().start(owner, std::move(routine), starter);
}
void stop_routine(RoutineHandle handle) { detail::scheduler().stop(handle); }
bool routine_running(RoutineHandle handle) { return detail::scheduler().running(handle); }
std::size_t running_routine_count() { return detail::scheduler().count(); }

// Like the other waits, returns void, so the coroutine stays suspended and control goes back to
// resume().
void WaitSeconds::await_suspend(Routine::Handle h) const noexcept {
  detail::scheduler().wait(h, detail::WaitKind::seconds, seconds, nullptr);
}
void NextFrame::await_suspend(Routine::Handle h) const noexcept {
  detail::scheduler().wait(h, detail::WaitKind::frame, 0, nullptr);
}
void NextFixedStep::await_suspend(Routine::Handle h) const noexcept {
  detail::scheduler().wait(h, detail::WaitKind::fixed_step, 0, nullptr);
}
void EndOfFrame::await_suspend(Routine::Handle h) const noexcept {
  detail::scheduler().wait(h, detail::WaitKind::end_of_frame, 0, nullptr);
}
void WaitCondition::await_suspend(Routine::Handle h) const noexcept {
  detail::scheduler().wait(h, detail::WaitKind::condition, 0, this);
}

}  // namespace engine
