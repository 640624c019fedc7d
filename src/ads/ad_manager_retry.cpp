// AdManager's retries: a failed load of a kind is tried again 3 s later, unless a retry of that kind
// is already waiting (then this request is dropped). No limit on attempts.
#include "src/ads/ad_manager.h"

namespace bongaro {

engine::Routine AdManager::ReCreateBanner() {
  if (isReCreateBanner) co_return;
  isReCreateBanner = true;
  co_await engine::wait_seconds(3);
  CreateBanner();
  isReCreateBanner = false;
}

engine::Routine AdManager::ReCreateInterstitial(int id) {
  if (isReCreateInterstitial) co_return;
  isReCreateInterstitial = true;
  co_await engine::wait_seconds(3);
  CreateInterstitial(id);
  isReCreateInterstitial = false;
}

engine::Routine AdManager::ReCreateReward(int index, std::string id) {
  if (isReCreateReward) co_return;
  isReCreateReward = true;
  co_await engine::wait_seconds(3);
  CreateRewardBasedVideo(index, id);
  isReCreateReward = false;
}

}  // namespace bongaro
