#include "engine/world/pose.h"

#include <cmath>

namespace engine::world {

Quat nlerp(Quat a, Quat b, float t) {
  float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  if (d < 0) b = {-b.x, -b.y, -b.z, -b.w};
  Quat r{lerp(a.x, b.x, t), lerp(a.y, b.y, t), lerp(a.z, b.z, t), lerp(a.w, b.w, t)};
  float len = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
  if (!(len > 0)) return Quat{};
  return {r.x / len, r.y / len, r.z / len, r.w / len};
}

Pose::Entry& Pose::entry(std::string_view joint) {
  for (Entry& e : entries_)
    if (e.joint == joint) return e;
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
  out.reset();
  static const JointPose rest{};
  for (const Entry& e : a.entries_) {
    if (!e.used) continue;
    const JointPose* other = b.find(e.joint);
    const JointPose& to = other ? *other : rest;
    out.set(e.joint, nlerp(e.pose.rotation, to.rotation, weight), lerp(e.pose.offset, to.offset, weight));
  }
  for (const Entry& e : b.entries_) {
    if (!e.used || a.find(e.joint)) continue;
    out.set(e.joint, nlerp(rest.rotation, e.pose.rotation, weight), lerp(rest.offset, e.pose.offset, weight));
  }
}

void Pose::overlay(const Pose& layer, float weight) {
  for (const Entry& e : layer.entries_) {
    if (!e.used) continue;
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
