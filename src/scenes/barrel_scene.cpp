/*
 * Builds what the barrel event and the buff orbs need in the game scene: the BuffManager, the
 * prize dialog, the offer to fill the gauge by an ad, the notice that everything is collected, the
 * barrel's effects and the orb help. The builders fill panels and objects that the TitleManager
 * already points to, and a missing one is skipped. Widgets are passed on through pointers in the
 * BuffManager, the TitleManager and the dialogs' own components, and presses go back to the
 * TitleManager. The orbs must exist before their help dialog is built from them.
 */
#include "src/scenes/barrel_scene.h"

#include <string>

#include "engine/core/object.h"
#include "engine/ui/fade_group.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/world/particle_system.h"
#include "src/ads/ads_barrel_dialog.h"
#include "src/ads/out_of_stock_dialog.h"
#include "src/assets/icons.h"
#include "src/assets/prize_icons.h"
#include "src/game/title_manager.h"
#include "src/performance/buff_manager.h"
#include "src/scenes/buff_orbs.h"
#include "src/scenes/game_scene.h"
#include "src/scenes/ui_builder.h"

namespace bongaro::scenes {
namespace {

using engine::Color;
using engine::Object;
using engine::Vec2;
using engine::Vec3;
namespace ui = engine::ui;
namespace world = engine::world;

// Where the barrel lands: on the floor, within reach of the gorilla's smash.
constexpr Vec3 kBarrelPlace{0, 0.451f, -0.9f};

// At 0.8 an opaque pad lets a fifth of what lies behind it show through.
constexpr float kPadOpacity = 0.8f;
constexpr Color kGrey = Color::rgb8(150, 140, 130);

// A copy that is hidden is done with (the whole barrel once it breaks): it removes itself.
class RemoveWhenHidden : public engine::ComponentOf<RemoveWhenHidden> {
 public:
  // Every switch-off ends the object for good, so a barrel cannot be hidden for a while and shown
  // again.
  void on_disable() override { engine::destroy(object()); }
};

// Positions are offsets from the parent's centre, with y pointing up.
ui::Label* text(Object* parent, const std::string& name, Vec2 pos, Vec2 size, const std::string& s, float font,
                Color color = palette::kInk) {
  return label(parent, name, Place::center(pos, size), s, font, color);
}

// White leaves the sprite's own colours as they are. Pictures take no presses, so one laid over a
// pad or a button does not block it. The sprite may be empty when it is chosen later, as for the
// prize icons.
ui::Image* picture(Object* parent, const std::string& name, const Place& place, const std::string& sprite) {
  ui::Image* img = panel(parent, name, place, Color::white());
  img->sprite = sprite;
  img->raycast_target = false;
  return img;
}

// --- The prize dialog ---

void build_prize_dialog(GameScene& g, BuffManager& buff) {
  TitleManager& t = *g.title;
  Object* d = t.buffDialog2;
  // Without the dialog the buff manager's dialog pointers keep their null defaults.
  if (!d) return;
  buff.dialog_title = text(d, "dialog_title", {0, 225}, {540, 60}, "", 44);
  buff.dialog_title->bold = true;
  buff.dialog_title_eng = text(d, "dialog_title_eng", {0, 180}, {540, 40}, "", 28);

  // Two frames in one place: sound, effect, ticket and points icons, or a skin's portrait.
  ui::Image* frame = panel(d, "dialog_icon_frame", Place::center({0, 45}, {190, 190}), Color::rgb8(255, 236, 200), 30);
  frame->raycast_target = false;
  // The icon must stay a direct child of its frame: the buff manager holds only the image and
  // finds the frame as its parent.
  buff.dialog_icon = picture(frame->object(), "dialog_icon", Place::fill(14), "");
  ui::Image* frame2 = panel(d, "dialog_icon2_frame", Place::center({0, 45}, {190, 190}), Color::rgb8(200, 225, 250), 30);
  frame2->raycast_target = false;
  buff.dialog_icon2 = picture(frame2->object(), "dialog_icon2", Place::fill(8), "");
  // The second frame lies exactly over the first, so only one may be on at a time. Both start
  // hidden until a prize decides which.
  frame->object()->set_active(false);
  frame2->object()->set_active(false);

  buff.dialog_name = text(d, "dialog_name", {0, -75}, {540, 50}, "", 36);
  buff.dialog_name->bold = true;
  buff.dialog_name_eng = text(d, "dialog_name_eng", {0, -113}, {540, 34}, "", 26);
  buff.lookIcon = text(d, "lookIcon", {0, -148}, {540, 30}, "コレクションで見られます / See it in your collection", 22,
                       Color::rgb8(70, 140, 220))
                      ->object();
  buff.lookIcon->set_active(false);

  // Closing the result ends the barrel event.
  if (Object* close = d->find("close"))
    if (auto* b = close->get<ui::Button>()) {
      TitleManager* title = g.title;
      // Assigning on_click replaces the whole list of listeners, where add_listener would add to
      // it. OnCloseBuff alone then answers the press, so closing the dialog is left to it.
      b->on_click = {[title] { title->OnCloseBuff(); }};
    }
}

// --- The offer to fill the gauge by an ad ---

void build_barrel_offer(GameScene& g) {
  TitleManager& t = *g.title;
  if (!t.adsBarrel) return;
  Object* content = node(t.adsBarrel, "adsBarrelDialog", Place::center({0, 0}, {600, 560}));
  auto& offer = content->add<AdsBarrelDialog>();
  offer.titleManager = g.title;
  t.adsBarrelDialog = &offer;

  text(content, "title", {0, 225}, {540, 60}, "タルを満タンにする", 42)->bold = true;
  text(content, "title_eng", {0, 180}, {540, 40}, "Fill up the barrel", 28);

  picture(content, "barrelIcon", Place::center({-150, 40}, {150, 150}), assets::kBarrelIcon);
  ui::Image* back = panel(content, "barrelGauge", Place::center({-40, 40}, {44, 190}), Color::rgb8(90, 70, 55), 10);
  back->raycast_target = false;
  Object* fill = node(back->object(), "barrelGaugeTransform", Place::fill(6));
  // With the pivot on the bottom edge, scaling the bar in y makes it grow upward: at 0.25 the
  // lowest quarter is filled. A centred pivot would shrink it towards the middle.
  fill->get<ui::RectTransform>()->pivot = {0.5f, 0};
  auto& bar = fill->add<ui::Image>();
  bar.color = Color::rgb8(250, 170, 40);
  bar.raycast_target = false;
  offer.barrelGaugeTransform = fill;
  offer.barrelGaugeText = text(content, "barrelGaugeText", {120, 80}, {220, 70}, "0%", 56);
  offer.barrelGaugeText->bold = true;
  offer.textTime = text(content, "textTime", {120, 10}, {220, 50}, "", 34, palette::kAccent);

  TitleManager* title = g.title;
  Object* ad = button(content, "adButton", Place::center({0, -110}, {360, 90}), "広告を見て満タン", palette::kButton,
                      [title] { title->OnBarrelMaxAds(); })
                   ->object();
  english_under(ad, "Watch an ad to fill it");
  // Over the button, so that it takes the presses while the offer waits.
  ui::Image* mask = panel(content, "buttonMask", Place::center({0, -110}, {360, 90}), Color{0.35f, 0.35f, 0.4f, 0.85f},
                          27);
  // The mask has the button's place and size and is made after it, so it lies on top. Unlike the
  // other images here it keeps its raycast target, since it has to catch the presses.
  offer.buttonMask = mask->object();
}

// --- Everything collected ---

void build_out_of_stock(GameScene& g) {
  TitleManager& t = *g.title;
  Object* d = t.outofstockDialog;
  if (!d) return;
  text(d, "title", {0, 160}, {540, 70}, "コンプリート!", 48, palette::kAccent)->bold = true;
  text(d, "title_eng", {0, 105}, {540, 40}, "Complete!", 30);
  text(d, "text", {0, 30}, {540, 80}, "タルの中身をすべて集めました", 34);
  text(d, "text_eng", {0, -25}, {560, 50}, "Every barrel item is yours", 26);
  text(d, "text2", {0, -75}, {560, 40}, "これからはチケットかポイントが出ます", 26);
  text(d, "text2_eng", {0, -110}, {560, 34}, "From now on, barrels give tickets or points", 22);
  auto& stock = d->add<OutOfStockDialog>();
  stock.title = g.title;
  // The component gets the close object itself and no listener is bound here; the pointer is null
  // if the dialog has none.
  stock.close = d->find("close");
}

// --- The barrel's place and what it throws up ---

void place_barrel(GameScene& g) {
  TitleManager& t = *g.title;
  if (t.taruObj) {
    t.taruObj->transform().local_position = kBarrelPlace;
    // Added to the object that barrels are copied from, so each copy carries it. That object has
    // to be off already, because hiding it while it is active would destroy it too.
    t.taruObj->add<RemoveWhenHidden>();
  }
  // The broken barrel shares the whole one's place, so the pieces appear where the barrel stood.
  if (t.taruBreakObj) t.taruBreakObj->transform().local_position = kBarrelPlace;
  if (t.buffEffect) {
    auto& s = t.buffEffect->settings();
    // Only the settings named here are overwritten; the others stay as the effect was built. The
    // bursts are assigned as a list, which drops any earlier ones.
    s.bursts = {world::ParticleBurst{0, 40, 60, 1, 0.01f}};
    s.emission_enabled = true;
    s.start_color_a = Color::rgb8(255, 230, 90);
    s.start_color_b = Color::rgb8(255, 140, 200);
    s.start_speed = {2.5f, 5.0f};
    s.start_size = {0.1f, 0.22f};
    s.randomize_direction = true;
    t.buffEffect->look = world::ParticleSystem::Look::round;
  }
  if (t.taruDust) {
    auto& s = t.taruDust->settings();
    s.bursts = {world::ParticleBurst{0, 24, 32, 1, 0.01f}};
    s.emission_enabled = true;
    s.shape = world::EmitterShape::hemisphere;
    s.shape_radius = 0.5f;
    s.start_speed = {0.8f, 2.0f};
    s.start_size = {0.15f, 0.35f};
    s.gravity = {0, -1.5f, 0};
    s.drag = 1.5f;
    // The dust spreads as it fades: a puff that starts at 0.15 to 0.35 ends at 0.27 to 0.63, fully
    // transparent.
    s.end_size_factor = 1.8f;
    s.end_color = Color{1, 1, 1, 0};
  }
}

// --- Buff orbs ---

void build_orbs(GameScene& g, BuffManager& buff) {
  // The orbs that a press can take lie behind the pads: the pads let them show through.
  if (Object* pads = g.title->keyboard) {
    // An existing fade group is reused, so the pads do not end up with two groups.
    auto* group = pads->get<ui::FadeGroup>();
    if (!group) group = &pads->add<ui::FadeGroup>();
    group->alpha = kPadOpacity;
  }
  buff._particleSystem = build_buff_orbs(g.world);
  buff.test = Object::create("test", g.world);
  buff.test2 = Object::create("test2", g.world);

  // The rings go on their own layer over the pads, taking no presses.
  Object* layer = node(g.hud, "canvasTransform", Place::fill());
  buff.canvasTransform = layer;
  ui::Image* ring = picture(layer, "gaugeMaxEffectCircle", Place::center({0, 0}, {64, 64}), assets::kOrbRingSprite);
  // The ring is off from the start, or it would stand in the middle of the pads before an orb is
  // taken.
  ring->object()->set_active(false);
  buff.gaugeMaxEffectCircle = ring->object();
}

// The "?" dialog: what the orbs are, how a tap collects them, and what each colour pays, read from
// the orbs themselves so the dialog cannot tell another story than the game.
void build_orb_help(GameScene& g, const BuffManager& buff) {
  Object* d = g.title->buffDialog;
  if (!d) return;
  // The old text is looked up before the new label of the same name is made; afterwards the lookup
  // could return the new one and hide it.
  if (Object* old = d->find("text")) old->set_active(false);
  text(d, "title", {0, 285}, {580, 60}, "バフオーブ", 44)->bold = true;
  text(d, "title_eng", {0, 238}, {580, 40}, "Buff orbs", 28, kGrey);
  ui::Label* jp = text(d, "text", {0, 140}, {560, 120},
                       "ゴリラの前をただよう光の玉です。パッドを叩いたときのタッチの線が玉を通ると、玉が消えてポイントが入ります。",
                       28);
  jp->alignment = ui::TextAlignment::upper_left;
  ui::Label* en = text(d, "text_eng", {0, 38}, {560, 84},
                       "Orbs of light drift in front of the gorilla. When the line of a pad's touch passes through one, "
                       "it is collected for its points.",
                       22, kGrey);
  en->alignment = ui::TextAlignment::upper_left;
  const auto& orbs = buff._particleSystem;
  const float step = 140;
  // Centres the row: three orbs stand at -140, 0 and 140, four at -210, -70, 70 and 210. The count
  // becomes a float before 1 is taken off, so an empty list does not wrap around; the loop then
  // simply makes nothing.
  const float first = -step * (static_cast<float>(orbs.size()) - 1) / 2;
  for (std::size_t i = 0; i < orbs.size(); ++i) {
    const Color c = orbs[i]->settings().start_color_a;
    const float x = first + step * static_cast<float>(i);
    const std::string n = std::to_string(i);
    // The alpha is forced to 1, so that a translucent orb still gives a solid dot.
    ui::Image* dot = panel(d, "orb" + n, Place::center({x, -80}, {60, 60}), Color{c.r, c.g, c.b, 1});
    dot->shape = ui::ImageShape::circle;
    dot->raycast_target = false;
    // The points follow from the blue channel alone: 50 for a colour without blue, 5 for full
    // blue. At 130 wide, neighbouring labels keep 10 units apart in the step of 140.
    text(d, "orbPoints" + n, {x, -140}, {130, 40}, "+" + std::to_string(orb_points(blue_byte(c.b))) + " pt", 28)->bold =
        true;
  }
}

void build_ticket_indicator(GameScene& g, BuffManager& buff) {
  TitleManager& t = *g.title;
  // Without the button row the icon goes on the HUD, at the same offset from the top left corner.
  Object* row = t.buttons ? t.buttons->object() : g.hud;
  ui::Image* icon = picture(row, "ticketInformIcon", Place::at({0, 1}, {128, -330}, {56, 56}), assets::kTicketIcon);
  icon->object()->set_active(false);
  buff.ticketInformIcon = icon->object();
}

void bind_barrel_button(GameScene& g) {
  TitleManager& t = *g.title;
  Object* row = t.buttons ? t.buttons->object() : nullptr;
  Object* taru = row ? row->find("taruButton") : nullptr;
  if (auto* b = taru ? taru->get<ui::Button>() : nullptr) {
    TitleManager* title = g.title;
    // This adds to the button's listeners, so building these parts twice would start the event
    // twice for one press.
    b->add_listener([title] { title->EventTaru(); });
  }
}

}  // namespace

void build_barrel_parts(GameScene& g) {
  auto& buff = g.manager->add<BuffManager>();
  // The pointer is copied now, so the title manager must already have its bongaro when this runs.
  buff.bongaroManager = g.title->bongaro;
  // The position in each table is the id, so names have to be added in id order without gaps.
  for (int id = 0; id < assets::kSoundIconCount; ++id) buff.icon_sounds.push_back(assets::sound_icon_name(id));
  for (int id = 0; id < assets::kPropIconCount; ++id) buff.icon_props.push_back(assets::prop_icon_name(id));
  // Ticket prizes have id 0, which is the one entry here.
  buff.icon_tickets = {assets::kTicketIcon};
  buff.icon_points = assets::kPointsIcon;

  build_prize_dialog(g, buff);
  build_barrel_offer(g);
  build_out_of_stock(g);
  place_barrel(g);
  build_orbs(g, buff);
  // Has to follow build_orbs: before it the orb list is empty and the dialog would show no colours
  // or points.
  build_orb_help(g, buff);
  build_ticket_indicator(g, buff);
  bind_barrel_button(g);
}

}  // namespace bongaro::scenes
