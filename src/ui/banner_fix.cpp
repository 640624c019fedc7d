/*
 * Sets a panel's lower offset to 90/320 of its width: 640 wide gives 180.
 */
#include "src/ui/banner_fix.h"

#include "engine/core/object.h"
#include "engine/ui/rect_transform.h"

namespace bongaro {

void BannerFix::Fix() {
  auto* panel = object()->get<engine::ui::RectTransform>();
  if (!panel) return;
  panel->set_offset_min({0, kMarginPerWidth * panel->width()});
}

}  // namespace bongaro
