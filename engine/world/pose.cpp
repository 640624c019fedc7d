/*
 * Blends rotations and stores named joint poses. Entries are found by a linear search on the joint
 * name, and a used flag separates joints set since the last reset from those merely kept for
 * reuse. Blending and layering treat an unset joint as being at rest.
 */
#include "engine/world/pose.h"

#include <cmath>

namespace engine::world {

Quat nlerp(Quat a, Quat b, float t) {
  float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  // A quaternion and its negation are the same rotation; flipping one when the dot product is
  // negative takes the shorter arc.
  if (d < 0) b = {-b.x, -b.y, -b.z, -b.w};
  Quat r{lerp(a.x, b.x, t), lerp(a.y, b.y, t), lerp(a.z, b.z, t), lerp(a.w, b.w, t)};
  float len = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
  // Opposing inputs can cancel to zero length, which cannot be normalised, so the identity is
  // returned.
  if (!(len > 0)) return Quat{};
  return {r.x / len, r.y / len, r.z / len, r.w / len};
}

Quat rotation_between(Vec3 from, Vec3 to) {
  Vec3 a = from.normalized(), b = to.normalized();
  float d = dot(a, b);
  if (d < -0.999999f) {
    // Opposite directions: half a turn about any axis perpendicular to `a`.
    Vec3 axis = cross(Vec3{1, 0, 0}, a);
    // The first cross product vanishes when the direction lies along x, so y is tried instead.
    if (axis.length() < 1e-4f) axis = cross(Vec3{0, 1, 0}, a);
    axis = axis.normalized();
    return {axis.x, axis.y, axis.z, 0};
  }
  Vec3 c = cross(a, b);
  // Normalising this halves the angle as a quaternion needs: for perpendicular directions the
  // cross product has length 1 and w is 1, giving about 0.707 each, a 90 degree turn.
  Quat q{c.x, c.y, c.z, 1.0f + d};
  float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  return {q.x / len, q.y / len, q.z / len, q.w / len};
}

Pose::Entry& Pose::entry(std::string_view joint) {
  for (Entry& e : entries_)
    if (e.joint == joint) return e;
  // Adding an entry may move the others, so a reference or pointer from an earlier lookup does not
  // survive it.
  return entries_.emplace_back(Entry{std::string(joint), {}, false});
}

void Pose::set(std::string_view joint, const JointPose& pose) {
  Entry& e = entry(joint);
  e.pose = pose;
  e.used = true;
}

const JointPose* Pose::find(std::string_view joint) const {
  for (const Entry& e : entries_)
    if (e.used && e.joint == joint) return &e.pose;
  return nullptr;
}

void Pose::reset() {
  for (Entry& e : entries_) {
    e.pose = {};
    e.used = false;
  }
}

void Pose::blend(const Pose& a, const Pose& b, float weight, Pose& out) {
  // This clears the output before the inputs are read, so `out` must be neither `a` nor `b`.
  out.reset();
  static const JointPose rest{};
  for (const Entry& e : a.entries_) {
    if (!e.used) continue;
    const JointPose* other = b.find(e.joint);
    const JointPose& to = other ? *other : rest;
    out.set(e.joint, nlerp(e.pose.rotation, to.rotation, weight), lerp(e.pose.offset, to.offset, weight));
  }
  for (const Entry& e : b.entries_) {
    // Joints set in both poses were already blended by the first loop.
    if (!e.used || a.find(e.joint)) continue;
    out.set(e.joint, nlerp(rest.rotation, e.pose.rotation, weight), lerp(rest.offset, e.pose.offset, weight));
  }
}

void Pose::overlay(const Pose& layer, float weight) {
  for (const Entry& e : layer.entries_) {
    if (!e.used) continue;
    // Full weight copies the layer's pose exactly, with no lookup or renormalising.
    if (weight >= 1.0f) {
      set(e.joint, e.pose);
      continue;
    }
    const JointPose* below = find(e.joint);
    JointPose base = below ? *below : JointPose{};
    set(e.joint, nlerp(base.rotation, e.pose.rotation, weight), lerp(base.offset, e.pose.offset, weight));
  }
}

}  // namespace engine::world
