/*
 * Forwards calls on a handle to the timeline core it shares with its copies, so a setting made
 * through one copy shows in the others. A handle without a core skips the work and still returns
 * itself, which keeps call chains valid. Delay and loop changes are refused once a sequence owns
 * the core, and from() is refused once the tween has started. Callbacks are appended to lists on
 * the core, which runs them as it seeks or dies.
 */
#include "engine/tween/tween.h"

#include "engine/core/log.h"
#include "engine/core/object.h"

namespace engine {

Tween& Tween::set_ease(Ease ease) {
  if (core_) core_->set_ease(ease);
  return *this;
}

Tween& Tween::set_ease(EaseFunction ease) {
  if (core_) core_->set_ease(std::move(ease));
  return *this;
}

Tween& Tween::set_ease(const AnimationCurve& curve) {
  // The lambda holds its own copy of the curve, so later changes to the caller's curve don't reach
  // the tween.
  if (core_) core_->set_ease(EaseFunction([curve](float t) { return curve.evaluate(t); }));
  return *this;
}

Tween& Tween::set_delay(float seconds) {
  if (core_) {
    if (core_->nested) log::warn("tween: set_delay on a tween already in a sequence is ignored");
    else core_->delay = std::max(0.0f, seconds);
  }
  return *this;
}

Tween& Tween::set_loops(int count, LoopType type) {
  if (core_ && core_->nested) {
    log::warn("tween: set_loops on a tween already in a sequence is ignored");
  } else if (core_) {
    // Any negative count is stored as -1 (forever) and 0 is raised to 1.
    core_->loops = count < 0 ? -1 : std::max(1, count);
    core_->loop_type = type;
  }
  return *this;
}

Tween& Tween::set_relative(bool relative) {
  if (core_) core_->set_relative(relative);
  return *this;
}

Tween& Tween::from() {
  if (core_) {
    if (core_->started) log::warn("tween: from() after the tween started is ignored");
    else core_->make_from();
  }
  return *this;
}

Tween& Tween::set_key(const void* key) {
  if (core_) core_->key = key;
  return *this;
}

namespace {
Tween& add(Tween& t, std::vector<detail::Callback>* list, std::function<void()> f) {
  // The list is null for an empty handle or a dead tween, whose callbacks have already run or been
  // dropped.
  if (list && f) list->push_back(std::move(f));
  return t;
}
}  // namespace

Tween& Tween::on_start(std::function<void()> f) { return add(*this, core_ && !core_->killed ? &core_->on_start : nullptr, std::move(f)); }
Tween& Tween::on_update(std::function<void()> f) { return add(*this, core_ && !core_->killed ? &core_->on_update : nullptr, std::move(f)); }
Tween& Tween::on_step_complete(std::function<void()> f) {
  return add(*this, core_ && !core_->killed ? &core_->on_step_complete : nullptr, std::move(f));
}
Tween& Tween::on_complete(std::function<void()> f) { return add(*this, core_ && !core_->killed ? &core_->on_complete : nullptr, std::move(f)); }
Tween& Tween::on_kill(std::function<void()> f) { return add(*this, core_ && !core_->killed ? &core_->on_kill : nullptr, std::move(f)); }

void Tween::kill(bool complete) {
  if (core_) core_->kill(complete);
}

void Tween::pause() {
  if (core_) core_->paused = true;
}

void Tween::play() {
  if (core_) core_->paused = false;
}

float Tween::duration(bool include_loops) const {
  if (!core_) return 0;
  if (!include_loops) return core_->duration;
  if (core_->infinite()) return -1;
  // The delay isn't counted: 2 seconds with 3 loops and a 1 second delay gives 6.
  return static_cast<float>(core_->body_duration());
}

float Tween::elapsed() const { return core_ ? static_cast<float>(core_->time()) : 0; }

Object* Tween::target() const { return core_ ? core_->target.get() : nullptr; }

}  // namespace engine
