/*
 * Captures the camera's transform and weak references to the children once at start, then measures
 * the distances afresh each frame and turns the sorted result into sibling positions.
 */
#include "src/ui/canvas_sorting.h"

#include <algorithm>

#include "engine/core/object.h"
#include "engine/world/camera.h"

namespace bongaro {

void CanvasSorting::start() {
  if (engine::world::Camera* main = engine::world::Camera::main()) cam = &main->transform();
  objs.assign(object()->children().begin(), object()->children().end());
  order_.reserve(objs.size());
}

void CanvasSorting::late_update() {
  // While there is no camera transform, the sibling order stays as it is.
  if (!cam) return;
  const engine::Vec3 eye = cam->position();
  order_.clear();
  for (const engine::WeakRef<engine::Object>& ref : objs)
    // A child destroyed or moved elsewhere since start no longer takes part.
    if (engine::Object* o = ref.get(); o && !o->destroy_pending() && o->parent() == object())
      order_.emplace_back(engine::distance(o->transform().position(), eye), o);
  // Distances 2, 9 and 5 sort to 9, 5, 2, so the child at 9 gets index 0.
  std::sort(order_.begin(), order_.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  for (std::size_t i = 0; i < order_.size(); ++i) order_[i].second->set_sibling_index(static_cast<int>(i));
}

}  // namespace bongaro
