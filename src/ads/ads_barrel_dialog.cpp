/*
 * Refreshes the barrel offer on every fixed step: the gauge bar and its percentage, the countdown,
 * and the mask over the ad button. SetTime() stores the end of the wait as text through Key, and
 * fixed_update() parses it back each step. The button is uncovered only when the wait is over and
 * rewarded slot 0 has an ad loaded.
 */
#include "src/ads/ads_barrel_dialog.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/ui/graphic.h"
#include "src/ads/ad_manager.h"
#include "src/game/title_manager.h"
#include "src/state/key.h"
#include "src/state/utc_time.h"

namespace bongaro {
namespace {

constexpr auto kWait = std::chrono::minutes(3);

std::string two_digits(long long v) {
  char buf[24];
  // The sign is printed apart because %02lld counts it in the width: -5 would come out as "-5",
  // not "-05".
  if (v < 0)
    std::snprintf(buf, sizeof buf, "-%02lld", -v);
  else
    std::snprintf(buf, sizeof buf, "%02lld", v);
  return buf;
}

}  // namespace

std::string countdown_text(long long seconds) { return two_digits(seconds / 60) + ":" + two_digits(seconds % 60); }

void AdsBarrelDialog::SetTime() { Key::SaveMaxTime(utc_text(engine::utc_now() + kWait)); }

void AdsBarrelDialog::fixed_update() {
  // Without a manager or a positive maximum the fill is 0, which avoids dividing by zero. A gauge
  // of 50 against 40 scales the bar to 1.25 while the text reads 100%.
  const int max = titleManager ? titleManager->taruGaugeMax() : 0;
  // The bar is drawn past its end when a shrunken maximum lies below the gauge; the text stops at 100.
  const float fill = max > 0 ? static_cast<float>(Key::taru_gauge()) / static_cast<float>(max) : 0.0f;
  if (barrelGaugeTransform) barrelGaugeTransform->transform().local_scale = {1, fill, 1};
  if (barrelGaugeText)
    barrelGaugeText->text = std::to_string(static_cast<int>(std::clamp(fill * 100.0f, 0.0f, 100.0f))) + "%";

  // Stays true when no instant is stored or it cannot be read, so only the ad's readiness then
  // matters.
  bool waited = true;
  if (!Key::maxTime().empty()) {
    // A stored instant that cannot be read counts as none; it is reported once, not every step.
    auto until = parse_utc_text(Key::maxTime());
    if (!until && unreadable_ != Key::maxTime()) {
      unreadable_ = Key::maxTime();
      engine::log::warn("maxTime is not an instant: \"{}\"; the offer does not wait", unreadable_);
    }
    if (until) {
      const auto left = std::chrono::duration_cast<std::chrono::seconds>(*until - engine::utc_now()).count();
      if (textTime) textTime->text = countdown_text(left);
      waited = *until < engine::utc_now();
    }
  }

  if (buttonMask) buttonMask->set_active(false);
  AdManager* ads = AdManager::main.get();
  // The mask was just taken off; returning here leaves it off, and every other path puts it back
  // on.
  if (waited && ads && ads->IsLoadedReward(0)) return;
  if (waited && textTime) textTime->text = "loading";
  if (buttonMask) buttonMask->set_active(true);
}

}  // namespace bongaro
