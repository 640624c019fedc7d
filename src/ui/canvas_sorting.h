#pragma once
// Draw order of labels standing in the world: after every frame's updates the children collected at
// start are put in order of their distance to the main camera, farthest first, so nearer labels are
// drawn over farther ones. Children added later are not collected.
#include <utility>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/weak_ref.h"

namespace engine {
class Object;
class Transform;
}  // namespace engine

namespace bongaro {

class CanvasSorting : public engine::ComponentOf<CanvasSorting> {
 public:
  engine::Transform* cam = nullptr;
  // Weak: a child destroyed since start is deleted, and then reads as null.
  std::vector<engine::WeakRef<engine::Object>> objs;

  void start() override;
  void late_update() override;

 private:
  std::vector<std::pair<float, engine::Object*>> order_;  // reused: sorting allocates nothing per frame
};

}  // namespace bongaro
