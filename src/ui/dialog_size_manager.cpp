/*
 * Fits a dialog body's height to its content each fixed step, once all three panels are set.
 */
#include "src/ui/dialog_size_manager.h"

#include <algorithm>

#include "engine/core/clone_map.h"
#include "engine/ui/rect_transform.h"

namespace bongaro {

void DialogSizeManager::fixed_update() {
  if (!targetRect || !mainRect || !limitRect) return;
  // With offset 40 and limit 320, content of 200 gives 240 and content of 300 gives 320.
  const float height = std::min(offset + targetRect->height(), limitRect->height());
  mainRect->set_size({mainRect->width(), height});
}

void DialogSizeManager::remap(const engine::CloneMap& map) {
  targetRect = map.map(targetRect);
  mainRect = map.map(mainRect);
  limitRect = map.map(limitRect);
}

}  // namespace bongaro
