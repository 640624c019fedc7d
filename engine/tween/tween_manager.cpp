/*
 * Keeps the list of top-level tweens and steps it once per frame through a hook on the engine's
 * tween phase. New tweens are stamped with the current frame number, and the pass skips any stamp
 * that isn't older than its own frame. Dead tweens and those taken over by a sequence stay in the
 * list until a prune, which is put off while a pass is running because the pass walks the list by
 * index.
 */
#include "engine/tween/tween_manager.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/core/time.h"

namespace engine {

TweenManager::TweenManager() {
  frame_source_ = [] { return static_cast<std::uint64_t>(time().frame_count()); };
}

void TweenManager::set_frame_source(std::function<std::uint64_t()> source) {
  if (source) frame_source_ = std::move(source);
}

Tween TweenManager::add(std::shared_ptr<detail::TweenCore> core) {
  if (!core) return Tween();
  core->born_frame = frame_source_();
  tweens_.push_back(core);
  return Tween(std::move(core));
}

void TweenManager::update(float dt) {
  if (updating_) return;  // a callback driving the manager by hand would re-enter the pass
  updating_ = true;
  const std::uint64_t frame = frame_source_();
  // Negative and NaN deltas become 0, so the pass never moves a tween backwards.
  const double step = dt > 0 ? dt : 0.0;
  // Index loop: callbacks may append new tweens, which are stamped with this frame and skipped.
  for (std::size_t i = 0; i < tweens_.size(); ++i) {
    // Holding a copy keeps the core alive and the reference valid if a callback adds a tween and
    // the list reallocates.
    std::shared_ptr<detail::TweenCore> core = tweens_[i];
    if (core->killed || core->nested) continue;
    if (core->target_lost()) {
      core->kill(false);
      continue;
    }
    if (core->paused || core->born_frame >= frame) continue;
    core->advance(step);
    // The kill comes after advance() returns, so on_kill runs after on_complete.
    if (core->completed && !core->killed) core->kill(false);
  }
  updating_ = false;
  // Runs after the flag is cleared, when no index into the list is in use.
  prune();
}

void TweenManager::prune() {
  std::erase_if(tweens_, [](const std::shared_ptr<detail::TweenCore>& c) { return c->killed || c->nested; });
}

namespace {
template <class Match>
int kill_matching(std::vector<std::shared_ptr<detail::TweenCore>>& tweens, bool complete, Match match) {
  // Matches are gathered before any is killed, because kill callbacks may add tweens or prune the
  // list and so invalidate the iteration.
  std::vector<std::shared_ptr<detail::TweenCore>> hit;
  for (const auto& c : tweens)
    if (!c->killed && !c->nested && match(*c)) hit.push_back(c);
  for (const auto& c : hit) c->kill(complete);
  return static_cast<int>(hit.size());
}
}  // namespace

int TweenManager::kill(const Object* target, bool complete) {
  if (!target) return 0;
  int n = kill_matching(tweens_, complete,
                        [target](const detail::TweenCore& c) { return c.has_target && c.target.get() == target; });
  // Erasing during a pass would shift later entries under its index and skip some; update() prunes
  // when it finishes.
  if (!updating_) prune();
  return n;
}

int TweenManager::kill_key(const void* key, bool complete) {
  if (!key) return 0;
  int n = kill_matching(tweens_, complete, [key](const detail::TweenCore& c) { return c.key == key; });
  if (!updating_) prune();
  return n;
}

void TweenManager::kill_all(bool complete) {
  kill_matching(tweens_, complete, [](const detail::TweenCore&) { return true; });
  if (!updating_) prune();
}

void TweenManager::clear() {
  for (const auto& c : tweens_) {
    // kill(false) runs only the on_kill callbacks, so emptying that list first makes the drop
    // silent.
    c->on_kill.clear();
    c->kill(false);
  }
  if (!updating_) tweens_.clear();
}

std::size_t TweenManager::active_count() const {
  return static_cast<std::size_t>(std::count_if(tweens_.begin(), tweens_.end(), [](const auto& c) {
    // A tween whose target is gone isn't counted, even though it stays in the list until the next
    // pass kills it.
    return !c->killed && !c->nested && !c->target_lost();
  }));
}

bool TweenManager::is_tweening(const Object* target) const {
  if (!target) return false;
  return std::any_of(tweens_.begin(), tweens_.end(), [target](const auto& c) {
    return !c->killed && !c->nested && c->has_target && c->target.get() == target;
  });
}

std::vector<Tween> TweenManager::tweens_of(const Object* target) const {
  std::vector<Tween> out;
  if (!target) return out;
  for (const auto& c : tweens_)
    if (!c->killed && !c->nested && c->has_target && c->target.get() == target) out.emplace_back(c);
  return out;
}

TweenManager& tween_manager() {
  static TweenManager manager;
  return manager;
}

void install_tweens(Engine& engine) {
  // Hook ids are never reused, so removing the earlier hook is safe whichever engine added it; the
  // frame loop's hooks are shared, and two tween hooks would advance every tween twice a frame.
  static HookId hook = 0;
  if (hook != 0) engine.remove_hook(hook);
  // Tweens left from an earlier engine are dropped before the new hook can advance them.
  tween_manager().clear();
  hook = engine.add_hook(Phase::tween, [] { tween_manager().update(time().delta_time()); });
}

}  // namespace engine
