#pragma once
// The root of a user-interface tree: a fixed reference size (720 x 1280 by default) letterboxed into
// the screen. Enabled root canvases receive pointer input, the one with the higher sort order on
// top (equal orders: the one enabled later on top). A canvas under another canvas is part of that
// one's tree.
#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/ui/geometry.h"

namespace engine::ui {

class Canvas : public ComponentOf<Canvas> {
 public:
  Vec2 reference_size = kReferenceSize;
  int sort_order = 0;

  Rect rect() const { return {0, 0, reference_size.x, reference_size.y}; }
  // No Canvas above it.
  bool is_root() const;

  void on_enable() override;
  void on_disable() override;

  // Enabled root canvases, bottom first (draw order).
  static std::vector<Canvas*> active_roots();
  // The same into `out`, which keeps its storage between calls.
  static void active_roots(std::vector<Canvas*>& out);

 private:
  std::uint64_t enable_order_ = 0;
};

}  // namespace engine::ui
