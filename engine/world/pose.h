#pragma once
// A pose: rotations and offsets of named joints relative to their rest placement. A pose keeps its
// joint entries when reset, so posing the same joints every frame does not allocate.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace engine::world {

struct JointPose {
  Quat rotation{};  // applied after the joint's rest rotation
  Vec3 offset{};    // added to the joint's rest local position
};

class Pose {
 public:
  struct Entry {
    std::string joint;
    JointPose pose;
    bool used = false;  // set since the last reset
  };

  void set(std::string_view joint, const JointPose& pose);
  void set(std::string_view joint, Quat rotation, Vec3 offset = {}) { set(joint, JointPose{rotation, offset}); }
  // Euler angles in degrees (z, then x, then y).
  void set_euler(std::string_view joint, Vec3 degrees, Vec3 offset = {}) { set(joint, Quat::euler(degrees), offset); }

  // Null when the joint has not been set since the last reset.
  const JointPose* find(std::string_view joint) const;

  // Every joint back to rest; the entries stay for reuse.
  void reset();
  std::span<const Entry> entries() const { return entries_; }

  // out = a blended toward b by weight (0: a, 1: b); a joint missing on one side counts as rest.
  static void blend(const Pose& a, const Pose& b, float weight, Pose& out);
  // Joints set in `layer` replace (weight 1) or blend over (weight < 1) those of this pose.
  void overlay(const Pose& layer, float weight);

 private:
  Entry& entry(std::string_view joint);
  std::vector<Entry> entries_;
};

// Normalised linear interpolation of rotations along the shorter arc.
Quat nlerp(Quat a, Quat b, float t);
// The shortest rotation turning direction `from` into direction `to` (neither needs unit length).
Quat rotation_between(Vec3 from, Vec3 to);

}  // namespace engine::world
