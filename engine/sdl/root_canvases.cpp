/*
 * The span views list_, so the next call may change it.
 */
#include "engine/sdl/root_canvases.h"

#include "engine/ui/canvas.h"

namespace engine::sdl {

std::span<ui::Canvas* const> RootCanvases::current() {
  ui::Canvas::active_roots(list_);
  return list_;
}

}  // namespace engine::sdl
