#include "engine/sdl/root_canvases.h"

#include <algorithm>

#include "engine/core/object.h"
#include "engine/core/scene_graph.h"
#include "engine/ui/canvas.h"

namespace engine::sdl {
namespace {

// Enabled canvases with no canvas above them, in tree order.
void collect(Object* o, std::vector<ui::Canvas*>& out) {
  if (!o->active_in_hierarchy()) return;
  // Any canvas here, switched off or not, makes the ones below part of its tree.
  if (auto* canvas = o->get<ui::Canvas>()) {
    if (canvas->enabled()) out.push_back(canvas);
    return;
  }
  for (Object* child : o->children()) collect(child, out);
}

}  // namespace

bool RootCanvases::unchanged() {
  found_.clear();
  for (Object* root : detail::scene_graph().roots) collect(root, found_);
  if (found_.size() != cached_.size()) return false;
  for (std::size_t i = 0; i < cached_.size(); ++i) {
    ui::Canvas* c = cached_[i].get();
    if (!c || c != list_[i] || c->sort_order != sort_orders_[i]) return false;
    if (std::find(found_.begin(), found_.end(), c) == found_.end()) return false;
  }
  return true;
}

std::span<ui::Canvas* const> RootCanvases::current() {
  if (unchanged()) return list_;
  list_ = ui::Canvas::active_roots();
  cached_.assign(list_.begin(), list_.end());
  sort_orders_.clear();
  for (ui::Canvas* c : list_) sort_orders_.push_back(c->sort_order);
  return list_;
}

}  // namespace engine::sdl
