#pragma once
// The game's single advertising controller: consent, SDK start-up, the banner, and interstitial and
// rewarded ads in numbered slots. What a rewarded ad pays is decided by the caller's `houshu` alone.
//
// Callers go through `main`:
//   AdManager::main->houshu = [this] { ... };                 // just before asking for the ad
//   start_routine(AdManager::main->ShowReward(0));            // on the caller's own object
#include <functional>

#include "engine/core/component.h"
#include "engine/core/routine.h"

namespace bongaro {

class AdManager : public engine::ComponentOf<AdManager> {
 public:
  // The live controller (set by the first one that starts); null before that.
  static AdManager* main;
  // The app is being left for the share sheet: the next background/return pair is not an absence.
  static bool isLeave;
  // Consent settled, SDK initialised, shared request built.
  static bool isInitialized;

  // The reward action: runs when the user earns the reward of the rewarded ad being shown.
  std::function<void()> houshu;

  static bool IsBannerShow();

  engine::Routine LoadReward(int index);
  engine::Routine LoadInterstitial(int index);
  bool IsLoadedReward(int index) const;
  bool IsLoadedInterstitial(int index) const;
  engine::Routine ShowReward(int index);
  engine::Routine DisplayInterstitial(int id);
};

}  // namespace bongaro
