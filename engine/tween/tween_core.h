#pragma once
// The timeline shared by every tween and sequence (internal to engine/tween; use Tween and Sequence).
//
// A tween's own timeline runs from 0 to delay + duration x loops. goto_time() seeks anywhere on it,
// forward or back: the manager moves top-level tweens forward by each frame's delta, a sequence seeks
// its children. Loops: restart jumps back to the start value at each new loop, yoyo plays every odd
// loop backwards, incremental (value tweens) adds the change once per finished loop.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/weak_ref.h"
#include "engine/tween/ease.h"

namespace engine {

class Object;

enum class LoopType { restart, yoyo, incremental };

namespace detail {

// Times closer than this count as equal: frame deltas summed in floating point should still land on
// the end of a tween after the frames that make up its duration.
inline constexpr double kTimeEpsilon = 1e-5;

using Callback = std::function<void()>;

class TweenCore {
 public:
  TweenCore() = default;
  TweenCore(const TweenCore&) = delete;
  TweenCore& operator=(const TweenCore&) = delete;
  virtual ~TweenCore() = default;

  // --- Settings (before start) ---
  float duration = 0;   // one loop, seconds
  float delay = 0;      // before the first loop; counted once
  int loops = 1;        // -1: forever
  LoopType loop_type = LoopType::restart;
  WeakRef<Object> target;
  bool has_target = false;        // bound to `target`: dies when it is destroyed
  const void* key = nullptr;      // what the tween animates (a transform, a fade group...), for kill_tweens_of
  std::vector<Callback> on_start, on_update, on_step_complete, on_complete, on_kill;

  // --- State ---
  bool started = false;     // past the delay at least once; start values captured
  bool completed = false;   // at the end of the last loop
  bool killed = false;
  bool paused = false;
  bool nested = false;      // owned by a sequence instead of the manager
  std::uint64_t born_frame = 0;

  void bind(Object* object, const void* animated);

  bool infinite() const { return loops < 0 && duration > 0; }
  int loop_count() const;
  double body_duration() const;  // duration x loops (infinity when forever)
  double full_duration() const { return delay + body_duration(); }
  double time() const { return time_; }
  int loop() const { return loop_; }
  // Finished loops (the running one not counted; all of them once complete).
  int completed_loops() const;
  bool target_lost() const { return has_target && !target; }

  // Seeks the timeline to `t` (clamped to it). Callbacks run only when `callbacks` is set, and the
  // start and loop callbacks only when time moves forward.
  void goto_time(double t, bool callbacks);
  void advance(double dt) { goto_time(time_ + dt, true); }
  // Ends the tween: optionally at its end (for a forever tween: the end of the running loop) with the
  // completion callbacks, then the kill callbacks. Values stay where they are otherwise.
  void kill(bool complete);

  // Value tweens swap their ends so they run from the given value to the current one.
  virtual void make_from() {}
  virtual void set_ease(Ease) {}
  virtual void set_ease(EaseFunction) {}
  virtual void set_relative(bool) {}

 protected:
  // Captures start values; called once, when the delay is over.
  virtual void startup() {}
  // Shows the tween at `to` (a position in [0, duration] of one loop, already turned round for a
  // backwards yoyo loop) coming from `from`. `include_from`: the loop begins at `from`, so things
  // placed exactly there are reached too.
  virtual void render(int loop, double from, double to, bool callbacks, bool include_from) = 0;
  // Drops what the tween holds (setters, callbacks) once it is dead.
  virtual void release() {}

 private:
  // A place on the timeline: a loop and the position in it.
  struct Place {
    int loop = 0;
    double local = 0;
  };
  Place place_of(double body) const;
  bool play_forward_to(Place target, bool callbacks);
  bool play_back_to(Place target);
  void move_to(double local, bool callbacks);
  bool fire(std::vector<Callback>& list);  // false when a callback killed the tween
  double physical(int loop, double local) const;
  void finish_kill();

  double time_ = 0;        // position on the full timeline
  int loop_ = 0;           // running loop
  double local_ = 0;       // position in the running loop, in play order
  bool fresh_loop_ = true;  // the running loop has not been rendered yet
  bool killing_ = false;    // inside kill(): a callback's kill() must not start another
};

}  // namespace detail
}  // namespace engine
