#pragma once
// The enabled root canvases in draw order (bottom first), as ui::Canvas::active_roots() gives them,
// in a list kept between frames, so a frame neither allocates nor walks the whole object tree.
#include <span>
#include <vector>

namespace engine::ui {
class Canvas;
}

namespace engine::sdl {

class RootCanvases {
 public:
  std::span<ui::Canvas* const> current();

 private:
  std::vector<ui::Canvas*> list_;
};

}  // namespace engine::sdl
