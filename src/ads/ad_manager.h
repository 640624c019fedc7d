#pragma once
// The game's single advertising controller: consent, SDK start-up, the banner, and interstitial and
// rewarded ads in numbered slots. What a rewarded ad pays is decided by the caller's `houshu` alone.
//
// Callers go through `main`:
//   AdManager::main->houshu = [this] { ... };                 // just before asking for the ad
//   start_routine(AdManager::main->ShowReward(0));            // on the caller's own object
//
// The controller's own operations live in one file per concern: ad_manager.cpp (start-up, the
// per-frame banner timer, the statics), ad_manager_consent.cpp, ad_manager_banner.cpp,
// ad_manager_interstitial.cpp, ad_manager_reward.cpp and ad_manager_retry.cpp.
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "engine/core/weak_ref.h"
#include "engine/platform/ads_sdk.h"
#include "engine/platform/consent.h"

namespace bongaro {

class AdManager : public engine::ComponentOf<AdManager> {
 public:
  // Unit identifiers, settings of the build (src/build_settings.h).
  AdManager();
  std::string BANNER_UNIT_ID;
  std::array<std::string, 2> INTERSTITIAL_UNIT_ID;
  std::string REWARD_UNIT_ID;

  // The live controller (set by the first one that starts); null before that and once it is gone.
  inline static engine::WeakRef<AdManager> main;
  // The app is being left for the share sheet: the next background/return pair is not an absence.
  static bool isLeave;
  // Consent settled, SDK initialised, shared request built.
  static bool isInitialized;

  // The shared request for every banner load, built once at initialisation.
  static engine::ads::AdRequest request;
  // The current banner (Part of the layout reads its height in pixels).
  static std::shared_ptr<engine::ads::BannerView> bannerView;
  static bool isBannerState;
  static float bannerTimer;
  static std::array<std::shared_ptr<engine::ads::InterstitialAd>, 4> interstitial;
  static std::array<std::shared_ptr<engine::ads::RewardedAd>, 4> rewardBasedVideo;

  // The reward action: runs when the user earns the reward of the rewarded ad being shown.
  std::function<void()> houshu;
  bool isReCreateBanner = false;
  bool isReCreateInterstitial = false;
  bool isReCreateReward = false;
  std::shared_ptr<engine::ads::ConsentForm> _consentForm;

  static bool IsBannerShow();
  // The banner's height in screen pixels; 0 without a banner.
  static float BannerHeight();

  engine::Routine LoadReward(int index);
  engine::Routine LoadInterstitial(int index);
  bool IsLoadedReward(int index) const;
  bool IsLoadedInterstitial(int index) const;
  engine::Routine ShowReward(int index);
  engine::Routine DisplayInterstitial(int id);

  void start() override;
  void update() override;
  void on_destroy() override;

  // Forgets the live controller and every ad (the controller that was live is gone). The live
  // controller's end calls it, whatever `main` has been pointed at since.
  static void ResetStatics();

 private:
  engine::Routine StartUp();
  // Consent form chain.
  void OnConsentInfoUpdated(engine::ads::ConsentError error);
  void LoadConsentForm();
  void OnLoadConsentForm(std::shared_ptr<engine::ads::ConsentForm> form, engine::ads::ConsentError error);
  void OnShowForm(engine::ads::ConsentError error);
  void LoadForm();
  // Banner.
  void CreateBanner();
  // Slots.
  void CreateInterstitial(int index);
  void CreateRewardBasedVideo(int index, std::string id);
  void HandleUserEarnedReward(const engine::ads::Reward& reward);
  // Retries.
  engine::Routine ReCreateBanner();
  engine::Routine ReCreateInterstitial(int id);
  engine::Routine ReCreateReward(int index, std::string id);

  // Callbacks of the SDK may arrive after this controller is gone; they check this first.
  std::weak_ptr<engine::detail::Life> Life() const { return life_token(); }
  static bool Alive(const std::weak_ptr<engine::detail::Life>& life);
  float volume() const;

  static bool isBannerShow;
  bool initWaiting_ = false;
  // This controller started up as the live one: its end forgets the statics.
  bool live_ = false;
};

}  // namespace bongaro
