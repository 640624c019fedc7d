#pragma once
// The tween manager: owns the running top-level tweens and sequences and advances them once per
// frame, from the engine's "tween" phase (after the per-frame calls and routines, before the late
// per-frame calls) with the frame's game-time delta.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/tween/tween.h"

namespace engine {

class Engine;
class Object;

class TweenManager {
 public:
  TweenManager();

  // Takes a new tween. It starts moving in the first update of a later frame than this one.
  Tween add(std::shared_ptr<detail::TweenCore> core);

  // Advances every tween made before this frame by `dt` seconds, in the order they were made.
  // Tweens made by callbacks during the pass wait for the next frame.
  void update(float dt);

  // Kills the top-level tweens bound to `target` (or animating `key`); returns how many.
  int kill(const Object* target, bool complete = false);
  int kill_key(const void* key, bool complete = false);
  void kill_all(bool complete = false);
  // Drops every tween at once, without callbacks (a fresh engine starts with none).
  void clear();

  // Live top-level tweens (those in a sequence count as part of it).
  std::size_t active_count() const;
  bool is_tweening(const Object* target) const;
  std::vector<Tween> tweens_of(const Object* target) const;

  // The frame number the manager stamps new tweens with and compares in update(); the engine's frame
  // counter unless replaced (tests that drive update() by hand may supply their own).
  void set_frame_source(std::function<std::uint64_t()> source);
  std::uint64_t current_frame() const { return frame_source_(); }

 private:
  void prune();
  std::vector<std::shared_ptr<detail::TweenCore>> tweens_;
  std::function<std::uint64_t()> frame_source_;
  bool updating_ = false;
};

// The running manager.
TweenManager& tween_manager();

// Empties the manager and registers its update as `engine`'s tween hook. Call once per Engine, after
// constructing it (a new Engine starts without hooks); calling again for the same engine replaces
// the earlier hook.
void install_tweens(Engine& engine);

// Shorthands for the running manager.
inline int kill_tweens(const Object* target, bool complete = false) { return tween_manager().kill(target, complete); }
inline int kill_tweens_of(const void* animated, bool complete = false) { return tween_manager().kill_key(animated, complete); }
inline bool is_tweening(const Object* target) { return tween_manager().is_tweening(target); }

}  // namespace engine
