#pragma once
// A group setting over a whole UI subtree: opacity (multiplies down the tree), whether its
// controls may be used, and whether it takes pointer presses at all. Only enabled groups count.
// A group with ignore_parent_groups starts afresh: the groups above it have no effect below it.
#include "engine/core/component.h"

namespace engine {
class Object;
}

namespace engine::ui {

class FadeGroup : public ComponentOf<FadeGroup> {
 public:
  float alpha = 1;
  bool interactable = true;     // false: buttons, sliders, toggles and text fields below do nothing
  bool blocks_raycasts = true;  // false: presses pass through everything below to what lies beneath
  bool ignore_parent_groups = false;
};

// What the groups from `object` up to the canvas decide for it.
struct GroupState {
  float alpha = 1;
  bool interactable = true;
  bool blocks_raycasts = true;
};
GroupState group_state(const Object* object);
// Applies `group` (when enabled) on top of `above`, the state of the parent.
GroupState apply_group(const GroupState& above, const FadeGroup* group);

inline float effective_alpha(const Object* object) { return group_state(object).alpha; }

}  // namespace engine::ui
