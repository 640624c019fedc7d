/*
 * Keeps one process-wide list of weak references to enabled canvases, which enabling and disabling
 * edit, and turns it on request into a sorted list of usable roots. Root status is worked out by
 * walking the parents at each query, so it is not stored anywhere.
 */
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
  // Dropping this canvas's own entry first keeps it listed once even if enabling runs twice.
  std::erase_if(r, [this](const WeakRef<Canvas>& c) { return !c || c.get() == this; });
  r.emplace_back(this);
}

void Canvas::on_disable() {
  std::erase_if(registry(), [this](const WeakRef<Canvas>& c) { return !c || c.get() == this; });
}

std::vector<Canvas*> Canvas::active_roots() {
  std::vector<Canvas*> out;
  active_roots(out);
  return out;
}

void Canvas::active_roots(std::vector<Canvas*>& out) {
  out.clear();
  for (const WeakRef<Canvas>& c : registry()) {
    Canvas* canvas = c.get();
    if (canvas && canvas->is_active_and_enabled() && canvas->is_root()) out.push_back(canvas);
  }
  // A stable insertion sort: a handful of canvases, and no scratch buffer to allocate.
  auto before = [](const Canvas* a, const Canvas* b) {
    if (a->sort_order != b->sort_order) return a->sort_order < b->sort_order;
    // Sort orders 0, 1, 0, enabled in that sequence, come out as first, third, second.
    return a->enable_order_ < b->enable_order_;
  };
  for (std::size_t i = 1; i < out.size(); ++i)
    for (std::size_t j = i; j > 0 && before(out[j], out[j - 1]); --j) std::swap(out[j], out[j - 1]);
}

}  // namespace engine::ui
