#pragma once
// Draws what the desktop's house-ad network and consent platform have on screen, over everything:
// the banner at the bottom of the canvas, a full-screen interstitial or rewarded ad with its close
// button and countdown, and the consent form. Presses go back to the network and the platform.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/ui/keys.h"

namespace engine {
class Object;
namespace ui {
class Image;
class Label;
}  // namespace ui
namespace ads {
class HouseAdNetwork;
class DesktopConsent;
}  // namespace ads
}  // namespace engine

namespace bongaro {

class AdOverlay : public engine::ComponentOf<AdOverlay> {
 public:
  // Canvas units: the standard 320 x 50 banner across the canvas's width.
  static constexpr float kBannerHeight = 720.0f * 50.0f / 320.0f;
  static constexpr const char* kBannerSprite = "house_ad_banner";
  static constexpr const char* kFullScreenSprite = "house_ad_full_screen";

  engine::ui::Image* banner = nullptr;
  engine::Object* fullScreen = nullptr;
  engine::ui::Image* fullPicture = nullptr;
  engine::Object* closeButton = nullptr;
  engine::Object* skipButton = nullptr;
  engine::ui::Label* countdown = nullptr;
  engine::Object* consentForm = nullptr;
  // The form's two answers and the ring that marks the one the keyboard has chosen.
  engine::Object* consentDecline = nullptr;
  engine::Object* consentAccept = nullptr;
  engine::Object* consentFocus = nullptr;
  // The answer chosen with the keys: -1 none yet, 0 decline, 1 accept.
  int consentChoice = -1;

  void on_enable() override;
  void on_disable() override;
  void update() override;
  // A full-screen ad or the consent form is the platform's own and goes on while the app is away.
  bool runs_while_away() const override;
  void remap(const engine::CloneMap& map) override;

  // The installed desktop network and consent platform; null under another SDK (tests).
  static engine::ads::HouseAdNetwork* Network();
  static engine::ads::DesktopConsent* Consent();

  // Button actions.
  void ClickBanner();
  void ClickFullScreen();
  void CloseFullScreen();
  void AcceptConsent();
  void DeclineConsent();

 private:
  // Tab or the arrows choose an answer of the consent form, Enter gives the chosen one.
  void OnKey(const engine::ui::KeyEvent& e);
  void ShowConsentChoice();

  engine::ui::KeyListenerId listener_ = 0;
  bool listening_ = false;
  std::uint64_t bannerSerial_ = 0;
  std::uint64_t fullSerial_ = 0;
};

}  // namespace bongaro
