#include "src/scenes/collection_scene.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/weak_ref.h"
#include "engine/ui/fade_group.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/slider.h"
#include "src/game/title_manager.h"
#include "src/performance/config_manager.h"
#include "src/performance/buff_manager.h"
#include "src/performance/skin_manager.h"
#include "src/scenes/game_scene.h"
#include "src/scenes/ui_builder.h"
#include "src/ui/collection_screens.h"

namespace bongaro::scenes {
namespace {

using engine::Color;
using engine::Object;
using engine::Vec2;
namespace ui = engine::ui;

constexpr Color kGrey = Color::rgb8(150, 140, 130);
constexpr Color kTrack = Color::rgb8(215, 205, 190);
constexpr Color kItemBox = Color::rgb8(255, 255, 255);
constexpr Color kBadge = Color{0.24f, 0.16f, 0.12f, 0.92f};

constexpr float kCell = 140;
constexpr float kCellGap = 16;
constexpr int kColumns = 4;

// The tables the sound and effect screens and the options dialog read: the buff manager's
// `icon_sounds` and `icon_props`, which until it is part of the scene are the prizes' own tables.
const std::vector<std::string>& sound_icons(GameScene& g) { return g.manager->get<BuffManager>()->icon_sounds; }
const std::vector<std::string>& prop_icons(GameScene& g) { return g.manager->get<BuffManager>()->icon_props; }

ui::Label* text(Object* parent, const std::string& name, Vec2 pos, Vec2 size, const std::string& s, float font,
                Color color = palette::kInk) {
  return label(parent, name, Place::center(pos, size), s, font, color);
}

// An image that shows only its picture: a missing icon leaves the slot empty.
ui::Image* icon_slot(Object* parent, const std::string& name, float inset) {
  ui::Image* icon = panel(parent, name, Place::fill(inset), Color::white());
  icon->sprite_only = true;
  icon->raycast_target = false;
  return icon;
}

// A padlock on a dark round badge, drawn from shapes.
Object* lock_badge(Object* item) {
  ui::Image* badge = panel(item, "Lock", Place::at({1, 1}, {CollectionSelect::kLockX, CollectionSelect::kLockY},
                                                    {50, 50}),
                           kBadge);
  badge->shape = ui::ImageShape::circle;
  badge->raycast_target = false;
  Object* b = badge->object();
  auto piece = [b](const std::string& name, Vec2 pos, Vec2 size, Color color, float radius) {
    ui::Image* p = panel(b, name, Place::center(pos, size), color, radius);
    p->raycast_target = false;
  };
  piece("shackle", {0, 7}, {22, 24}, palette::kGold, 11);
  piece("shackleHole", {0, 7}, {12, 16}, kBadge.with_alpha(1), 6);
  piece("body", {0, -6}, {30, 20}, palette::kGold, 5);
  piece("keyhole", {0, -6}, {5, 9}, kBadge.with_alpha(1), 2);
  return b;
}

// A collection screen for `count` items: a title, a grid of four columns holding the item template,
// the close button, on a card as tall as the rows need. `T`, the screen's component, goes on the
// panel, so its lock badges are refreshed at every opening.
template <class T>
T& build_screen(GameScene& g, const std::string& name, int count, const std::string& item_name,
                const std::string& title, const std::string& title_eng) {
  const int rows = std::max(1, (count + kColumns - 1) / kColumns);
  const float grid_w = kColumns * kCell + (kColumns - 1) * kCellGap;
  const float grid_h = static_cast<float>(rows) * kCell + static_cast<float>(rows - 1) * kCellGap;
  // Title band above the grid, close button below it.
  constexpr float kHead = 150, kFoot = 170;
  const float card_h = kHead + grid_h + kFoot + 40;
  Object* d = dialog(g.dialogs, name, {660, card_h});
  const float top = card_h / 2;
  text(d, "title", {0, top - 70}, {600, 60}, title, 44)->bold = true;
  text(d, "title_eng", {0, top - 120}, {600, 40}, title_eng, 28, kGrey);

  Object* grid = node(d, "grid", Place::center({0, top - kHead - 20 - grid_h / 2}, {grid_w, grid_h}));
  auto& layout = grid->add<ui::GridLayout>();
  layout.cell_size = {kCell, kCell};
  layout.spacing = {kCellGap, kCellGap};
  layout.constraint = ui::GridLayout::Constraint::fixed_column_count;
  layout.constraint_count = kColumns;
  layout.child_alignment = ui::Alignment::upper_center;

  // The template: its own image is the highlight round the selected item's box.
  ui::Image* highlight = panel(grid, item_name, Place::center({0, 0}, {kCell, kCell}), palette::kGold, 30);
  Object* item = highlight->object();
  auto& button = item->add<ui::Button>();
  ui::Image* box = panel(item, "Box", Place::fill(8), kItemBox, 24);
  box->raycast_target = false;
  icon_slot(box->object(), "Icon", 10);
  lock_badge(item);
  item->set_active(false);

  // A rollover closes the screens along with the other dialogs.
  g.title->dialogs.push_back(d);
  auto& select = d->add<T>();
  select.dialog = d;
  select.buttonObj = &button;
  return select;
}

// One of the options dialog's three buttons: the selected item's icon, opening its screen.
ui::Image* item_button(Object* parent, const std::string& name, const std::string& icon_name, float x,
                       const std::string& caption, const std::string& caption_eng, CollectionSelect* screen) {
  engine::WeakRef<CollectionSelect> target(screen);
  ui::Button* b = button(parent, name, Place::center({x, -80}, {170, 170}), "", palette::kButton, [target] {
    if (CollectionSelect* s = target.get()) s->OpenDialog();
  });
  ui::Image* back = panel(b->object(), "back", Place::fill(12), kItemBox, 28);
  back->raycast_target = false;
  ui::Image* icon = icon_slot(back->object(), icon_name, 8);
  text(parent, name + "Caption", {x, -195}, {200, 40}, caption, 28)->bold = true;
  text(parent, name + "Caption_eng", {x, -232}, {200, 30}, caption_eng, 20, kGrey);
  return icon;
}

void build_volume(Object* d, ConfigManager& config) {
  text(d, "volumeCaption", {0, 215}, {560, 44}, "音量 / Volume", 30)->bold = true;
  // A tall, clear press area around a thin track, so a finger finds it.
  ui::Image* area = panel(d, "volume", Place::center({0, 140}, {440, 80}), Color::clear());
  Object* a = area->object();
  ui::Image* track = panel(a, "track", Place::center({0, 0}, {440, 20}), kTrack, 10);
  track->raycast_target = false;
  ui::Image* fill = panel(track->object(), "fill", Place::fill(), palette::kAccent, 10);
  fill->raycast_target = false;
  Object* handle_area = node(a, "handleArea", Place::fill());
  ui::Image* handle = panel(handle_area, "handle", Place::at({0, 0.5f}, {0, 0}, {60, 60}), palette::kAccent);
  handle->shape = ui::ImageShape::circle;
  ui::Image* dot = panel(handle->object(), "dot", Place::fill(10), Color::white());
  dot->shape = ui::ImageShape::circle;
  dot->raycast_target = false;
  text(d, "volumeMin", {-272, 140}, {40, 40}, "0", 24, kGrey);
  text(d, "volumeMax", {274, 140}, {44, 40}, "10", 24, kGrey);

  auto& slider = a->add<ui::Slider>();
  slider.fill_rect = fill->object()->get<ui::RectTransform>();
  slider.handle_rect = handle->object()->get<ui::RectTransform>();
  slider.set_whole_numbers(true);
  slider.set_max_value(10);
  slider.set_value_without_notify(10);
  ConfigManager* c = &config;
  slider.on_value_changed.push_back([c](float) { c->SetVolume(); });
  config.volume = &slider;
}

}  // namespace

void build_collections(GameScene& g) {
  TitleManager& t = *g.title;
  SkinManager* skins = g.manager->get<SkinManager>();

  // The options dialog first, so the screens it opens are drawn over it.
  Object* options = dialog(g.dialogs, "configDialog", {640, 800});
  auto& config = options->add<ConfigManager>();
  config.dialog = options;
  config.titleManager = g.title;
  config.skinManager = skins;
  config.icon_sounds = &sound_icons(g);
  config.icon_props = &prop_icons(g);
  text(options, "title", {0, 330}, {560, 60}, "オプション", 44)->bold = true;
  text(options, "title_eng", {0, 280}, {560, 40}, "Options", 28, kGrey);
  build_volume(options, config);
  text(options, "collectionCaption", {0, 50}, {560, 44}, "コレクション / Collection", 30)->bold = true;
  t.dialogs.push_back(options);

  // Each collection under the names the barrel's prize dialog gives it.
  const int skin_count = skins ? static_cast<int>(skins->skinObjs.size()) : 0;
  auto& skin_select = build_screen<SkinSelect>(g, "skinDialog", skin_count, "skinItem", "スキン", "skins");
  skin_select.skinManager = skins;
  auto& sound_select = build_screen<SoundSelect>(g, "soundDialog", static_cast<int>(sound_icons(g).size()),
                                                 "soundItem", "楽器音", "instrument sounds");
  sound_select.icon_sounds = &sound_icons(g);
  sound_select.bongaroManager = t.bongaro;
  auto& vfx_select = build_screen<VfxSelect>(g, "vfxDialog", static_cast<int>(prop_icons(g).size()), "vfxItem",
                                             "視覚効果", "props");
  vfx_select.icon_props = &prop_icons(g);

  config.buttonIcon_instrument = item_button(options, "instrumentButton", "buttonIcon_instrument", -200, "楽器音",
                                             "instrument sounds", &sound_select);
  config.buttonIcon_skin = item_button(options, "skinButton", "buttonIcon_skin", 0, "スキン", "skins", &skin_select);
  config.buttonIcon_vfx = item_button(options, "vfxButton", "buttonIcon_vfx", 200, "視覚効果", "props", &vfx_select);

  // The button on the game screen, under the ranking button.
  Object* row = t.buttons ? t.buttons->object() : g.hud;
  engine::WeakRef<ConfigManager> c(&config);
  ui::Button* open = button(row, "configButton", Place::at({1, 1}, {-75, -500}, {110, 110}), "設定", palette::kButton, [c] {
    if (ConfigManager* m = c.get()) m->DialogOpen();
  });
  english_under(open->object(), "Options");
}

}  // namespace bongaro::scenes
