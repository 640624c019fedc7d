#pragma once
// The animator of a scene object: runs an AnimatorController (animator_player.h) and poses the
// object's joints, the descendants named like the pose's joints ("armL", "head", ...), by setting
// their local rotation and position relative to the placement they had when first posed.
//
// It advances in late_update, after the frame's routines and tweens, so a parameter a routine sets
// and clears around one fixed step is still seen by the state machine in the frame it was set.
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/weak_ref.h"
#include "engine/world/animator_player.h"

namespace engine::world {

class Animator : public ComponentOf<Animator> {
 public:
  Animator() = default;
  explicit Animator(ControllerPtr controller) : player_(std::move(controller)) {}
  Animator(const Animator& other) = default;

  void set_controller(ControllerPtr controller) { player_.set_controller(std::move(controller)); }
  const ControllerPtr& controller() const { return player_.controller(); }

  float speed() const { return player_.speed(); }
  void set_speed(float speed) { player_.set_speed(speed); }

  bool play(std::string_view state, int layer = 0, float normalized_time = 0) {
    return player_.play(state, layer, normalized_time);
  }
  bool has_parameter(std::string_view name) const { return player_.has_parameter(name); }
  void set_bool(std::string_view name, bool value) { player_.set_bool(name, value); }
  bool get_bool(std::string_view name) const { return player_.get_bool(name); }
  void set_float(std::string_view name, float value) { player_.set_float(name, value); }
  float get_float(std::string_view name) const { return player_.get_float(name); }

  // Advances at once by dt seconds (times speed) and poses the joints.
  void advance(float dt);

  AnimatorStateInfo current_state_info(int layer = 0) const { return player_.current_state_info(layer); }
  bool in_transition(int layer = 0) const { return player_.in_transition(layer); }
  AnimatorClipList current_clips(int layer = 0) const { return player_.current_clips(layer); }
  std::string_view current_clip_name(int layer = 0) const { return player_.current_clip_name(layer); }
  const Pose& pose() const { return player_.pose(); }
  const AnimatorPlayer& player() const { return player_; }

  // The joint object posed for `name` (null until it has been posed once, or when there is none).
  Object* joint(std::string_view name) const;
  // Forgets the joints and their rest placement; the next pose finds them again as they stand.
  void rebind() { joints_.clear(); }

  void late_update() override;
  void remap(const CloneMap& map) override;

 private:
  struct Joint {
    WeakRef<Object> object;
    Quat rest_rotation{};
    Vec3 rest_position{};
    bool looked_up = false;
  };
  void apply_pose();

  AnimatorPlayer player_;
  std::vector<Joint> joints_;  // parallel to the pose's entries
};

// First descendant of `root` (not root itself) with the given name, depth-first, inactive included.
Object* find_descendant(const Object& root, std::string_view name);

}  // namespace engine::world
