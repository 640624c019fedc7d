/*
 * Turns the player's pose into local transforms on scene objects. Each frame the player advances
 * first, then each pose entry drives the joint at the same index, found by name on first use and
 * remembered with its rest placement.
 */
#include "engine/world/animator.h"

#include "engine/core/clone_map.h"
#include "engine/core/time.h"

namespace engine::world {

Object* find_descendant(const Object& root, std::string_view name) {
  for (Object* c : root.children()) {
    if (c->name() == name) return c;
    if (Object* found = find_descendant(*c, name)) return found;
  }
  return nullptr;
}

void Animator::advance(float dt) {
  player_.update(dt);
  apply_pose();
}

void Animator::late_update() { advance(time().delta_time()); }

Object* Animator::joint(std::string_view name) const {
  const auto entries = player_.pose().entries();
  for (std::size_t i = 0; i < entries.size() && i < joints_.size(); ++i)
    if (entries[i].joint == name) return joints_[i].object.get();
  return nullptr;
}

void Animator::apply_pose() {
  if (!object()) return;
  const auto entries = player_.pose().entries();
  if (joints_.size() < entries.size()) joints_.resize(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Joint& j = joints_[i];
    // Marked even when the search fails, so a missing name costs one search until rebind.
    if (!j.looked_up) {
      j.looked_up = true;
      if (Object* o = find_descendant(*object(), entries[i].joint)) {
        j.object = o;
        j.rest_rotation = o->transform().local_rotation;
        j.rest_position = o->transform().local_position;
      }
    }
    Object* o = j.object.get();
    if (!o) continue;
    // Joints the pose leaves alone this frame read as rest and go back to their rest placement.
    o->transform().local_rotation = j.rest_rotation * entries[i].pose.rotation;
    // Built from rest, not from the current value, so offsets never pile up: rest y 1 with offset
    // 0.2 gives 1.2 every frame.
    o->transform().local_position = j.rest_position + entries[i].pose.offset;
  }
}

void Animator::remap(const CloneMap& map) {
  for (Joint& j : joints_) {
    Object* original = j.object.get();
    if (original && map.contains(original)) {
      // The rest placement is kept, so a copy made in mid-motion does not take its posed joints as
      // rest.
      j.object = map.map(original);
    } else {
      j = Joint{};  // look it up again inside the copy
    }
  }
}

}  // namespace engine::world
