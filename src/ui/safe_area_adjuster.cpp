/*
 * Recomputes the panel's anchors and lower offset at start and then periodically, so changes of
 * safe area or banner are picked up while running.
 */
#include "src/ui/safe_area_adjuster.h"

#include "engine/core/clone_map.h"
#include "engine/core/object.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/screen.h"
#include "src/ads/ad_manager.h"

namespace bongaro {

void SafeAreaAdjuster::remap(const engine::CloneMap& map) { rect = map.map(rect); }

void SafeAreaAdjuster::start() {
  thisrect = object()->get<engine::ui::RectTransform>();
  SizeUpdate();
  if (rect) engine::ui::rebuild_layout(rect->object());
}

void SafeAreaAdjuster::fixed_update() {
  // Runs on the first step and then every 30 steps.
  if (time % 30 == 0) {
    // Restarts at 1 because this step counts as the first of the next 30.
    time = 1;
    SizeUpdate();
  } else {
    ++time;
  }
}

void SafeAreaAdjuster::SizeUpdate() {
  if (!thisrect) return;
  const auto& screen = engine::ui::screen();
  const float height = screen.height();
  if (height <= 0) return;
  const engine::ui::Rect safe = screen.safe_area();
  // Anchors are fractions of the screen: height 2000 with a safe area from 100 to 1900 gives 0.05
  // and 0.95.
  thisrect->set_anchors({0, safe.y / height}, {1, (safe.y + safe.height) / height});
  if (AdManager::IsBannerShow() && rect) {
    // A 150 pixel banner on that screen lifts a 1000 unit panel by 75.
    thisrect->set_offset_min({0, AdManager::BannerHeight() / height * rect->height()});
  } else {
    thisrect->set_offset_min({0, 0});
  }
}

}  // namespace bongaro
