// The controller's surface before the ads SDK exists: no ad is ever loaded, so nothing is shown and
// no reward is earned. Replaced by the controller itself.
#include "src/ads/ad_manager.h"

namespace bongaro {

AdManager* AdManager::main = nullptr;
bool AdManager::isLeave = false;
bool AdManager::isInitialized = false;

bool AdManager::IsBannerShow() { return false; }
engine::Routine AdManager::LoadReward(int /*index*/) { co_return; }
engine::Routine AdManager::LoadInterstitial(int /*index*/) { co_return; }
bool AdManager::IsLoadedReward(int /*index*/) const { return false; }
bool AdManager::IsLoadedInterstitial(int /*index*/) const { return false; }
engine::Routine AdManager::ShowReward(int /*index*/) { co_return; }
engine::Routine AdManager::DisplayInterstitial(int /*id*/) { co_return; }

}  // namespace bongaro
