/*
 * Hash lookups from original to copy; a miss returns the argument itself, so callers need no test.
 */
#include "engine/core/clone_map.h"

namespace engine {

Object* CloneMap::map(Object* original) const {
  auto it = objects_.find(original);
  return it == objects_.end() ? original : it->second;
}

Component* CloneMap::map_component(Component* original) const {
  auto it = components_.find(original);
  return it == components_.end() ? original : it->second;
}

}  // namespace engine
