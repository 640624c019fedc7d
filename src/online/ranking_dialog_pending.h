#pragma once
// Calls of the ranking dialog into the ad controller, which is not built yet. Each turns into the
// controller's own call once it lands (see ranking_dialog_pending.cpp).
namespace bongaro::pending {

// AdManager.main->DisplayInterstitial(n).
void DisplayInterstitial(int n);

}  // namespace bongaro::pending
