// AdManager's banner: created once initialised, shown when loaded, hidden by a click, destroyed
// and retried after a failed load.
#include "engine/core/log.h"
#include "src/ads/ad_manager.h"

namespace bongaro {

void AdManager::CreateBanner() {
  if (!isInitialized) return;
  if (bannerView) bannerView->destroy();
  bannerView = engine::ads::sdk().create_banner(BANNER_UNIT_ID, engine::ads::BannerPosition::bottom);
  if (!bannerView) {
    engine::log::error("バナー広告 失敗 no banner view");
    return;
  }
  auto life = Life();
  // A handler of a banner that has since been replaced must not touch the current one.
  std::weak_ptr<engine::ads::BannerView> self = bannerView;
  bannerView->on_full_screen_closed = [] { engine::log::info("Banner OnAdFullScreenContentClosed "); };
  bannerView->on_full_screen_opened = [] { engine::log::info("Banner OnAdFullScreenContentOpened "); };
  bannerView->on_clicked = [self] {
    engine::log::info("Banner OnAdClicked ");
    if (self.lock() != bannerView) return;
    bannerTimer = 0;
    isBannerState = false;
    bannerView->hide();
  };
  bannerView->on_loaded = [self] {
    engine::log::info("Banner OnAdLoaded ");
    engine::log::info("バナー広告 成功");
    if (self.lock() != bannerView) return;
    if (isBannerShow) {
      isBannerState = true;
      bannerView->show();
    } else {
      isBannerState = false;
      bannerView->hide();
    }
  };
  bannerView->on_load_failed = [this, life, self](const std::string& error) {
    engine::log::error("バナー広告 失敗 {}", error);
    if (self.lock() != bannerView) return;
    bannerView->destroy();
    bannerTimer = 0;
    isBannerState = false;
    if (Alive(life)) start_routine(ReCreateBanner());
  };
  engine::log::info("バナー広告 LOAD");
  bannerView->load(request);
  engine::log::info("バナー広告 LOADING");
}

}  // namespace bongaro
