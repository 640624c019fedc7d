// AdManager: the statics, start-up (consent, SDK initialisation, the banner) and the banner's
// re-show timer.
#include "src/ads/ad_manager.h"

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/platform/network.h"
#include "engine/platform/preference_store.h"
#include "src/build_settings.h"

namespace bongaro {

bool AdManager::isLeave = false;
bool AdManager::isInitialized = false;
bool AdManager::isBannerShow = false;
bool AdManager::isBannerState = false;
float AdManager::bannerTimer = 0;
engine::ads::AdRequest AdManager::request;
std::shared_ptr<engine::ads::BannerView> AdManager::bannerView;
std::array<std::shared_ptr<engine::ads::InterstitialAd>, 4> AdManager::interstitial;
std::array<std::shared_ptr<engine::ads::RewardedAd>, 4> AdManager::rewardBasedVideo;

AdManager::AdManager()
    : BANNER_UNIT_ID(build::kBannerUnitId),
      INTERSTITIAL_UNIT_ID{build::kInterstitialUnitId0, build::kInterstitialUnitId1},
      REWARD_UNIT_ID(build::kRewardUnitId) {}

// Callbacks keep only the weak token, so a late answer never extends the controller's life. An
// expired token and one whose alive flag is down both give false, and the callback must then not
// touch `this`.
bool AdManager::Alive(const std::weak_ptr<engine::detail::Life>& life) {
  auto l = life.lock();
  return l && l->alive;
}

bool AdManager::IsBannerShow() { return isBannerShow; }

float AdManager::BannerHeight() { return bannerView ? bannerView->height_in_pixels() : 0.0f; }

// Falls back to full volume when none is stored. LoadReward and LoadInterstitial hand it to the
// SDK; a retry goes straight to the Create method and keeps the volume last set.
float AdManager::volume() const { return engine::preferences().get_float("volume", 1.0f); }

void AdManager::ResetStatics() {
  main.reset();
  isInitialized = false;
  isBannerShow = false;
  isBannerState = false;
  bannerTimer = 0;
  request = {};
  if (bannerView) bannerView->destroy();
  bannerView.reset();
  for (auto& ad : interstitial) ad.reset();
  for (auto& ad : rewardBasedVideo) ad.reset();
}

void AdManager::on_destroy() {
  // The live controller only goes with the whole run (or a test's engine). Its start-up state and
  // ads go with it even where `main` was pointed elsewhere meanwhile, or the next controller would
  // find them and skip its own start-up.
  if (live_) ResetStatics();
}

void AdManager::start() { start_routine(StartUp()); }

engine::Routine AdManager::StartUp() {
  // 1. A later controller only brings the banner back and goes.
  if (AdManager* live = main.get(); live && live != this) {
    if (isInitialized && isBannerShow) {
      engine::log::info("Start() Show banner");
      if (bannerView) bannerView->show();
    }
    engine::destroy(object());
    co_return;
  }
  // 2.
  main = this;
  live_ = true;
  engine::dont_destroy_on_load(object());
  if (isInitialized) co_return;

  // 3.
  while (!engine::network::reachable()) co_await engine::end_of_frame();

  // 4.
  engine::log::info("UMPシステム");
  engine::ads::ConsentRequestParameters parameters;
  parameters.tag_for_under_age_of_consent = false;
  engine::log::info("request {}", parameters.text());
  auto life = Life();
  engine::ads::consent().update(parameters, [this, life](engine::ads::ConsentError error) {
    if (Alive(life)) OnConsentInfoUpdated(error);
  });

  // 5. Nothing else happens until consent is settled.
  for (;;) {
    auto status = engine::ads::consent().status();
    if (status == engine::ads::ConsentStatus::obtained || status == engine::ads::ConsentStatus::not_required) break;
    co_await engine::wait_seconds(1);
  }

  // 6.
  initWaiting_ = true;
  engine::log::info("初期化とメディエーション読み込みテスト");
  engine::ads::sdk().initialize([this, life](const engine::ads::AdapterStatusMap& adapters) {
    if (!Alive(life)) return;
    for (const auto& [name, status] : adapters) {
      if (status.state == engine::ads::AdapterState::not_ready)
        engine::log::info("Adapter: {} not ready.", name);
      else
        engine::log::info("Adapter: {} is initialized.", name);
    }
    initWaiting_ = false;
  });
  engine::log::info("初期化待ち");
  while (initWaiting_) co_await engine::end_of_frame();

  // 7.
  engine::log::info("初期化OK");
  while (!engine::network::reachable()) co_await engine::end_of_frame();

  // 8.
  engine::ads::sdk().set_pause_app_under_full_screen(true);

  // 9.
  request = engine::ads::AdRequest{};
  isInitialized = true;
  isBannerShow = true;
  isBannerState = false;
  CreateBanner();

  // The game scene never loads its slots itself: rewarded slot 0 and interstitial slot 0 are
  // loaded here once, and again after each close of an ad of that slot.
  start_routine(LoadReward(0));
  start_routine(LoadInterstitial(0));
}

// Brings a hidden banner back. A click sets the timer to 0 and isBannerState to false; at 60.0 s
// the banner is still hidden, and the first frame past that shows it. Raising isBannerState then
// keeps later frames from showing it again, while the timer itself runs on.
void AdManager::update() {
  if (!isInitialized || !isBannerShow) return;
  bannerTimer += engine::time().delta_time();
  if (bannerTimer > 60.0f && !isBannerState) {
    isBannerState = true;
    if (bannerView) bannerView->show();
    engine::log::info("バナー広告時間経過再表示 {} {}", bannerTimer, isBannerShow);
  }
}

}  // namespace bongaro
