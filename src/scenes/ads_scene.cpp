/*
 * Builds the ad layer as one switched-off object with its own canvas, holding the banner, the
 * full-screen ad and the consent form. Each builder stores its widgets in the AdOverlay, and the
 * buttons call back into that same overlay, so no ad logic runs here. The finished object is
 * handed to the TitleManager. The HUD, the dialogs and the update dialog then get an adjuster, so
 * they must be built before build_ads is called.
 */
#include "src/scenes/ads_scene.h"

#include "engine/core/object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "src/ads/ad_manager.h"
#include "src/ads/ad_overlay.h"
#include "src/game/title_manager.h"
#include "src/scenes/game_scene.h"
#include "src/scenes/ui_builder.h"
#include "src/ui/safe_area_adjuster.h"

namespace bongaro::scenes {
namespace {

using engine::Object;
namespace ui = engine::ui;

constexpr const char* kConsentTitle = "広告についてのお願い / About the ads";
constexpr const char* kConsentText =
    "このゲームは、ゲームのサーバーから届く広告を表示します。サーバーは広告ごとに、"
    "1日に表示・クリック・報酬獲得が何回あったかだけを数えます。名前や端末の識別子など、"
    "あなたを特定する情報は集めません。同意しなくても、ゲームはそのまま遊べます。";
// Both languages make the same statement about what is counted, so a change to one needs the same
// change in the other.
constexpr const char* kConsentTextEng =
    "The game shows ads from its own server. For each ad the server only counts how many times a "
    "day it was shown, clicked and rewarded, so we can tell which ads work. Nothing that identifies "
    "you or your device is collected. You can play just the same if you decline.";

void build_full_screen(Object* root, AdOverlay& overlay) {
  ui::Image* back = panel(root, "fullScreen", Place::fill(), engine::Color::black());
  overlay.fullScreen = back->object();
  // The listeners outlive this call, so they capture a copy of the pointer. It stays good as long
  // as the overlay does, and the buttons hang below the overlay's own object.
  AdOverlay* o = &overlay;
  overlay.fullPicture = panel(overlay.fullScreen, "picture", Place::center({0, 0}, {720, 1280}), engine::Color::white());
  overlay.fullPicture->sprite = AdOverlay::kFullScreenSprite;
  // The picture itself is the button. Nothing is bound to the black around it, which shows where
  // the canvas is larger than 720 x 1280.
  overlay.fullPicture->object()->add<ui::Button>().add_listener([o] { o->ClickFullScreen(); });

  ui::Image* mark = panel(overlay.fullScreen, "adMark", Place::at({0, 0}, {70, 40}, {110, 50}), engine::Color{0, 0, 0, 0.6f}, 12);
  mark->raycast_target = false;
  label(mark->object(), "text", Place::fill(), "広告 / Ad", 22);
  overlay.countdown = label(overlay.fullScreen, "countdown", Place::at({0.5f, 1}, {0, -60}, {440, 90}), "", 30);
  overlay.countdown->outline = true;
  // Skip and close make the same call without an argument, so the overlay can tell them apart only
  // by its own state. Both are made after the picture and so lie over it.
  overlay.skipButton = button(overlay.fullScreen, "skip", Place::at({1, 0}, {-115, 45}, {200, 60}),
                              "スキップ / Skip", engine::Color{0, 0, 0, 0.6f}, [o] { o->CloseFullScreen(); })
                           ->object();
  overlay.closeButton = button(overlay.fullScreen, "close", Place::at({1, 1}, {-70, -60}, {100, 100}), "×",
                               palette::kAccent, [o] { o->CloseFullScreen(); })
                            ->object();
  overlay.fullScreen->set_active(false);
}

void build_consent_form(Object* root, AdOverlay& overlay) {
  Object* form = dialog(root, "consentForm", {660, 900}, false);
  overlay.consentForm = form;
  AdOverlay* o = &overlay;
  label(form, "title", Place::center({0, 355}, {600, 110}), kConsentTitle, 34, palette::kInk)->bold = true;
  ui::Label* text = label(form, "text", Place::center({0, 160}, {580, 250}), kConsentText, 29, palette::kInk);
  text->alignment = ui::TextAlignment::upper_left;
  ui::Label* eng = label(form, "text_eng", Place::center({0, -40}, {580, 210}), kConsentTextEng, 25, palette::kInk);
  eng->alignment = ui::TextAlignment::upper_left;
  // The ring around the answer chosen with the keyboard, drawn behind the buttons.
  ui::Image* ring = panel(form, "focus", Place::center({150, -350}, {290, 120}), palette::kInk, 40);
  // The ring is 290 x 120 around buttons of 270 x 100, so 10 units show on each side. Accept spans
  // x 15 to 285 and the ring 5 to 295, which keeps it off the other button.
  ring->raycast_target = false;
  overlay.consentFocus = ring->object();
  overlay.consentFocus->set_active(false);
  overlay.consentAccept = button(form, "accept", Place::center({150, -350}, {270, 100}), "同意する\nAccept",
                                 palette::kAccent, [o] { o->AcceptConsent(); })
                              ->object();
  overlay.consentDecline = button(form, "decline", Place::center({-150, -350}, {270, 100}), "同意しない\nDecline",
                                  palette::kButton, [o] { o->DeclineConsent(); })
                               ->object();
  // Two lines each, Japanese over English, so no line breaks inside either.
  for (Object* b : {overlay.consentAccept, overlay.consentDecline})
    if (auto* caption = b->find("text")) caption->get<ui::Label>()->font_size = 30;
}

}  // namespace

void build_ads(GameScene& g) {
  // Its own root canvas, above the game's: TitleManager switches it on at start-up.
  Object* ad = Object::create("ad");
  // Switched off before the components go on, so the overlay is not active while its widget
  // pointers are still null.
  ad->set_active(false);
  ad->add<ui::RectTransform>();
  ad->add<ui::Canvas>().sort_order = 100;
  ad->add<AdManager>();
  AdOverlay& overlay = ad->add<AdOverlay>();
  AdOverlay* o = &overlay;

  // Raised by half its height, so the banner's lower side rests on the bottom edge.
  overlay.banner = panel(ad, "banner", Place::at({0.5f, 0}, {0, AdOverlay::kBannerHeight / 2}, {720, AdOverlay::kBannerHeight}),
                         engine::Color::white());
  overlay.banner->sprite = AdOverlay::kBannerSprite;
  overlay.banner->object()->add<ui::Button>().add_listener([o] { o->ClickBanner(); });
  overlay.banner->object()->set_active(false);
  // Later siblings are drawn over earlier ones: the full-screen ad covers the banner, and the
  // consent form covers both.
  build_full_screen(ad, overlay);
  build_consent_form(ad, overlay);
  g.title->ad = ad;

  // The main interface, the dialogs and the update dialog keep clear of the banner once the
  // controller wants it: a touch on a control never lands on the advertiser's page.
  for (Object* room : {g.hud, g.dialogs, g.title->versionDialog}) {
    if (!room) continue;
    auto& safe = room->add<SafeAreaAdjuster>();
    safe.rect = g.canvas->get<ui::RectTransform>();
  }
}

}  // namespace bongaro::scenes
