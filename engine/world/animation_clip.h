#pragma once
// Animation clips: a name, a length, a loop flag and a sampling function of normalised time that
// writes a pose. Clips are immutable and shared between animators.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/world/pose.h"

namespace engine::world {

struct AnimationClip {
  std::string name;
  float length = 1.0f;  // seconds at speed 1
  bool loop = false;
  // t in [0, 1]: the animator wraps looping clips and clamps the others before calling.
  std::function<void(float t, Pose& pose)> sample;
};

using ClipPtr = std::shared_ptr<const AnimationClip>;

// Keyframed joint motion, the usual way clips are authored here.
struct JointKey {
  float t = 0;  // normalised time of the key
  Quat rotation{};
  Vec3 offset{};
  // A key from Euler angles in degrees (z, then x, then y).
  static JointKey euler(float t, Vec3 degrees, Vec3 offset = {}) { return {t, Quat::euler(degrees), offset}; }
};

struct JointTrack {
  std::string joint;
  std::vector<JointKey> keys;  // in increasing t
};

enum class KeyInterpolation { linear, smooth };

// A clip that eases between keys (smoothstep by default) along the shorter arc. Before the first key a track holds the first
// key; after the last it holds the last one, or, when looping, eases towards the first key at t = 1.
ClipPtr make_keyframe_clip(std::string name, float length, bool loop, std::vector<JointTrack> tracks,
                           KeyInterpolation interpolation = KeyInterpolation::smooth);

// The joint pose of one track at t (exposed for tests and tools).
JointPose sample_track(const JointTrack& track, float t, bool loop, KeyInterpolation interpolation);

}  // namespace engine::world
