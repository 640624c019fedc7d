#pragma once
// The definition an animator runs: parameters, layers of named states with their clips, and the
// transition rules between states. Built once and shared by every animator that uses it.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/world/animation_clip.h"

namespace engine::world {

enum class ParameterType { boolean, number };

struct AnimatorParameter {
  std::string name;
  ParameterType type = ParameterType::number;
  float default_value = 0;  // booleans: 0 or 1
};

struct AnimatorState {
  std::string name;
  ClipPtr clip;
  float speed = 1.0f;
  // Name of a float parameter added to the normalised time when sampling (a phase shift), or empty.
  std::string cycle_offset_parameter;
  int cycle_offset_index = -1;  // resolved by the controller
};

enum class ConditionMode { is_true, is_false, greater, less };

struct TransitionCondition {
  int parameter = -1;
  ConditionMode mode = ConditionMode::is_true;
  float threshold = 0;
};

struct AnimatorTransition {
  int from = -1;  // state index in its layer; -1: from any state (never into the state playing)
  int to = -1;
  std::vector<TransitionCondition> conditions;
  float exit_time = -1;    // >= 0: only once the source state's normalised time has reached it
  float duration = 0.1f;   // cross-fade, seconds of animator time
};

struct AnimatorLayer {
  std::string name;
  float weight = 1.0f;
  int default_state = -1;
  std::vector<AnimatorState> states;
  std::vector<AnimatorTransition> transitions;  // tried in order; any-state rules first
};

class AnimatorController {
 public:
  int add_layer(std::string name, float weight = 1.0f);
  // The first state added to a layer is its default state.
  int add_state(int layer, std::string name, ClipPtr clip, float speed = 1.0f,
                std::string cycle_offset_parameter = {});
  bool set_default_state(int layer, std::string_view state);
  int add_bool(std::string name, bool default_value = false);
  int add_float(std::string name, float default_value = 0);

  struct Condition {
    std::string parameter;
    ConditionMode mode = ConditionMode::is_true;
    float threshold = 0;
  };
  // `from` empty: from any state. Unknown names are refused with an error (false).
  bool add_transition(int layer, std::string_view from, std::string_view to, std::vector<Condition> conditions,
                      float exit_time = -1, float duration = 0.1f);

  int find_parameter(std::string_view name) const;
  int find_state(int layer, std::string_view name) const;
  const std::vector<AnimatorParameter>& parameters() const { return parameters_; }
  const std::vector<AnimatorLayer>& layers() const { return layers_; }

 private:
  std::vector<AnimatorParameter> parameters_;
  std::vector<AnimatorLayer> layers_;
};

using ControllerPtr = std::shared_ptr<const AnimatorController>;

}  // namespace engine::world
