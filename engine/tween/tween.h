#pragma once
// Tweens: values animated over game time, advanced once per frame by the tween manager.
//
//   engine::tween_scale(dialog, engine::Vec3{1, 1, 1}, 0.15f).set_ease(engine::Ease::out_bounce);
//   engine::Tween t = engine::tween_float(obj, get, set, 0.0f, 10.0f).on_complete([&] { stop(); });
//   if (t.is_playing()) t.kill();
//
// A Tween is a handle: copies name the same tween, a default one names none, and every query on a
// dead tween is harmless (is_active() is false). A tween bound to a target object dies, without its
// completion callbacks, when that object is destroyed. A tween made during a frame starts moving in
// the next frame's tween pass, with that frame's delta, wherever in the frame it was made. Tweens
// keep running while their target is switched off; code that wants them stopped kills them
// (kill_tweens(object)).
#include <functional>
#include <memory>

#include "engine/tween/animation_curve.h"
#include "engine/tween/ease.h"
#include "engine/tween/tween_core.h"

namespace engine {

class Object;

class Tween {
 public:
  Tween() = default;
  explicit Tween(std::shared_ptr<detail::TweenCore> core) : core_(std::move(core)) {}

  // Names a tween (alive or not).
  bool valid() const { return core_ != nullptr; }
  explicit operator bool() const { return valid(); }

  // Not killed and not finished (a tween is killed as soon as it completes).
  bool is_active() const { return core_ && !core_->killed; }
  // Active and not paused (also while waiting out its delay).
  bool is_playing() const { return is_active() && !core_->paused && !core_->completed; }
  bool is_complete() const { return core_ && core_->completed; }
  // The delay is over and the start values are taken.
  bool has_started() const { return core_ && core_->started; }

  // --- Settings (chainable; take effect before the tween starts) ---
  Tween& set_ease(Ease ease);
  Tween& set_ease(EaseFunction ease);
  Tween& set_ease(const AnimationCurve& curve);
  Tween& set_delay(float seconds);
  // count: total number of plays, -1 forever. A forever tween inside a sequence plays once.
  Tween& set_loops(int count, LoopType type = LoopType::restart);
  // The end value is an offset from the start value.
  Tween& set_relative(bool relative = true);
  // Runs from the given value to the current one instead; the given value is applied at once.
  Tween& from();
  // What kill_tweens_of(key) matches. The ready-made tweens set it to the thing they animate (the
  // transform, the fade group, ...); give one to a getter/setter tween to stop it the same way.
  Tween& set_key(const void* key);

  // --- Callbacks (each call adds one) ---
  Tween& on_start(std::function<void()> f);          // the delay is over
  Tween& on_update(std::function<void()> f);         // after every step that moved it
  Tween& on_step_complete(std::function<void()> f);  // at the end of every loop
  Tween& on_complete(std::function<void()> f);       // at the end of the last loop
  Tween& on_kill(std::function<void()> f);           // when it dies (also after completing)

  // --- Control ---
  // Kills it; with `complete` it first jumps to its end and runs the completion callbacks.
  void kill(bool complete = false);
  void complete() { kill(true); }
  void pause();
  void play();

  float duration(bool include_loops = true) const;  // forever: -1 with include_loops
  float delay() const { return core_ ? core_->delay : 0; }
  float elapsed() const;  // seconds on its timeline, delay included
  int loops() const { return core_ ? core_->loops : 0; }
  int completed_loops() const { return core_ ? core_->completed_loops() : 0; }
  Object* target() const;

  const std::shared_ptr<detail::TweenCore>& core() const { return core_; }
  bool operator==(const Tween& other) const { return core_ == other.core_; }

 protected:
  std::shared_ptr<detail::TweenCore> core_;
};

}  // namespace engine
