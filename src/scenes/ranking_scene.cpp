/*
 * Builds the ranking interface: a strip of ranks beside the gorilla, the player's own dialog with
 * its history rows, a paged ranking list and a player profile. build_ranking puts the service, the
 * strip's logic and the main dialog's logic on the manager's object, then builds the visible parts
 * and fills in the components' pointers. A history row leads to the list and a list row leads to
 * the profile, through dialog pointers set on the row templates once both ends exist. Row
 * templates, streak badges and the strip start inactive. RankingListPager works every frame on
 * whatever rows it finds under the list.
 */
#include "src/scenes/ranking_scene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/ui/fade_group.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "src/game/title_manager.h"
#include "src/online/history_button.h"
#include "src/online/online_bongaro.h"
#include "src/online/online_bongaro_setup.h"
#include "src/online/profile_dialog.h"
#include "src/online/rank_bar_unit.h"
#include "src/online/rankbar.h"
#include "src/online/ranking_dialog.h"
#include "src/online/ranking_dialog2.h"
#include "src/online/ranking_user_button.h"
#include "src/scenes/game_scene.h"
#include "src/scenes/ui_builder.h"
#include "src/ui/load_point3.h"
#include "src/ui/loading.h"

namespace bongaro::scenes {
namespace {

using engine::Object;
using engine::Vec2;
namespace ui = engine::ui;

constexpr engine::Color kRow = engine::Color::rgb8(255, 255, 255);
constexpr engine::Color kGrey = engine::Color::rgb8(150, 140, 130);
constexpr engine::Color kError = engine::Color::rgb8(200, 40, 30);

// Shows a long list a page at a time: rows off the page are invisible and take no presses, and
// the list moves up so the page's rows stand where the first page's do. The rows stay active, so
// what a press started on a row (its button's cooldown) keeps running.
class RankingListPager : public engine::ComponentOf<RankingListPager> {
 public:
  // The object whose children are the rows; moving it vertically is what turns the page. While it
  // is null the pager does nothing.
  ui::RectTransform* content = nullptr;
  // A child of the content like the real rows, so it is named here to be left out of the count.
  Object* rowTemplate = nullptr;
  ui::Label* pageText = nullptr;
  int pageSize = 7;
  float stride = 0;  // row height plus spacing
  // Counted from zero; the label shows page + 1.
  int page = 0;

  // May step past the last page for a moment: late_update clamps the value before it is used,
  // since only there is the number of pages known.
  void Next() { ++page; }
  void Prev() { page = std::max(0, page - 1); }

  // Recounts the rows each frame instead of being told of changes, so code that fills the list
  // needs no link to the pager. It runs late, so rows added or marked for destruction during the
  // frame's updates are already taken into account.
  void late_update() override {
    if (!content) return;
    std::vector<Object*> rows;
    for (Object* c : content->object()->children())
      if (c != rowTemplate && c->active_self() && !c->destroy_pending()) rows.push_back(c);
    // A new fill starts on the first page.
    Object* first = rows.empty() ? nullptr : rows.front();
    // A different first row or a different row count is taken as a new fill. first_ is only
    // compared, not dereferenced, so it may point to a row that has since been destroyed.
    if (first != first_ || rows.size() != count_) page = 0;
    first_ = first;
    count_ = rows.size();
    // Rounds up: 15 rows at 7 a page give (15 + 6) / 7 = 3 pages. An empty list still counts as
    // one page, which keeps the clamp's range valid and shows "1 / 1".
    const int pages = std::max(1, static_cast<int>((rows.size() + pageSize - 1) / pageSize));
    page = std::clamp(page, 0, pages - 1);
    for (std::size_t k = 0; k < rows.size(); ++k) {
      auto* group = rows[k]->get<ui::FadeGroup>();
      // A row without a FadeGroup cannot be hidden, so it would stay visible on every page; the
      // row template carries one for this reason.
      if (!group) continue;
      // Integer division gives the row's page: rows 0 to 6 are on page 0, rows 7 to 13 on page 1.
      const bool on = static_cast<int>(k) / pageSize == page;
      group->alpha = on ? 1.0f : 0.0f;
      group->interactable = on;
      group->blocks_raycasts = on;
    }
    // Measured from the starting position and not from the current one, so the shift does not add
    // up from frame to frame. With 7 rows a page and a stride of 98, page 1 stands 686 higher and
    // page 2 stands 1372 higher.
    content->anchored_position.y = top_ + static_cast<float>(page * pageSize) * stride;
    if (pageText) pageText->text = std::to_string(page + 1) + " / " + std::to_string(pages);
  }

  // Must read the position before any paging has moved the content, as every later offset is added
  // to it.
  void start() override { top_ = content ? content->anchored_position.y : 0; }

 private:
  Object* first_ = nullptr;
  std::size_t count_ = 0;
  float top_ = 0;
};

// The shared label helper plus an alignment; the defaults are centred text in the ink colour.
ui::Label* text(Object* parent, const std::string& name, const Place& place, const std::string& s, float size,
                engine::Color color = palette::kInk, ui::TextAlignment align = ui::TextAlignment::middle_center) {
  ui::Label* l = label(parent, name, place, s, size, color);
  l->alignment = align;
  return l;
}

// "Loading..." under dots: a ring of eight that light up in turn and fade behind (Loading), or a row
// of three that shrink and grow in turn (LoadPoint3).
enum class Dots { ring, pulse };
// The two styles need different handles: Loading is given fade groups to dim, LoadPoint3 is given
// the images themselves. Both receive their dots in the order they are made, which is the order in
// which they can light up or pulse.
Object* loading_indicator(Object* parent, const std::string& name, Vec2 pos, Dots style) {
  Object* o = node(parent, name, Place::center(pos, {320, 160}));
  if (style == Dots::ring) {
    std::vector<ui::FadeGroup*> groups;
    for (int k = 0; k < 8; ++k) {
      // Clockwise from the top.
      const float a = static_cast<float>(k) * 0.785398f;
      // The angle grows by an eighth of a turn per dot, and sine for x with cosine for y starts it
      // at the top. Dot 0 stands at (0, 78) and dot 2 at (34, 44), on a circle of radius 34 around
      // (0, 44), which leaves room for the text below.
      ui::Image* dot = panel(o, "dot" + std::to_string(k), Place::center({34 * std::sin(a), 44 + 34 * std::cos(a)}, {18, 18}),
                             palette::kGold);
      dot->shape = ui::ImageShape::circle;
      dot->raycast_target = false;
      groups.push_back(&dot->object()->add<ui::FadeGroup>());
    }
    o->add<Loading>().canvasGroups = groups;
  } else {
    std::array<ui::Image*, 3> images{};
    for (int k = 0; k < 3; ++k) {
      // Three dots centred on x = 0, at -44, 0 and 44; a width of 28 leaves gaps of 16.
      ui::Image* dot = panel(o, "dot" + std::to_string(k), Place::center({static_cast<float>(k - 1) * 44.0f, 30}, {28, 28}),
                             palette::kGold);
      dot->shape = ui::ImageShape::circle;
      dot->raycast_target = false;
      images[static_cast<std::size_t>(k)] = dot;
    }
    o->add<LoadPoint3>().images = images;
  }
  text(o, "text", Place::center({0, -40}, {320, 50}), "Loading...", 32);
  return o;
}

// A label kept to one line inside its place: drawn smaller down to `floor`, then cut with "…".
ui::Label* one_line(ui::Label* l, float floor) {
  l->wrap = false;
  l->min_font_size = floor;
  return l;
}

// A badge holding a label two levels down, as the dialogs expect of their streak labels.
ui::Label* streak_badge(Object* parent, const std::string& badge_name, const std::string& label_name, Vec2 pos,
                        Vec2 size) {
  // Half the height as corner radius gives round ends: a badge 56 high gets a radius of 28 and a
  // font size of 33.6. The badge starts inactive, so no empty coloured shape shows before there is
  // a streak. Callers receive the label and must go up through "inner" to reach the badge.
  ui::Image* badge = panel(parent, badge_name, Place::center(pos, size), palette::kAccent, size.y / 2);
  badge->raycast_target = false;
  Object* inner = node(badge->object(), "inner", Place::fill());
  ui::Label* l = text(inner, label_name, Place::fill(), "", size.y * 0.6f, engine::Color::white());
  l->bold = true;
  badge->object()->set_active(false);
  return l;
}

// Needs the title's rankingbar group to exist. The component itself sits on the manager's object,
// so switching the visible strip off leaves it running.
void build_strip(GameScene& g, Rankbar& bar) {
  Object* group = g.title->rankingbar->object();
  // The right-hand part of the group, clear of the button column at the screen's left edge.
  ui::Image* back = panel(group, "rankingBar", Place::at({1, 0.5f}, {-75, 40}, {150, 480}), engine::Color{0, 0, 0, 0.3f}, 20);
  back->raycast_target = false;
  bar.rankingBar = back->object();
  Object* rows = node(bar.rankingBar, "rankParent", Place::fill(14));
  bar.rankParent = rows->get<ui::RectTransform>();

  Object* unit = node(rows, "rankBarUnit", Place::at({0, 1}, {10, 0}, {130, 34}));
  auto* rect = unit->get<ui::RectTransform>();
  // With the pivot on the left edge at half height, a unit's position marks where its text begins
  // and the line it is centred on.
  rect->pivot = {0, 0.5f};
  auto& l = unit->add<ui::Label>();
  l.font_size = 22;
  l.alignment = ui::TextAlignment::middle_left;
  l.bold = true;
  l.outline = true;
  l.wrap = false;
  // The label and the unit component share one object, so moving the rect moves the text with it.
  auto& u = unit->add<RankBarUnit>();
  u.rectTransform = rect;
  u.text = &l;
  unit->set_active(false);
  bar.rankBarUnit = &u;
  // The strip starts hidden, with no units made yet; showing it is left to Rankbar.
  bar.rankingBar->set_active(false);
}

// Returns the dialog's object so that build_ranking can hand it to the list's row template. The
// service pointer is borrowed, and the service has to outlive the dialog.
Object* build_profile(GameScene& g, OnlineBongaro& service) {
  Object* d = dialog(g.dialogs, "profileDialog", {560, 700});
  auto& p = d->add<ProfileDialog>();
  p.online = &service;
  ui::Image* skin = panel(d, "skin", Place::center({0, 170}, {220, 220}), engine::Color::white(), 24);
  skin->raycast_target = false;
  p.skin = skin;
  p.nameText = one_line(text(d, "nameText", Place::center({0, 20}, {480, 60}), "", 40), 24);
  p.nameText->bold = true;
  Object* king = node(d, "king", Place::center({0, -60}, {480, 50}));
  text(king, "caption", Place::center({-80, 0}, {300, 50}), "王者回数 / Champion", 26, kGrey,
       ui::TextAlignment::middle_right);
  p.kingNumTex = text(king, "kingNumTex", Place::center({150, 0}, {140, 50}), "", 40, palette::kAccent,
                      ui::TextAlignment::middle_left);
  p.straightwinsTex = streak_badge(d, "straightwinsBadge", "straightwinsTex", {0, -140}, {220, 56});
  // The parts that give way to the loading dots, which stand at (0, 60), between the picture and
  // the name. The streak badge is not among them, as it has its own active state.
  p.hides = {skin->object(), p.nameText->object(), king};
  p.loading = loading_indicator(d, "loading", {0, 60}, Dots::pulse);
  return d;
}

// The list component sits on the dialog's own object, while the toggle, rows and page buttons sit
// under mainPlane. That plane can be switched off as a whole while the loading ring, its sibling,
// stays visible.
RankingDialog2& build_list(GameScene& g, OnlineBongaro& service, Rankbar& bar) {
  // Short enough for the room above the banner.
  Object* d = dialog(g.dialogs, "rankingDialog2", {660, 1140});
  auto& list = d->add<RankingDialog2>();
  list.onlineBongaro = &service;
  list.rankbar = &bar;
  list.titleText = text(d, "titleText", Place::center({0, 515}, {600, 56}), "", 40);
  list.titleText->bold = true;
  list.titleText_eng = text(d, "titleText_eng", Place::center({0, 470}, {600, 40}), "", 26, kGrey);
  list.loading = loading_indicator(d, "loading", {0, 0}, Dots::ring);

  Object* plane = node(d, "mainPlane", Place::fill());
  list.mainPlane = plane;
  ui::Image* box = panel(plane, "mask", Place::center({-170, 415}, {56, 56}), engine::Color::rgb8(215, 205, 190), 10);
  auto& toggle = box->object()->add<ui::Toggle>();
  ui::Image* tick = panel(box->object(), "checkmark", Place::fill(10), palette::kAccent, 6);
  tick->raycast_target = false;
  toggle.checkmark = tick->object();
  // Sets the starting state without a callback, so building the scene does not run OnMask before
  // the list has its rows and plane.
  toggle.set_is_on_without_notify(false);
  // The listener keeps a plain pointer, which works because the toggle is a descendant of the
  // object that carries the list.
  RankingDialog2* l2 = &list;
  toggle.on_value_changed.push_back([l2](bool) { l2->OnMask(); });
  list.mask = &toggle;
  text(plane, "maskLabel", Place::center({50, 415}, {360, 50}), "名前を隠す / Hide names", 26, palette::kInk,
       ui::TextAlignment::middle_left);

  // Seven rows and six gaps take 7 * 92 + 6 * 6 = 680, exactly the content's height. Centred at y
  // = 40, the rows run from 380 down to -300, just above the page buttons, whose top edge is at
  // -318. Changing the row height, spacing or page size means working these out again.
  constexpr float kRowHeight = 92, kSpacing = 6;
  Object* content = node(plane, "rankingList", Place::center({0, 380 - 340}, {600, 680}));
  auto& layout = content->add<ui::VerticalLayout>();
  layout.spacing = kSpacing;
  layout.control_child_width = true;

  // The template for one player's row. Its Button takes the press, its FadeGroup lets the pager
  // hide it, and RankingUserButton later gets the profile dialog from build_ranking.
  ui::Image* row = panel(content, "buttonUnit", Place::center({0, 0}, {600, kRowHeight}), kRow, 20);
  Object* r = row->object();
  r->add<ui::Button>();
  r->add<ui::FadeGroup>();
  r->add<RankingUserButton>();
  // No field is set to this label, the icon, the name or the score, unlike in the history row, so
  // their names and nesting are the handle other code has on them. Keep both when changing the
  // layout.
  text(r, "Order", Place::at({0, 0.5f}, {60, 0}, {110, 80}), "", 34, palette::kAccent)->bold = true;
  Object* icon = node(r, "Icon", Place::at({0, 0.5f}, {165, 0}, {80, 80}));
  ui::Image* face = panel(icon, "face", Place::fill(), engine::Color::white(), 12);
  face->raycast_target = false;
  // A 16-character name and a 7-digit score keep to their places: smaller, then cut.
  one_line(text(r, "Name", Place::at({0, 0.5f}, {345, 0}, {260, 80}), "", 28, palette::kInk, ui::TextAlignment::middle_left), 18);
  one_line(text(r, "Count", Place::at({1, 0.5f}, {-85, 0}, {130, 80}), "", 30, palette::kInk, ui::TextAlignment::middle_right), 20);
  r->set_active(false);
  list.buttonUnit = r;

  // Placed on the dialog and not on mainPlane, so it does not depend on the plane being active.
  auto& pager = d->add<RankingListPager>();
  pager.content = content->get<ui::RectTransform>();
  pager.rowTemplate = r;
  pager.pageSize = 7;
  // The distance from one row's top to the next, 98; it must match the layout's spacing or pages
  // would drift out of line.
  pager.stride = kRowHeight + kSpacing;
  RankingListPager* pg = &pager;
  button(plane, "prevPage", Place::center({-200, -350}, {110, 64}), "◀", palette::kButton, [pg] { pg->Prev(); });
  button(plane, "nextPage", Place::center({200, -350}, {110, 64}), "▶", palette::kButton, [pg] { pg->Next(); });
  pager.pageText = text(plane, "pageText", Place::center({0, -350}, {200, 64}), "", 30);
  // Starts hidden, so that empty rows and page buttons do not show behind the loading ring.
  plane->set_active(false);
  return list;
}

// Fills in a RankingDialog that lives on the manager's object, not on the dialog built here;
// closing the dialog therefore does not switch its component off. The pointers to the input,
// labels and template are stored in `rd` for it to work with.
void build_dialog(GameScene& g, RankingDialog& rd) {
  // Short enough for the room above the banner.
  Object* d = dialog(g.dialogs, "rankingDialog", {660, 1130});
  rd.mainDialog = d;
  text(d, "title", Place::center({0, 505}, {600, 60}), "ランキング / RANKING", 44)->bold = true;

  ui::Image* skin = panel(d, "skinImage", Place::center({-200, 365}, {170, 170}), engine::Color::white(), 20);
  skin->raycast_target = false;
  rd.skinImage = skin;

  text(d, "nameCaption", Place::center({90, 437}, {380, 36}), "なまえ / Name", 24, kGrey, ui::TextAlignment::middle_left);
  ui::Image* field = panel(d, "nameInput", Place::center({90, 387}, {380, 64}), engine::Color::white(), 14);
  auto& input = field->object()->add<ui::InputField>();
  // Uses the dialog's own constant, so the field and the code behind it share one limit.
  input.character_limit = RankingDialog::kNameLimit;
  ui::Label* typed = one_line(text(field->object(), "text", Place::fill(12), "", 32, palette::kInk, ui::TextAlignment::middle_left), 20);
  input.text_label = typed;
  input.placeholder = text(field->object(), "placeholder", Place::fill(12), "名前を入力 / Your name", 28, kGrey,
                           ui::TextAlignment::middle_left)
                          ->object();
  RankingDialog* self = &rd;
  // The edited text passed to the callback is ignored; SetName takes no argument and has nameInput
  // to read from.
  input.on_end_edit.push_back([self](const std::string&) { self->SetName(); });
  rd.nameInput = &input;
  rd.nameError = text(d, "nameError", Place::center({90, 337}, {380, 36}), "", 22, kError, ui::TextAlignment::middle_left);

  text(d, "kingCaption", Place::center({40, 287}, {280, 44}), "王者回数 / Champion", 24, kGrey,
       ui::TextAlignment::middle_left);
  rd.totalKingText = text(d, "totalKingText", Place::center({230, 287}, {160, 44}), "", 36, palette::kAccent,
                          ui::TextAlignment::middle_left);
  rd.straightWinsText = streak_badge(d, "straightWinsBadge", "straightWinsText", {-200, 245}, {180, 50});

  text(d, "historyCaption", Place::center({0, 187}, {600, 40}), "履歴 / History", 28, kGrey);
  // Seven rows of 80 with six gaps of 6 make 596, the area's full height, and centring it at -146
  // puts its top at 152, under the caption.
  Object* history = node(d, "historyList", Place::center({0, 152 - 298}, {600, 596}));
  auto& layout = history->add<ui::VerticalLayout>();
  layout.spacing = 6;
  layout.control_child_width = true;

  ui::Image* row = panel(history, "unitHistoryButton", Place::center({0, 0}, {600, 80}), kRow, 20);
  Object* r = row->object();
  r->add<ui::Button>();
  // The history row's parts are handed over as pointers, so here the child names carry no wiring.
  auto& hb = r->add<HistoryButton>();
  hb.numText = text(r, "numText", Place::at({0, 0.5f}, {200, 13}, {380, 44}), "", 30, palette::kInk,
                    ui::TextAlignment::middle_left);
  hb.numText->bold = true;
  hb.numText_eng = text(r, "numText_eng", Place::at({0, 0.5f}, {200, -21}, {380, 30}), "", 20, kGrey,
                        ui::TextAlignment::middle_left);
  hb.rankText = text(r, "rankText", Place::at({1, 0.5f}, {-90, 12}, {170, 48}), "", 34, palette::kAccent,
                     ui::TextAlignment::middle_right);
  hb.rankText->bold = true;
  one_line(hb.rankText, 18);  // "エラー / Error" too
  hb.scoreText = text(r, "scoreText", Place::at({1, 0.5f}, {-90, -24}, {170, 30}), "", 22, kGrey,
                      ui::TextAlignment::middle_right);
  // Takes the same place as rankText, so the two would overlap if both were shown. It is kept as
  // an object and not as a label because its text is fixed and it just needs switching on or off.
  hb.absence = text(r, "absence", Place::at({1, 0.5f}, {-90, 12}, {170, 48}), "―", 34, kGrey,
                    ui::TextAlignment::middle_right)
                   ->object();
  r->set_active(false);
  rd.unitHistoryButton = &hb;
}

}  // namespace

// Needs the manager, title, dialog root and ranking button in place, as none of them is checked
// for null.
void build_ranking(GameScene& g) {
  // The board, the dialog and the ranking service share the manager's object.
  OnlineBongaro& service = online_bongaro_on(g.manager);
  auto& bar = g.manager->add<Rankbar>();
  bar.onlineBongaro = &service;
  build_strip(g, bar);

  auto& rd = g.manager->add<RankingDialog>();
  rd.onlineBongaro = &service;
  rd.rankbar = &bar;

  // Built in drawing order: the list covers the dialog, the profile covers the list.
  build_dialog(g, rd);
  RankingDialog2& list = build_list(g, service, bar);
  Object* profile = build_profile(g, service);
  // Set on the templates after all three dialogs exist and before any row is copied from them.
  // build_dialog and build_list must have run by then, because they set unitHistoryButton and
  // buttonUnit.
  rd.unitHistoryButton->dialog = list.object();
  list.buttonUnit->get<RankingUserButton>()->dialog = profile;

  TitleManager& t = *g.title;
  RankingDialog* dialog = &rd;
  t.rankingButton->add_listener([dialog] { dialog->OpenMainDialog(); });
  // A full hide (festival rollover) closes them too.
  t.dialogs.push_back(rd.mainDialog);
  // The list and the profile can stand open above the main dialog, so closing that one alone would
  // leave them on screen.
  t.dialogs.push_back(list.object());
  t.dialogs.push_back(profile);
}

}  // namespace bongaro::scenes
