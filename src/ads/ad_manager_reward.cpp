// AdManager's rewarded slots and the reward handler that runs the caller's `houshu`.
#include "engine/core/log.h"
#include "engine/platform/preference_store.h"
#include "src/ads/ad_manager.h"

namespace bongaro {
namespace {

// All four slots can be loaded, unlike the interstitial ones, because LoadReward uses the single
// REWARD_UNIT_ID for each of them.
bool valid_reward_slot(int index) { return index >= 0 && index < static_cast<int>(AdManager::rewardBasedVideo.size()); }

}  // namespace

// Waits for start-up, then leaves a showable ad in place. One that can no longer be shown is
// destroyed and its slot emptied before a new load is asked for.
engine::Routine AdManager::LoadReward(int index) {
  while (!isInitialized) co_await engine::wait_seconds(1);
  if (!valid_reward_slot(index)) co_return;
  engine::ads::sdk().set_volume(volume());
  if (auto& ad = rewardBasedVideo[index]) {
    engine::log::info("-----------------");
    if (ad->can_show()) {
      engine::log::info("LoadRewar  ロード済み");
      engine::log::info("-----------------");
      co_return;
    }
    engine::log::info("LoadRewar  ロード済みでない");
    engine::log::info("-----------------");
    ad->destroy();
    ad.reset();
  }
  CreateRewardBasedVideo(index, REWARD_UNIT_ID);
}

// The unit id travels with the load so that a retry after a failure asks for the same unit in the
// same slot. Until the callback succeeds the slot is empty and IsLoadedReward gives false.
void AdManager::CreateRewardBasedVideo(int index, std::string id) {
  if (!isInitialized || !valid_reward_slot(index)) return;
  if (rewardBasedVideo[index]) {
    rewardBasedVideo[index]->destroy();
    rewardBasedVideo[index].reset();
  }
  auto life = Life();
  engine::ads::sdk().load_rewarded(
      id, engine::ads::AdRequest{},
      [this, life, index, id](std::shared_ptr<engine::ads::RewardedAd> ad, engine::ads::AdError error) {
        if (!Alive(life)) return;
        if (!ad || error) {
          engine::log::error("Rewarded ad failed to load an ad with error : {}", error.value_or("no ad"));
          start_routine(ReCreateReward(index, id));
          return;
        }
        engine::log::info("Rewarded ad loaded with response : {}", ad->response_info());
        rewardBasedVideo[index] = ad;
        ad->on_failed_to_present = [](const std::string& why) { engine::log::info("reward_failed{}", why); };
        // Counts each closed ad, whether or not its reward was earned. The count needs nothing
        // from the controller, so the life check guards only the reload.
        ad->on_closed = [this, life, index] {
          engine::log::info("reward_closed");
          auto& prefs = engine::preferences();
          prefs.set_int("ad_reward", prefs.get_int("ad_reward", 0) + 1);
          prefs.flush();
          // The spent ad is replaced at once so that the next offer finds one ready.
          if (Alive(life)) start_routine(LoadReward(index));
        };
        ad->on_paid = [](std::int64_t value, const std::string& currency) {
          engine::log::info("reward_paid");
          engine::log::info("Rewarded ad paid {} {}.", value, currency);
        };
        ad->on_opened = [] { engine::log::info("reward_opened"); };
      });
}

bool AdManager::IsLoadedReward(int index) const {
  if (!isInitialized || !valid_reward_slot(index)) return false;
  const auto& ad = rewardBasedVideo[index];
  return ad && ad->can_show();
}

// The caller sets `houshu` before starting this. The local copy of the pointer keeps the ad owned
// by the routine even if the slot is refilled meanwhile.
engine::Routine AdManager::ShowReward(int index) {
  if (!isInitialized || !valid_reward_slot(index) || !rewardBasedVideo[index]) co_return;
  auto ad = rewardBasedVideo[index];
  if (ad->can_show()) {
    auto life = Life();
    // The reward is paid from this callback and not when the routine ends: the routine finishes
    // half a second after the call, which may be while the ad is still playing.
    ad->show([this, life](const engine::ads::Reward& reward) {
      if (Alive(life)) HandleUserEarnedReward(reward);
    });
  }
  co_await engine::wait_seconds(0.5f);
}

// `houshu` stays set after it has run, so each caller must assign its own before asking for an ad.
// The test is needed because calling an empty std::function throws.
void AdManager::HandleUserEarnedReward(const engine::ads::Reward& reward) {
  // What the player gets is the caller's action alone; the network's type and amount are logged.
  if (houshu) houshu();
  engine::log::info("{} {}", reward.type, reward.amount);
}

}  // namespace bongaro
