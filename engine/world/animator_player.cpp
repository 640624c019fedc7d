/*
 * Plays a shared controller definition while keeping its own parameter values and layer clocks,
 * which match the definition's parameters and layers by index. An update advances the clocks, lets
 * each layer start a transition, then samples and layers the clips into pose_. Setters and play
 * only change stored state, so the pose follows at the next update or evaluate. Both vectors are
 * sized in set_controller, so the definition needs its parameters and layers before it is handed
 * over.
 */
#include "engine/world/animator_player.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"

namespace engine::world {

void AnimatorPlayer::set_controller(ControllerPtr controller) {
  controller_ = std::move(controller);
  values_.clear();
  layers_.clear();
  if (!controller_) return;
  for (const auto& p : controller_->parameters()) values_.push_back(p.default_value);
  for (const auto& l : controller_->layers()) layers_.push_back(LayerRun{l.default_state, 0, -1, 0, 0, 0});
}

// The common bounds check: a missing controller, a bad layer or a state of -1 all give null, which
// callers treat as nothing playing.
const AnimatorState* AnimatorPlayer::state_of(int layer, int state) const {
  if (!controller_ || layer < 0 || layer >= layer_count()) return nullptr;
  const auto& states = controller_->layers()[layer].states;
  if (state < 0 || state >= static_cast<int>(states.size())) return nullptr;
  return &states[state];
}

bool AnimatorPlayer::play(std::string_view state, int layer, float normalized_time) {
  int s = controller_ ? controller_->find_state(layer, state) : -1;
  if (s < 0) {
    log::warn("animator: no state {} on layer {}", state, layer);
    return false;
  }
  LayerRun& run = layers_[layer];
  run.state = s;
  run.time = normalized_time;
  // Drops a fade in progress, or the old state would go on blending into the new one.
  run.previous = -1;
  run.fade_elapsed = run.fade_duration = 0;
  return true;
}

// An unknown name and a wrong type both warn and give -1; setters then do nothing and getters
// return false or 0.
int AnimatorPlayer::parameter(std::string_view name, ParameterType type, const char* what) const {
  int p = controller_ ? controller_->find_parameter(name) : -1;
  if (p < 0) {
    log::warn("animator: no {} parameter {}", what, name);
    return -1;
  }
  if (controller_->parameters()[p].type != type) {
    log::warn("animator: parameter {} is not a {}", name, what);
    return -1;
  }
  return p;
}

bool AnimatorPlayer::has_parameter(std::string_view name) const {
  return controller_ && controller_->find_parameter(name) >= 0;
}

void AnimatorPlayer::set_bool(std::string_view name, bool value) {
  int p = parameter(name, ParameterType::boolean, "bool");
  if (p >= 0) values_[p] = value ? 1.0f : 0.0f;
}

bool AnimatorPlayer::get_bool(std::string_view name) const {
  int p = parameter(name, ParameterType::boolean, "bool");
  return p >= 0 && values_[p] != 0;
}

void AnimatorPlayer::set_float(std::string_view name, float value) {
  int p = parameter(name, ParameterType::number, "float");
  if (p >= 0) values_[p] = value;
}

float AnimatorPlayer::get_float(std::string_view name) const {
  int p = parameter(name, ParameterType::number, "float");
  return p >= 0 ? values_[p] : 0.0f;
}

float AnimatorPlayer::advance_of(int layer, int state, float dt) const {
  const AnimatorState* s = state_of(layer, state);
  if (!s) return 0;
  // A state without a clip, or with a length of zero, counts as one second long, so its time still
  // runs and exit times can be reached. Otherwise a 2 s clip at state speed 0.5 moves by 0.025 for
  // dt = 0.1.
  float length = s->clip && s->clip->length > 0 ? s->clip->length : 1.0f;
  return dt * speed_ * s->speed / length;
}

bool AnimatorPlayer::condition_holds(const TransitionCondition& c) const {
  float v = values_[c.parameter];
  switch (c.mode) {
    case ConditionMode::is_true: return v != 0;
    case ConditionMode::is_false: return v == 0;
    case ConditionMode::greater: return v > c.threshold;
    case ConditionMode::less: return v < c.threshold;
  }
  return false;
}

void AnimatorPlayer::try_transitions(int layer) {
  LayerRun& run = layers_[layer];
  for (const AnimatorTransition& t : controller_->layers()[layer].transitions) {
    // An any-state rule is skipped while its target plays; otherwise it would restart that state
    // on every update its conditions hold.
    if (t.from >= 0 ? t.from != run.state : t.to == run.state) continue;
    // run.time is not wrapped, so an exit time of 1.5 on a looping clip waits for the middle of
    // the second pass.
    if (t.exit_time >= 0 && run.time < t.exit_time) continue;
    if (!std::all_of(t.conditions.begin(), t.conditions.end(), [&](const auto& c) { return condition_holds(c); }))
      continue;
    // The outgoing state and its time must be saved before they are overwritten. If a fade was
    // already running, its older state drops out here.
    run.previous = run.state;
    run.previous_time = run.time;
    run.state = t.to;
    run.time = 0;
    run.fade_elapsed = 0;
    run.fade_duration = t.duration;
    if (!(t.duration > 0)) run.previous = -1;
    return;
  }
}

void AnimatorPlayer::update(float dt) {
  if (!controller_) return;
  for (int l = 0; l < layer_count(); ++l) {
    LayerRun& run = layers_[l];
    run.time += advance_of(l, run.state, dt);
    if (run.previous >= 0) {
      run.previous_time += advance_of(l, run.previous, dt);
      // Fades follow the player's speed but not the state's: at speed 2 a 0.1 s fade takes 0.05 s.
      run.fade_elapsed += dt * speed_;
      if (run.fade_elapsed >= run.fade_duration) run.previous = -1;
    }
    // Runs after the clocks have moved, so an exit time reached in this step counts at once and
    // the new state is first sampled at time 0.
    try_transitions(l);
  }
  evaluate();
}

void AnimatorPlayer::sample_state(int layer, int state, float time, Pose& out) const {
  // Cleared even when there is no clip, since the scratch poses are reused from layer to layer.
  out.reset();
  const AnimatorState* s = state_of(layer, state);
  if (!s || !s->clip || !s->clip->sample) return;
  // The shift affects only this local time, so exit times and the reported time ignore it.
  if (s->cycle_offset_index >= 0) time += values_[s->cycle_offset_index];
  // Looping time keeps its fraction, also below zero: 2.25 gives 0.25 and -0.25 gives 0.75.
  float t = s->clip->loop ? time - std::floor(time) : std::clamp(time, 0.0f, 1.0f);
  s->clip->sample(t, out);
}

void AnimatorPlayer::evaluate() {
  pose_.reset();
  if (!controller_) return;
  for (int l = 0; l < layer_count(); ++l) {
    const LayerRun& run = layers_[l];
    sample_state(l, run.state, run.time, scratch_a_);
    const Pose* result = &scratch_a_;
    if (run.previous >= 0 && run.fade_duration > 0) {
      sample_state(l, run.previous, run.previous_time, scratch_b_);
      // The weight is the share of the fade already done: 0.025 s into a 0.1 s fade gives 0.25 for
      // the current state.
      Pose::blend(scratch_b_, scratch_a_, std::clamp(run.fade_elapsed / run.fade_duration, 0.0f, 1.0f), layer_pose_);
      result = &layer_pose_;
    }
    pose_.overlay(*result, controller_->layers()[l].weight);
  }
}

AnimatorStateInfo AnimatorPlayer::current_state_info(int layer) const {
  if (layer < 0 || layer >= layer_count()) return {};
  const LayerRun& run = layers_[layer];
  const AnimatorState* s = state_of(layer, run.state);
  if (!s) return {};
  // The name is a view into the controller's string, so it must not outlive the controller.
  return {s->name, run.time, s->clip ? s->clip->length : 0.0f, s->clip && s->clip->loop};
}

bool AnimatorPlayer::in_transition(int layer) const {
  return layer >= 0 && layer < layer_count() && layers_[layer].previous >= 0;
}

AnimatorClipList AnimatorPlayer::current_clips(int layer) const {
  AnimatorClipList list;
  if (layer < 0 || layer >= layer_count()) return list;
  const LayerRun& run = layers_[layer];
  // Same weight as in evaluate, so the listed clips agree with the sampled pose.
  float w = run.previous >= 0 && run.fade_duration > 0 ? std::clamp(run.fade_elapsed / run.fade_duration, 0.0f, 1.0f) : 1.0f;
  if (const AnimatorState* s = state_of(layer, run.state); s && s->clip) list.items[list.count++] = {s->clip->name, w};
  if (const AnimatorState* p = state_of(layer, run.previous); p && p->clip && w < 1.0f)
    list.items[list.count++] = {p->clip->name, 1.0f - w};
  return list;
}

std::string_view AnimatorPlayer::current_clip_name(int layer) const {
  AnimatorClipList list = current_clips(layer);
  // If the current state has no clip, this can be the clip that is fading out.
  return list.empty() ? std::string_view{} : list[0].name;
}

}  // namespace engine::world
