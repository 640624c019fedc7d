#pragma once
// Runs an AnimatorController: parameter values, the playing state of each layer with its normalised
// time, cross-fades, and the resulting pose. Free of scene objects; the Animator component wraps it.
//
// Normalised time counts clip lengths since the state began: 0.5 is half way through the first pass,
// 2.25 a quarter into the third loop. It advances by dt * speed * state speed / clip length.
#include <array>
#include <string_view>
#include <vector>

#include "engine/world/animator_controller.h"
#include "engine/world/pose.h"

namespace engine::world {

struct AnimatorStateInfo {
  std::string_view name;  // empty when the layer plays nothing
  float normalized_time = 0;
  float length = 0;  // clip length, seconds
  bool loop = false;
};

struct AnimatorClipInfo {
  std::string_view name;
  float weight = 0;
};

// The clips sounding on a layer: the current state's first, then the one fading out, if any.
struct AnimatorClipList {
  std::array<AnimatorClipInfo, 2> items{};
  int count = 0;
  int size() const { return count; }
  bool empty() const { return count == 0; }
  const AnimatorClipInfo& operator[](int i) const { return items[static_cast<std::size_t>(i)]; }
  const AnimatorClipInfo* begin() const { return items.data(); }
  const AnimatorClipInfo* end() const { return items.data() + count; }
};

class AnimatorPlayer {
 public:
  AnimatorPlayer() = default;
  explicit AnimatorPlayer(ControllerPtr controller) { set_controller(std::move(controller)); }

  // Parameters back to their defaults, every layer to its default state at time 0.
  void set_controller(ControllerPtr controller);
  const ControllerPtr& controller() const { return controller_; }

  float speed() const { return speed_; }
  void set_speed(float speed) { speed_ = speed; }

  // Switches the layer to `state` at once (no cross-fade), at the given normalised time.
  // Unknown states are refused with a warning and change nothing.
  bool play(std::string_view state, int layer = 0, float normalized_time = 0);

  bool has_parameter(std::string_view name) const;
  void set_bool(std::string_view name, bool value);
  bool get_bool(std::string_view name) const;
  void set_float(std::string_view name, float value);
  float get_float(std::string_view name) const;

  // Advances every layer by dt seconds (times speed), applies at most one transition per layer, then
  // samples the pose.
  void update(float dt);
  // Samples the pose for the current times without advancing.
  void evaluate();

  int layer_count() const { return static_cast<int>(layers_.size()); }
  AnimatorStateInfo current_state_info(int layer = 0) const;
  bool in_transition(int layer = 0) const;
  AnimatorClipList current_clips(int layer = 0) const;
  // Name of the first clip playing on the layer, or empty.
  std::string_view current_clip_name(int layer = 0) const;

  const Pose& pose() const { return pose_; }

 private:
  struct LayerRun {
    int state = -1;
    float time = 0;  // normalised
    int previous = -1;
    float previous_time = 0;
    float fade_elapsed = 0;
    float fade_duration = 0;
  };

  const AnimatorState* state_of(int layer, int state) const;
  float advance_of(int layer, int state, float dt) const;
  bool condition_holds(const TransitionCondition& c) const;
  void try_transitions(int layer);
  void sample_state(int layer, int state, float time, Pose& out) const;
  int parameter(std::string_view name, ParameterType type, const char* what) const;

  ControllerPtr controller_;
  std::vector<float> values_;
  std::vector<LayerRun> layers_;
  float speed_ = 1.0f;
  Pose pose_;
  Pose layer_pose_;
  Pose scratch_a_;
  Pose scratch_b_;
};

}  // namespace engine::world
