/*
 * Each frame advances the desktop ad network and mirrors its state, and the consent platform's,
 * onto scene objects. Drawing is polled: update() asks for the current banner, full-screen ad and
 * form, uploads a picture when its serial changes, and switches objects on or off to match. Input
 * goes the other way, as button actions and keys are passed to the network or the consent
 * platform, and the outcome shows when update() next reads their state. Under another SDK both
 * lookups give null and everything stays hidden.
 */
#include "src/ads/ad_overlay.h"

#include <fmt/format.h>

#include "engine/core/clone_map.h"
#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/platform/desktop_consent.h"
#include "engine/platform/house_ads.h"
#include "engine/ui/sprites.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace bongaro {
namespace {

// update() calls this every frame, so set_active runs only on a real change; a null object is
// skipped.
void show(engine::Object* o, bool on) {
  if (o && o->active_self() != on) o->set_active(on);
}

// False when there is no picture or set_sprite refuses it; the caller then keeps its old serial
// and so tries again next frame.
bool upload(const char* name, const engine::ads::HouseCreative& creative) {
  if (!creative.picture) return false;
  engine::ui::SpriteImage image;
  image.width = creative.picture->width;
  image.height = creative.picture->height;
  image.rgba = creative.picture->rgba;
  return engine::ui::set_sprite(name, std::move(image));
}

// The largest size of the picture's shape that fits the canvas.
engine::Vec2 fit(const engine::ads::HousePicture& p, engine::Vec2 area) {
  // The tighter side decides: a 320 x 50 picture in 720 x 1280 gives min(2.25, 25.6) = 2.25, so
  // 720 x 112.5. Both sides of the picture must be non-zero.
  const float scale = std::min(area.x / static_cast<float>(p.width), area.y / static_cast<float>(p.height));
  return {p.width * scale, p.height * scale};
}

}  // namespace

engine::ads::HouseAdNetwork* AdOverlay::Network() {
  return dynamic_cast<engine::ads::HouseAdNetwork*>(&engine::ads::sdk());
}

engine::ads::DesktopConsent* AdOverlay::Consent() {
  return dynamic_cast<engine::ads::DesktopConsent*>(&engine::ads::consent());
}

void AdOverlay::remap(const engine::CloneMap& map) {
  banner = map.map(banner);
  fullScreen = map.map(fullScreen);
  fullPicture = map.map(fullPicture);
  closeButton = map.map(closeButton);
  skipButton = map.map(skipButton);
  countdown = map.map(countdown);
  consentForm = map.map(consentForm);
  consentDecline = map.map(consentDecline);
  consentAccept = map.map(consentAccept);
  consentFocus = map.map(consentFocus);
}

void AdOverlay::on_enable() {
  if (listening_) return;
  // The handler captures this, so on_disable() has to remove it; listening_ keeps registration and
  // removal paired.
  listener_ = engine::ui::add_key_listener([this](const engine::ui::KeyEvent& e) { OnKey(e); });
  listening_ = true;
}

void AdOverlay::on_disable() {
  if (!listening_) return;
  engine::ui::remove_key_listener(listener_);
  listening_ = false;
}

void AdOverlay::OnKey(const engine::ui::KeyEvent& e) {
  namespace sc = engine::ui::scancode;
  // The listener stays registered while the overlay is enabled, so key releases and keys pressed
  // with no form visible are dropped here.
  if (!e.down || !consentForm || !consentForm->active_in_hierarchy()) return;
  switch (e.scancode) {
    case sc::left: consentChoice = 0; break;
    case sc::right: consentChoice = 1; break;
    case sc::tab:
    case sc::up:
    // From no choice (-1) the first press picks decline (0); after that 1 - choice swaps between 0
    // and 1.
    case sc::down: consentChoice = consentChoice < 0 ? 0 : 1 - consentChoice; break;
    case sc::enter:
    case sc::keypad_enter:
      // Nothing is given before the player has chosen.
      if (consentChoice == 1) AcceptConsent();
      if (consentChoice == 0) DeclineConsent();
      return;
    default: return;
  }
  ShowConsentChoice();
}

void AdOverlay::ShowConsentChoice() {
  if (!consentFocus) return;
  engine::Object* chosen = consentChoice == 1 ? consentAccept : consentChoice == 0 ? consentDecline : nullptr;
  auto* ring = consentFocus->get<engine::ui::RectTransform>();
  auto* at = chosen ? chosen->get<engine::ui::RectTransform>() : nullptr;
  // The ring is hidden while nothing is chosen, and also when either rect is missing, since it
  // could not be placed.
  show(consentFocus, ring && at);
  if (!ring || !at) return;
  ring->anchored_position = at->anchored_position;
}

bool AdOverlay::runs_while_away() const {
  return (fullScreen && fullScreen->active_self()) || (consentForm && consentForm->active_self());
}

void AdOverlay::update() {
  engine::ads::HouseAdNetwork* net = Network();
  // Advanced before anything is read, so the banner, countdown and buttons below reflect this
  // frame.
  if (net) net->advance(engine::time().delta_time());

  const auto* b = net ? net->banner() : nullptr;
  // The serial is recorded only after a successful upload, which keeps the banner hidden until its
  // own picture is in the sprite.
  if (b && b->creative.serial != bannerSerial_ && upload(kBannerSprite, b->creative)) bannerSerial_ = b->creative.serial;
  if (banner) show(banner->object(), b && bannerSerial_ == b->creative.serial);

  const auto* f = net ? net->full_screen() : nullptr;
  if (f && f->creative.serial != fullSerial_ && upload(kFullScreenSprite, f->creative)) {
    fullSerial_ = f->creative.serial;
    if (fullPicture && f->creative.picture)
      if (auto* rect = fullPicture->object()->get<engine::ui::RectTransform>())
        rect->size_delta = fit(*f->creative.picture, {720, 1280});
  }
  show(fullScreen, f != nullptr);
  if (f) {
    show(closeButton, f->can_close);
    // Offered only until the reward is earned; the close button follows can_close independently.
    show(skipButton, f->rewarded && !f->earned);
    if (countdown) {
      show(countdown->object(), f->rewarded);
      countdown->text = f->earned ? "報酬を獲得しました！\nReward earned!"
                                  : fmt::format("あと {} 秒で報酬\nReward in {} s", f->seconds_left(), f->seconds_left());
    }
  }

  engine::ads::DesktopConsent* consent = Consent();
  const bool form = consent && consent->form_showing();
  // Compared before show() below updates the object, as that difference is what marks the form
  // opening or closing.
  if (consentForm && form != consentForm->active_self()) {
    consentChoice = -1;  // each showing of the form starts with nothing chosen
    ShowConsentChoice();
  }
  show(consentForm, form);
}

void AdOverlay::ClickBanner() {
  if (auto* net = Network()) net->click_banner();
}
void AdOverlay::ClickFullScreen() {
  if (auto* net = Network()) net->click_full_screen();
}
void AdOverlay::CloseFullScreen() {
  if (auto* net = Network()) net->close_full_screen();
}
void AdOverlay::AcceptConsent() {
  if (auto* c = Consent()) c->accept();
}
void AdOverlay::DeclineConsent() {
  if (auto* c = Consent()) c->decline();
}

}  // namespace bongaro
