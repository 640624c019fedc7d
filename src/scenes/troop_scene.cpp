/*
 * Builds the helper-gorilla offer and daily-offer button, and finishes dialogs that TitleManager
 * already points to. Each builder reads g.title without a null check, so the manager must be in
 * place first. Presses go back to it through lambdas holding its plain address, so it has to
 * outlive the buttons. The new offer dialog is registered with the manager, while the ready-made
 * dialogs only gain texts, listeners and layout, skipped where their pointers are null.
 */
#include "src/scenes/troop_scene.h"

#include <string>

#include "engine/core/object.h"
#include "engine/ui/fade_group.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "src/ads/add_zodezer_dialog.h"
#include "src/assets/icons.h"
#include "src/game/title_manager.h"
#include "src/scenes/game_scene.h"
#include "src/scenes/ui_builder.h"

namespace bongaro::scenes {
namespace {

using engine::Color;
using engine::Object;
using engine::Vec2;
namespace ui = engine::ui;

// The default is ink because label() falls back to white, which would barely show on the cream
// card.
ui::Label* caption(Object* parent, const std::string& name, Vec2 pos, Vec2 size, const std::string& text, float font,
                   Color color = palette::kInk) {
  ui::Label* l = label(parent, name, Place::center(pos, size), text, font, color);
  return l;
}

ui::Image* icon(Object* parent, const std::string& name, const Place& place, const std::string& sprite) {
  ui::Image* img = panel(parent, name, place, Color::white());
  img->sprite = sprite;
  // Decoration only: the press has to reach the button the icon sits on.
  img->raycast_target = false;
  return img;
}

constexpr Color kTicketGreen = Color::rgb8(70, 160, 90);

// A small ticket, as the festival's ticket reward shows it: a gold card with a notch line.
void ticket_shape(Object* parent, Vec2 at) {
  ui::Image* card = panel(parent, "ticketIcon", Place::center(at, {64, 42}), palette::kGold, 8);
  card->raycast_target = false;
  // Placed relative to the card's centre: the card spans x -32 to 32, the notch -16 to -12, with 6
  // units free above and below.
  ui::Image* line = panel(card->object(), "notch", Place::center({-14, 0}, {4, 30}), palette::kInk);
  line->raycast_target = false;
}

// Does nothing when either pointer is null, so callers can pass a failed lookup. The weak
// reference keeps a press harmless once the target is gone.
void hide_on_click(ui::Button* button, Object* target) {
  if (!button || !target) return;
  engine::WeakRef<Object> ref(target);
  button->add_listener([ref] {
    if (Object* o = ref.get()) o->set_active(false);
  });
}

// The HUD's right-hand column continues below the ranking button.
Object* hud_buttons(GameScene& g) { return g.title->buttons ? g.title->buttons->object() : g.hud; }

void build_add_zodezer(GameScene& g) {
  TitleManager& t = *g.title;
  TitleManager* title = g.title;

  // Offsets below count from the dialog's centre, which is also the card's centre. The card
  // reaches y -360 to 360, and the close button takes -330 to -250, just under the ticket button's
  // lower edge at -223.
  Object* d = dialog(g.dialogs, "addZodezerDialog", {640, 720});
  auto& offer = d->add<AddZodezerDialog>();
  offer.titleManager = title;
  // The manager and the component now point at each other by plain address, so neither may be used
  // after the other is destroyed.
  t.addZodezerDialog = &offer;
  t.dialogs.push_back(d);

  caption(d, "title", {0, 300}, {580, 64}, "助っ人ゴリラを呼ぶ", 44)->bold = true;
  caption(d, "title_eng", {0, 250}, {580, 44}, "Call a helper gorilla", 28);
  icon(d, "gorilla", Place::center({0, 150}, {150, 150}), assets::skin_icon_name(0));
  caption(d, "note", {0, 62}, {580, 40}, "今日の祭のあいだ一緒に叩きます", 28);
  caption(d, "note_eng", {0, 30}, {580, 30}, "Beats along with you for today's festival", 22);

  english_under(button(d, "adsButton", Place::center({0, -60}, {440, 96}), "広告を見て呼ぶ", palette::kButton,
                       [title] { title->OnZodezerAddAds(); })
                    ->object(),
                "Watch an ad to call one");

  // The empty caption stops button() from making its own centred label; the one added below sits
  // left, ending at x = 80, so the ticket drawn from x = 88 has room.
  ui::Button* ticket = button(d, "ticketButton", Place::center({0, -175}, {440, 96}), "", kTicketGreen,
                              [title] { title->OnZodezerAddTicket(); });
  Object* tb = ticket->object();
  caption(tb, "text", {-50, 0}, {260, 80}, "チケットで呼ぶ", 36, Color::white())->bold = true;
  // Finds the caption by its name "text" and copies its bold and colour, so it has to run after
  // both are set. For the 80-unit-high caption it also cuts the font from 36 to 28.8.
  english_under(tb, "Call with a ticket");
  ticket_shape(tb, {120, 0});
  offer.textTicketNum = caption(tb, "textTicketNum", {180, 0}, {80, 60}, "x0", 32, Color::white());
  offer.textTicketNum->bold = true;
  // Covers the ticket option without a ticket: dims it and takes the press.
  ui::Image* mask = panel(d, "buttonMask", Place::center({0, -175}, {440, 96}), Color{0.4f, 0.4f, 0.4f, 0.7f}, 28);
  // The mask is a sibling added after the ticket button and repeats its place, so the two must be
  // moved together. Its radius of 28 nearly matches the button's own 96 * 0.3 = 28.8.
  offer.buttonMask = mask->object();
  offer.textTime = caption(d, "textTime", {0, 10}, {300, 30}, "", 24);
}

void build_daily_offer(GameScene& g) {
  TitleManager& t = *g.title;
  TitleManager* title = g.title;
  if (t.addDialog) {
    caption(t.addDialog, "title", {0, 170}, {540, 64}, "期間限定ボーナス", 44)->bold = true;
    caption(t.addDialog, "title_eng", {0, 118}, {540, 44}, "Limited daily offer", 28);
  }
  // Bound independently of the dialog texts: either pointer may be null without affecting the
  // other, and the opening button is built regardless.
  if (t.rewardButton) t.rewardButton->add_listener([title] { title->AddButton(); });

  // Beside the score, in the top corner: the two columns below are full.
  ui::Button* open = button(hud_buttons(g), "addButton", Place::at({1, 1}, {-52, -110}, {92, 92}), "", palette::kAccent,
                            [title] { title->AddDialogOpen(); });
  // Placed by hand instead of through english_under: the Japanese spans y -11 to 31 and the
  // English -37 to -11, so they meet without overlapping.
  caption(open->object(), "text", {0, 10}, {84, 42}, "限定", 30, Color::white())->bold = true;
  caption(open->object(), "text_eng", {0, -24}, {84, 26}, "x3/day", 17, Color::white());
}

void build_add_button(GameScene& g) {
  TitleManager* title = g.title;
  ui::Button* open = button(hud_buttons(g), "addZodezerButton", Place::at({0, 1}, {75, -625}, {110, 110}), "",
                            palette::kButton, [title] { title->OpenAddZodezerDialog(); });
  icon(open->object(), "icon", Place::fill(12), assets::skin_icon_name(0));
  // Added after the icon, so it lies over the icon's lower right corner.
  ui::Label* plus = caption(open->object(), "plus", {32, -32}, {50, 50}, "+", 48, palette::kGold);
  plus->bold = true;
  plus->outline = true;
}

// Restyles a label built elsewhere and accepts null. The anchors stay as they were, so `size` is
// the real size only if both anchors coincide.
void place_text(ui::Label* text, Vec2 pos, Vec2 size, float font) {
  if (!text) return;
  text->font_size = font;
  if (auto* rect = text->object()->get<ui::RectTransform>()) {
    rect->anchored_position = pos;
    rect->size_delta = size;
  }
}

void build_leave_dialog(GameScene& g) {
  TitleManager& t = *g.title;
  // The image's object is the dialog itself; without it the texts keep their earlier layout too.
  if (!t.leaveImage) return;
  Object* d = t.leaveImage->object();
  if (t.leaveClose) hide_on_click(t.leaveClose->get<ui::Button>(), d);
  // Two lines of Japanese above the English one, sized for four-digit earnings.
  place_text(t.leaveText, {0, 95}, {600, 110}, 36);
  // Spans y -40 to 30, leaving 10 units below the Japanese text, which spans 40 to 150.
  place_text(t.leaveText_eng, {0, -5}, {600, 70}, 26);
  caption(d, "title", {0, 205}, {560, 46}, "おかえりなさい!", 36, palette::kAccent)->bold = true;
  caption(d, "title_eng", {0, 168}, {560, 30}, "Welcome back!", 24, palette::kAccent);
}

}  // namespace

// No builder reads what another one made, so their order decides only the order of the buttons
// among their siblings.
void build_troop_parts(GameScene& g) {
  build_add_button(g);
  build_add_zodezer(g);
  build_daily_offer(g);
  build_leave_dialog(g);
}

}  // namespace bongaro::scenes
