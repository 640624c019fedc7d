#include "engine/tween/tween_core.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

#include "engine/core/log.h"
#include "engine/core/object.h"

namespace engine::detail {

void TweenCore::bind(Object* object, const void* animated) {
  target = WeakRef<Object>(object);
  has_target = object != nullptr;
  key = animated;
}

int TweenCore::loop_count() const {
  // A forever tween of zero length counts as one loop; it could otherwise never use up any time.
  if (loops < 0) return duration > 0 ? INT_MAX : 1;
  return std::max(1, loops);
}

double TweenCore::body_duration() const {
  if (infinite()) return std::numeric_limits<double>::infinity();
  return static_cast<double>(duration) * loop_count();
}

int TweenCore::completed_loops() const {
  if (!started) return 0;
  return completed ? loop_count() : loop_;
}

double TweenCore::physical(int loop, double local) const {
  // With a duration of 2, position 0.5 in loop 1 of a yoyo renders at 1.5.
  bool backwards = loop_type == LoopType::yoyo && (loop & 1);
  return backwards ? duration - local : local;
}

bool TweenCore::fire(std::vector<Callback>& list) {
  if (list.empty()) return !killed;
  // A callback may kill this tween (and so clear the list) or add callbacks: run a copy.
  std::vector<Callback> copy = list;
  for (Callback& f : copy) {
    if (!f) continue;
    try {
      f();
    } catch (const std::exception& e) {
      log::error("tween callback threw: {}", e.what());
    }
    if (killed) break;
  }
  return !killed;
}

void TweenCore::move_to(double local, bool callbacks) {
  double from = physical(loop_, local_);
  double to = physical(loop_, local);
  bool include = fresh_loop_;
  // Cleared before rendering, so only the first move within a loop includes its starting point.
  fresh_loop_ = false;
  local_ = local;
  render(loop_, from, to, callbacks, include);
}

void TweenCore::goto_time(double t, bool callbacks) {
  if (killed) return;
  if (target_lost()) {
    kill(false);
    return;
  }
  double full = full_duration();
  t = std::max(0.0, t);
  if (std::isfinite(full) && t > full - kTimeEpsilon) t = full;
  bool forward = t >= time_;
  time_ = t;

  if (!started) {
    if (t + kTimeEpsilon < delay) return;
    started = true;
    loop_ = 0;
    local_ = 0;
    fresh_loop_ = true;
    startup();
    if (callbacks && !fire(on_start)) return;
  }

  const double body = std::max(0.0, t - delay);
  const Place goal = place_of(body);
  const bool ahead = goal.loop > loop_ || (goal.loop == loop_ && goal.local >= local_);
  if (!(ahead ? play_forward_to(goal, callbacks) : play_back_to(goal))) return;
  if (killed) return;

  if (callbacks && !fire(on_update)) return;
  bool at_end = !infinite() && body >= body_duration() - kTimeEpsilon;
  if (at_end && !completed) {
    completed = true;
    if (callbacks && forward) {
      if (!fire(on_step_complete)) return;
      fire(on_complete);
    }
  } else if (!at_end) {
    completed = false;
  }
}

// Where a seek to `body` (the time past the delay) lands: loop L at position P (in play order).
TweenCore::Place TweenCore::place_of(double body) const {
  const int n = loop_count();
  const double d = duration;
  if (d <= 0) return {n - 1, 0};
  if (!infinite() && body >= d * n - kTimeEpsilon) return {n - 1, d};
  double index = std::floor((body + kTimeEpsilon) / d);
  const int loop = static_cast<int>(std::clamp(index, 0.0, static_cast<double>(n - 1)));
  return {loop, std::clamp(body - loop * d, 0.0, d)};
}

// Plays through every loop up to the target, with its callbacks when asked. False when the tween
// was killed or a callback stopped it on the way.
bool TweenCore::play_forward_to(Place goal, bool callbacks) {
  const double d = duration;
  const bool rewinds = loop_type != LoopType::yoyo;
  while (loop_ < goal.loop) {
    move_to(d, callbacks);
    if (killed) return false;
    if (callbacks && !fire(on_step_complete)) return false;
    ++loop_;
    local_ = 0;
    if (rewinds) {
      // Back to the start of the timeline (quietly) before playing the new loop.
      render(loop_, d, 0, false, false);
      if (killed) return false;
    }
    fresh_loop_ = rewinds;
  }
  move_to(goal.local, callbacks);
  return true;
}

// Goes back through the loops to the target, without callbacks. False when the tween was killed.
bool TweenCore::play_back_to(Place goal) {
  const double d = duration;
  const bool rewinds = loop_type != LoopType::yoyo;
  while (loop_ > goal.loop) {
    move_to(0, false);
    if (killed) return false;
    --loop_;
    local_ = d;
    if (rewinds) {
      render(loop_, 0, d, false, false);
      if (killed) return false;
    }
    fresh_loop_ = false;
  }
  move_to(goal.local, false);
  return true;
}

void TweenCore::kill(bool complete) {
  if (killed || killing_) return;
  killing_ = true;
  if (complete && !completed && !target_lost()) {
    if (infinite()) {
      // A forever tween ends at the end of the loop it is in.
      if (!started) goto_time(delay, true);
      if (!killed) {
        move_to(duration, true);
        if (!killed && fire(on_step_complete)) {
          completed = true;
          fire(on_complete);
        }
      }
    } else {
      goto_time(full_duration(), true);
    }
  }
  killing_ = false;
  if (killed) return;  // a completion callback killed it already
  finish_kill();
}

void TweenCore::finish_kill() {
  // Marked dead before any kill callback runs, so a kill() from inside one returns at once.
  killed = true;
  // Moved to a local list so that the callbacks outlive the clearing and release() below.
  std::vector<Callback> kill_callbacks = std::move(on_kill);
  on_kill.clear();
  on_start.clear();
  on_update.clear();
  on_step_complete.clear();
  on_complete.clear();
  release();
  for (Callback& f : kill_callbacks) {
    if (!f) continue;
    try {
      f();
    } catch (const std::exception& e) {
      log::error("tween callback threw: {}", e.what());
    }
  }
}

}  // namespace engine::detail
