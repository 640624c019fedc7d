#include "src/ads/house_ads_setup.h"

#include "engine/platform/desktop_consent.h"
#include "engine/platform/house_ads.h"
#include "engine/ui/screen.h"
#include "src/ads/ad_overlay.h"
#include "src/build_settings.h"
#include "src/online/ncmb_request.h"
#include "src/online/online_bongaro_setup.h"
#include "engine/core/time.h"

namespace bongaro {

void setup_house_ads(std::optional<bool> consent_required, bool headless) {
  engine::ads::HouseAdSettings settings;
  if (const auto& backend = backend_settings()) {
    settings.base_url = std::string(ncmb::API_PROTOCOL) + "://" + backend->apiHost;
    if (!backend->caFile.empty()) settings.ca_file = backend->caFile;
    // Events are signed like every data-store request, so only the game can count them.
    NCMBSettings keys = *backend;
    settings.sign = [keys](engine::http::Request& r) {
      const std::string stamp = ncmb::timestamp_text(engine::utc_now());
      const std::string signature = ncmb::signature(keys, "POST", r.url, "", stamp);
      if (signature.empty()) return false;
      r.headers = {{ncmb::KEY_APPLICATION, keys.applicationKey},
                   {ncmb::KEY_TIMESTAMP, stamp},
                   {ncmb::KEY_SIGNATURE, signature},
                   {ncmb::KEY_CONTENT_TYPE, ncmb::VAL_CONTENT_TYPE}};
      return true;
    };
  }
  // The banner's share of the canvas's height, as pixels of the screen's height, so the layout's
  // conversion back to canvas units gives exactly the banner's height.
  settings.banner_height_pixels = [] {
    const auto& screen = engine::ui::screen();
    return AdOverlay::kBannerHeight / screen.reference_size().y * screen.height();
  };
  engine::ads::set_sdk(std::make_shared<engine::ads::HouseAdNetwork>(std::move(settings)));
  const bool required = consent_required ? *consent_required : !headless && build::kConsentRequired;
  engine::ads::set_consent(std::make_shared<engine::ads::DesktopConsent>(required));
}

void stop_house_ads() {
  engine::ads::set_sdk(nullptr);
  engine::ads::set_consent(nullptr);
}

}  // namespace bongaro
