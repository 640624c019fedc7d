// The ad controller's interstitial, requested by the ranking dialog. Nothing is shown until the
// controller lands and replaces this with its call; nothing here pretends to show an ad.
#include "src/online/ranking_dialog_pending.h"

#include "engine/core/log.h"

namespace bongaro::pending {

void DisplayInterstitial(int n) { engine::log::debug("interstitial {} requested (no ad controller yet)", n); }

}  // namespace bongaro::pending
