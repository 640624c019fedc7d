#pragma once
// Internal: the top-level objects, the pending destroys and the component walk of the frame loop.
#include <vector>

#include "engine/core/object.h"

namespace engine::detail {

class SceneGraph {
 public:
  std::vector<Object*> roots;  // top-level objects in sibling order (scene and kept ones)

  struct PendingDestroy {
    WeakRef<Object> object;
    WeakRef<Component> component;
    double at = 0;
  };
  std::vector<PendingDestroy> pending;
  bool in_frame = false;

  // Active, enabled components in tree order (each object before its children).
  void collect(std::vector<Component*>& out) const;
  void schedule(Object* object, double at);
  void schedule(Component* component, double at);
  // Destroys what is due by game time `now`, including what those destructions schedule as due.
  void process_destroys(double now);
  // Every top-level object not kept across loads.
  void destroy_scene_objects();
  void destroy_all();
};

SceneGraph& scene_graph();

}  // namespace engine::detail
