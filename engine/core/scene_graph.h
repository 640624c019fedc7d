#pragma once
// Internal: the top-level objects, the pending destroys and the component walk of the frame loop.
#include <cstdint>
#include <vector>

#include "engine/core/object.h"

namespace engine::detail {

class SceneGraph {
 public:
  OwnedObjects roots;  // top-level objects in sibling order (scene and kept ones)

  struct PendingDestroy {
    WeakRef<Object> object;
    WeakRef<Component> component;
    double at = 0;
  };
  std::vector<PendingDestroy> pending;
  bool in_frame = false;

  // Active, enabled components in tree order (each object before its children), as they are now.
  void collect(std::vector<Component*>& out);
  // The same list for a frame walk, cached until something changes which components receive calls or
  // their order. It stays as it is until end_walk(), whatever the hooks do (their changes show up in
  // the next walk); components in it that were switched off meanwhile must be skipped.
  const std::vector<Component*>& begin_walk();
  void end_walk() { --walking_; }
  void changed() { ++version_; }
  void schedule(Object* object, double at);
  void schedule(Component* component, double at);
  // Destroys what is due by game time `now`, including what those destructions schedule as due.
  void process_destroys(double now);
  // Every top-level object not kept across loads.
  void destroy_scene_objects();
  void destroy_all();

 private:
  bool is_root(const Object* object) const;
  std::vector<Object*> root_snapshot() const;

  std::uint64_t version_ = 1;
  std::uint64_t cached_version_ = 0;
  std::vector<Component*> cached_;
  int walking_ = 0;
};

SceneGraph& scene_graph();

}  // namespace engine::detail
