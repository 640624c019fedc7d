// AdManager's interstitial slots.
#include "engine/core/log.h"
#include "engine/platform/preference_store.h"
#include "src/ads/ad_manager.h"

namespace bongaro {
namespace {

// The slot array holds four entries but INTERSTITIAL_UNIT_ID only two, so loading must test
// against 2 or it would read past the end of the ids. The query and show methods test the array's
// size instead.
bool valid_interstitial_slot(int index) { return index >= 0 && index < 2; }

}  // namespace

// May be called before start-up has finished: it then polls once a second until the SDK is ready.
engine::Routine AdManager::LoadInterstitial(int index) {
  while (!isInitialized) co_await engine::wait_seconds(1);
  // Only slots 0 and 1 have a unit; any other index has nothing to load.
  if (!valid_interstitial_slot(index)) co_return;
  engine::ads::sdk().set_volume(volume());
  // A reference to the slot, so that the reset below empties the slot itself. An ad that can still
  // be shown is kept, which makes repeated calls harmless.
  if (auto& ad = interstitial[index]) {
    if (ad->can_show()) co_return;
    ad->destroy();
    ad.reset();
  }
  CreateInterstitial(index);
}

// Only starts the load; the slot stays empty until the callback fills it. The checks are repeated
// here because ReCreateInterstitial calls this directly, without passing through LoadInterstitial.
void AdManager::CreateInterstitial(int index) {
  if (!isInitialized || !valid_interstitial_slot(index)) return;
  if (interstitial[index]) {
    interstitial[index]->destroy();
    interstitial[index].reset();
  }
  auto life = Life();
  engine::ads::sdk().load_interstitial(
      INTERSTITIAL_UNIT_ID[index], engine::ads::AdRequest{},
      [this, life, index](std::shared_ptr<engine::ads::InterstitialAd> ad, engine::ads::AdError error) {
        if (!Alive(life)) return;
        if (!ad || error) {
          engine::log::error("interstitial ad failed to load an ad with error : {}", error.value_or("no ad"));
          start_routine(ReCreateInterstitial(index));
          return;
        }
        engine::log::info("Interstitial ad loaded with response : {}", ad->response_info());
        interstitial[index] = ad;
        // Captures the index and not the ad: an ad owned by its own handler would never be
        // released.
        ad->on_closed = [this, life, index] {
          engine::log::info("Interstitial OnAdClosed ");
          // The spent ad is replaced at once so that the next opening of the ranking has one.
          if (Alive(life)) start_routine(LoadInterstitial(index));
        };
        ad->on_opened = [] {
          auto& prefs = engine::preferences();
          prefs.set_int("ad_interstitial", prefs.get_int("ad_interstitial", 0) + 1);
          prefs.flush();
          engine::log::info("Interstitial OnAdOpened ");
        };
        ad->on_failed_to_present = [](const std::string& why) {
          engine::log::error("インタースティシャル広告 OnAdFailedToLoad {}", why);
        };
      });
}

bool AdManager::IsLoadedInterstitial(int index) const {
  if (!isInitialized || index < 0 || index >= static_cast<int>(interstitial.size())) return false;
  const auto& ad = interstitial[index];
  return ad && ad->can_show();
}

// An empty or out-of-range slot ends the routine at once. Otherwise it lasts half a second whether
// or not an ad could be shown, so its end does not mean that the ad was closed.
engine::Routine AdManager::DisplayInterstitial(int id) {
  if (!isInitialized || id < 0 || id >= static_cast<int>(interstitial.size()) || !interstitial[id]) co_return;
  engine::log::info("Show Interstitial");
  // Held here: a load finishing during the show may replace the slot.
  auto ad = interstitial[id];
  if (ad->can_show())
    ad->show();
  else
    engine::log::info("Interstitial is not ready yet.");
  co_await engine::wait_seconds(0.5f);
}

}  // namespace bongaro
