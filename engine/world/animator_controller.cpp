/*
 * Builds the definition that players run by index. Names are resolved when a state or transition
 * is added, so the parameters and states it refers to must already exist. Layers, states and
 * parameters are only appended, which keeps the indices handed out earlier valid, while
 * transitions are placed by priority.
 */
#include "engine/world/animator_controller.h"

#include "engine/core/log.h"

namespace engine::world {

int AnimatorController::add_layer(std::string name, float weight) {
  layers_.push_back(AnimatorLayer{std::move(name), weight, -1, {}, {}});
  return static_cast<int>(layers_.size()) - 1;
}

int AnimatorController::add_state(int layer, std::string name, ClipPtr clip, float speed,
                                  std::string cycle_offset_parameter) {
  if (layer < 0 || layer >= static_cast<int>(layers_.size())) {
    log::error("animator: no layer {} for state {}", layer, name);
    return -1;
  }
  AnimatorState state{std::move(name), std::move(clip), speed, std::move(cycle_offset_parameter), -1};
  if (!state.cycle_offset_parameter.empty()) {
    // An unknown name is logged but the state is still added; its index stays -1 and it is sampled
    // without a shift.
    state.cycle_offset_index = find_parameter(state.cycle_offset_parameter);
    if (state.cycle_offset_index < 0) log::error("animator: unknown cycle offset parameter {}", state.cycle_offset_parameter);
  }
  auto& l = layers_[layer];
  l.states.push_back(std::move(state));
  int index = static_cast<int>(l.states.size()) - 1;
  // default_state is -1 until the layer's first state arrives, so later states leave it alone.
  if (l.default_state < 0) l.default_state = index;
  return index;
}

bool AnimatorController::set_default_state(int layer, std::string_view state) {
  // find_state also gives -1 for a bad layer, so the index into layers_ below is valid.
  int s = find_state(layer, state);
  if (s < 0) return false;
  layers_[layer].default_state = s;
  return true;
}

int AnimatorController::add_bool(std::string name, bool default_value) {
  // Booleans are kept as 1 or 0, so both types fit one array of floats in the player.
  parameters_.push_back({std::move(name), ParameterType::boolean, default_value ? 1.0f : 0.0f});
  return static_cast<int>(parameters_.size()) - 1;
}

int AnimatorController::add_float(std::string name, float default_value) {
  parameters_.push_back({std::move(name), ParameterType::number, default_value});
  return static_cast<int>(parameters_.size()) - 1;
}

bool AnimatorController::add_transition(int layer, std::string_view from, std::string_view to,
                                        std::vector<Condition> conditions, float exit_time, float duration) {
  if (layer < 0 || layer >= static_cast<int>(layers_.size())) return false;
  AnimatorTransition t;
  t.from = from.empty() ? -1 : find_state(layer, from);
  t.to = find_state(layer, to);
  // A from of -1 means any state when the name was empty and not found otherwise, hence the test
  // on the name as well.
  if ((!from.empty() && t.from < 0) || t.to < 0) {
    log::error("animator: transition {} -> {} names an unknown state", from, to);
    return false;
  }
  // The transition is still local here, so an unknown parameter leaves the layer's list unchanged.
  for (const Condition& c : conditions) {
    int p = find_parameter(c.parameter);
    if (p < 0) {
      log::error("animator: transition {} -> {} names an unknown parameter {}", from, to, c.parameter);
      return false;
    }
    t.conditions.push_back({p, c.mode, c.threshold});
  }
  t.exit_time = exit_time;
  t.duration = duration;
  auto& list = layers_[layer].transitions;
  // Any-state rules are tried before the rules of the current state.
  if (t.from < 0) {
    // Goes after the any-state rules already there, keeping the order they were added: a new rule
    // D in [any A, any B, C] gives [A, B, D, C].
    auto it = list.begin();
    while (it != list.end() && it->from < 0) ++it;
    list.insert(it, std::move(t));
  } else {
    list.push_back(std::move(t));
  }
  return true;
}

// When a name occurs twice, the first index wins.
int AnimatorController::find_parameter(std::string_view name) const {
  for (std::size_t i = 0; i < parameters_.size(); ++i)
    if (parameters_[i].name == name) return static_cast<int>(i);
  return -1;
}

int AnimatorController::find_state(int layer, std::string_view name) const {
  if (layer < 0 || layer >= static_cast<int>(layers_.size())) return -1;
  const auto& states = layers_[layer].states;
  for (std::size_t i = 0; i < states.size(); ++i)
    if (states[i].name == name) return static_cast<int>(i);
  return -1;
}

}  // namespace engine::world
