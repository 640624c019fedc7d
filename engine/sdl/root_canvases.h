#pragma once
// The enabled root canvases in draw order (bottom first), as ui::Canvas::active_roots() gives them,
// without its per-call allocation: the order is asked for again only when the set of root canvases
// or one of their sort orders has changed since the last frame.
#include <span>
#include <vector>

#include "engine/core/weak_ref.h"

namespace engine::ui {
class Canvas;
}

namespace engine::sdl {

class RootCanvases {
 public:
  std::span<ui::Canvas* const> current();

 private:
  bool unchanged();
  std::vector<WeakRef<ui::Canvas>> cached_;
  std::vector<int> sort_orders_;
  std::vector<ui::Canvas*> list_;
  std::vector<ui::Canvas*> found_;
};

}  // namespace engine::sdl
