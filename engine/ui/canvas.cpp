#include "engine/ui/canvas.h"

#include <algorithm>

#include "engine/core/object.h"

namespace engine::ui {
namespace {
std::vector<WeakRef<Canvas>>& registry() {
  static std::vector<WeakRef<Canvas>> canvases;
  return canvases;
}
std::uint64_t next_order = 1;
}  // namespace

bool Canvas::is_root() const {
  for (const Object* o = object() ? object()->parent() : nullptr; o; o = o->parent())
    if (o->get<Canvas>()) return false;
  return true;
}

void Canvas::on_enable() {
  enable_order_ = next_order++;
  auto& r = registry();
  std::erase_if(r, [this](const WeakRef<Canvas>& c) { return !c || c.get() == this; });
  r.emplace_back(this);
}

void Canvas::on_disable() {
  std::erase_if(registry(), [this](const WeakRef<Canvas>& c) { return !c || c.get() == this; });
}

std::vector<Canvas*> Canvas::active_roots() {
  std::vector<Canvas*> out;
  for (const WeakRef<Canvas>& c : registry()) {
    Canvas* canvas = c.get();
    if (canvas && canvas->is_active_and_enabled() && canvas->is_root()) out.push_back(canvas);
  }
  std::stable_sort(out.begin(), out.end(), [](const Canvas* a, const Canvas* b) {
    if (a->sort_order != b->sort_order) return a->sort_order < b->sort_order;
    return a->enable_order_ < b->enable_order_;
  });
  return out;
}

}  // namespace engine::ui
