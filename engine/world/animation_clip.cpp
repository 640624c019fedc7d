/*
 * Turns keyed joint motion into poses. sample_track finds the two keys around a time and mixes
 * them, and the sampler built by make_keyframe_clip runs it for each track and stores the results
 * by joint name. Times are normalised, so a looping track treats 1 and 0 as the same instant and
 * bridges the gap from its last key to its first.
 */
#include "engine/world/animation_clip.h"

#include <algorithm>

namespace engine::world {

namespace {

JointPose key_pose(const JointKey& k) { return {k.rotation, k.offset}; }

JointPose mix(const JointKey& a, const JointKey& b, float u, KeyInterpolation interpolation) {
  if (interpolation == KeyInterpolation::smooth) u = u * u * (3.0f - 2.0f * u);
  return {nlerp(a.rotation, b.rotation, u), lerp(a.offset, b.offset, u)};
}

}  // namespace

JointPose sample_track(const JointTrack& track, float t, bool loop, KeyInterpolation interpolation) {
  const auto& keys = track.keys;
  if (keys.empty()) return {};
  if (keys.size() == 1 || t <= keys.front().t) {
    if (loop && keys.size() > 1 && t < keys.front().t) {
      // Between the last key of the previous cycle and the first key of this one.
      const JointKey& last = keys.back();
      // The gap across the wrap: with the outer keys at 0.2 and 0.9 it is 0.3, so t = 0.1 gives u
      // = 0.2 / 0.3, about 0.67.
      float span = 1.0f - last.t + keys.front().t;
      float u = span > 0 ? (t + 1.0f - last.t) / span : 1.0f;
      return mix(last, keys.front(), std::clamp(u, 0.0f, 1.0f), interpolation);
    }
    return key_pose(keys.front());
  }
  if (t >= keys.back().t) {
    if (!loop) return key_pose(keys.back());
    const JointKey& last = keys.back();
    float span = 1.0f - last.t + keys.front().t;
    float u = span > 0 ? (t - last.t) / span : 1.0f;
    return mix(last, keys.front(), std::clamp(u, 0.0f, 1.0f), interpolation);
  }
  // Here t lies between the first and last key, so next is neither begin nor end, provided the
  // keys are sorted.
  auto next = std::upper_bound(keys.begin(), keys.end(), t, [](float v, const JointKey& k) { return v < k.t; });
  const JointKey& b = *next;
  const JointKey& a = *(next - 1);
  float span = b.t - a.t;
  float u = span > 0 ? (t - a.t) / span : 1.0f;
  return mix(a, b, u, interpolation);
}

ClipPtr make_keyframe_clip(std::string name, float length, bool loop, std::vector<JointTrack> tracks,
                           KeyInterpolation interpolation) {
  auto clip = std::make_shared<AnimationClip>();
  clip->name = std::move(name);
  clip->length = length;
  clip->loop = loop;
  clip->sample = [tracks = std::move(tracks), loop, interpolation](float t, Pose& pose) {
    for (const JointTrack& track : tracks) pose.set(track.joint, sample_track(track, t, loop, interpolation));
  };
  return clip;
}

}  // namespace engine::world
