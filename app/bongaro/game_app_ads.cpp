// The script commands for the desktop's ads: watching or closing the full-screen ad on screen and
// answering the consent form.
#include "app/bongaro/game_app.h"
#include "engine/core/engine.h"
#include "engine/platform/desktop_consent.h"
#include "engine/platform/house_ads.h"
#include "src/ads/ad_overlay.h"

namespace bongaro::app {

std::string GameApp::execute_ad(const ScriptCommand& c) {
  const std::string where = "line " + std::to_string(c.line) + ": ";
  if (c.kind == ScriptCommand::Kind::consent) {
    engine::ads::DesktopConsent* consent = AdOverlay::Consent();
    if (!consent || !consent->form_showing()) return where + "no consent form is shown";
    if (c.text == "accept")
      consent->accept();
    else
      consent->decline();
    frame(kHeadlessFrame);
    return {};
  }
  engine::ads::HouseAdNetwork* net = AdOverlay::Network();
  if (!net || !net->full_screen()) return where + "no full-screen ad is shown";
  if (c.text == "watch") {
    // Game time runs until the close button is there (a rewarded ad has paid by then).
    while (net->full_screen() && !net->full_screen()->can_close && !engine_->quit_requested()) frame(kHeadlessFrame);
    frame(kHeadlessFrame);
  }
  net->close_full_screen();
  frame(kHeadlessFrame);
  return {};
}

}  // namespace bongaro::app
