#include "src/ads/ad_overlay.h"

#include <fmt/format.h>

#include "engine/core/clone_map.h"
#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/platform/desktop_consent.h"
#include "engine/platform/house_ads.h"
#include "engine/sdl/sprites.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace bongaro {
namespace {

void show(engine::Object* o, bool on) {
  if (o && o->active_self() != on) o->set_active(on);
}

bool upload(const char* name, const engine::ads::HouseCreative& creative) {
  if (!creative.picture) return false;
  engine::sdl::SpriteImage image;
  image.width = creative.picture->width;
  image.height = creative.picture->height;
  image.rgba = creative.picture->rgba;
  return engine::sdl::set_sprite(name, std::move(image));
}

// The largest size of the picture's shape that fits the canvas.
engine::Vec2 fit(const engine::ads::HousePicture& p, engine::Vec2 area) {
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
}

bool AdOverlay::runs_while_away() const {
  return (fullScreen && fullScreen->active_self()) || (consentForm && consentForm->active_self());
}

void AdOverlay::update() {
  engine::ads::HouseAdNetwork* net = Network();
  if (net) net->advance(engine::time().delta_time());

  const auto* b = net ? net->banner() : nullptr;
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
    show(skipButton, f->rewarded && !f->earned);
    if (countdown) {
      show(countdown->object(), f->rewarded);
      countdown->text = f->earned ? "報酬を獲得しました！\nReward earned!"
                                  : fmt::format("あと {} 秒で報酬\nReward in {} s", f->seconds_left(), f->seconds_left());
    }
  }

  engine::ads::DesktopConsent* consent = Consent();
  show(consentForm, consent && consent->form_showing());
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
