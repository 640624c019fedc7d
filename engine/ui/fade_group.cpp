/*
 * Folds the enabled groups on an object and its ancestors into one state, multiplying alphas and
 * letting a false flag above stay false below.
 */
#include "engine/ui/fade_group.h"

#include <vector>

#include "engine/core/object.h"

namespace engine::ui {

GroupState apply_group(const GroupState& above, const FadeGroup* group) {
  if (!group || !group->enabled()) return above;
  // Alpha 0.5 above and 0.5 here give 0.25, or 0.5 when the parents are ignored.
  GroupState s = group->ignore_parent_groups ? GroupState{} : above;
  s.alpha *= group->alpha;
  s.interactable = s.interactable && group->interactable;
  s.blocks_raycasts = s.blocks_raycasts && group->blocks_raycasts;
  return s;
}

GroupState group_state(const Object* object) {
  // Collect the groups bottom-up until one ignores its parents, then apply them top-down.
  std::vector<const FadeGroup*> groups;
  for (const Object* o = object; o; o = o->parent()) {
    const FadeGroup* g = o->get<FadeGroup>();
    if (g && g->enabled()) {
      groups.push_back(g);
      // Stops only after the push, so the ignoring group's own settings still count.
      if (g->ignore_parent_groups) break;
    }
  }
  GroupState s;
  for (auto it = groups.rbegin(); it != groups.rend(); ++it) s = apply_group(s, *it);
  return s;
}

}  // namespace engine::ui
