/*
 * Builds the whole playable scene in code: first the 3D world, then a canvas holding the
 * interface, the title and the dialogs, then the parts added by the other scene builders. One
 * GameScene record passes through every builder; each leaves pointers in it or in the
 * TitleManager's fields, where later builders pick them up. Call order therefore matters twice,
 * for those pointers and for drawing, since later siblings on the canvas are drawn over earlier
 * ones. The manager object stays switched off throughout and is activated as the very last step.
 */
#include "src/scenes/game_scene.h"

#include "engine/core/object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/fade_group.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/world/camera.h"
#include "engine/world/particle_system.h"
#include "src/assets/barrel.h"
#include "src/assets/gorilla.h"
#include "src/assets/stage.h"
#include "src/game/title_manager.h"
#include "src/game/version_dialog.h"
#include "src/scenes/ads_scene.h"
#include "src/scenes/barrel_scene.h"
#include "src/scenes/collection_scene.h"
#include "src/scenes/festival_scene.h"
#include "src/scenes/keyboard_scene.h"
#include "src/scenes/performance_scene.h"
#include "src/scenes/ranking_scene.h"
#include "src/scenes/share_scene.h"
#include "src/scenes/troop_scene.h"
#include "src/scenes/ui_builder.h"
#include "src/scenes/update_dialog.h"

namespace bongaro::scenes {
namespace {

using engine::Object;
using engine::Vec2;
using engine::Vec3;
namespace ui = engine::ui;
namespace world = engine::world;

engine::AnimationCurve barrel_curve() {
  // Gauge maximum over the share of barrel items collected: gentle at first, steeper at the end.
  engine::AnimationCurve curve;
  // Leaves zero with slope 0.5 and arrives at one with slope 2, where a straight line would keep
  // slope 1 throughout.
  curve.add_key({0, 0, 0, 0.5f});
  curve.add_key({1, 1, 2, 0});
  return curve;
}

// Configures an effect but does not call play(), unlike the buff orbs. The new object owns the
// component, so the returned pointer is valid only as long as that object lives.
world::ParticleSystem* particles(Object* parent, const std::string& name, Vec3 pos, engine::Color color) {
  Object* o = Object::create(name, parent);
  o->transform().local_position = pos;
  auto& p = o->add<world::ParticleSystem>();
  auto& s = p.settings();
  s.start_color_a = s.start_color_b = color;
  s.start_speed = {1.5f, 3.0f};
  s.start_size = {0.08f, 0.18f};
  s.start_lifetime = {0.6f, 1.0f};
  // A particle launched straight up at 3 units a second turns after 3 / 4 = 0.75 s, so with
  // lifetimes up to 1 s the burst rises and starts to fall back.
  s.gravity = {0, -4, 0};
  return &p;
}

// Needs g.title to be set already. The festival builder later parents the skin templates under
// g.world, so this runs before it.
void build_world(GameScene& g) {
  g.world = Object::create("World");
  g.camera = Object::create("Main Camera", g.world);
  g.camera->transform().local_position = {0, 2.4f, -7.5f};
  // Tilted 8 degrees down from 7.5 units away, the line of sight passes z = 0 at a height of about
  // 2.4 - 7.5 * tan(8°) = 1.35, roughly mid-body rather than at the feet.
  g.camera->transform().set_local_euler_angles({8, 0, 0});
  g.camera->add<world::Camera>().field_of_view = 50;

  assets::build_stage(g.world);
  g.lead = assets::build_gorilla(0, g.world);
  // The same half turn that the skin templates get in build_skins; keep the two alike, or a
  // swapped skin would face another way.
  g.lead->transform().local_rotation = engine::Quat::euler({0, 180, 0});

  TitleManager& t = *g.title;
  t.gorillasPos = Object::create("gorillasPos", g.world);
  // Positive z points away from the camera, so this spot lies behind the origin.
  t.gorillasPos->transform().local_position = {0, 0, 1.2f};

  t.taruObj = assets::build_barrel(g.world);
  t.taruObj->set_name("taruObj");
  // The whole barrel and its pieces are separate models, and both start hidden.
  t.taruObj->set_active(false);
  t.taruBreakObj = assets::build_barrel_pieces(g.world);
  t.taruBreakObj->set_name("taruBreakObj");
  t.taruBreakObj->set_active(false);
  t.taruDust = particles(g.world, "taruDust", {0, 0.1f, -1}, engine::Color::rgb8(200, 180, 150));
  t.buffEffect = particles(g.world, "buffEffect", {0, 1.5f, -1}, engine::Color::rgb8(255, 220, 80));
}

// The logo and the start prompt are separate groups, so each can be shown and faded by itself.
// Both start hidden.
void build_title(GameScene& g) {
  TitleManager& t = *g.title;
  t.titleImage = group(g.canvas, "titleImage", Place::center({0, 260}, {680, 360}));
  label(t.titleImage->object(), "title", Place::center({0, 60}, {680, 200}), "ボンガロ祭", 120, palette::kGold)
      ->outline = true;
  label(t.titleImage->object(), "title_eng", Place::center({0, -90}, {680, 80}), "Chest Beating Festival", 48)
      ->outline = true;
  t.titleImage->object()->set_active(false);

  t.titleImage2 = group(g.canvas, "titleImage2", Place::fill());
  label(t.titleImage2->object(), "tap", Place::at({0.5f, 0}, {0, 520}, {680, 90}), "タップしてスタート / TAP TO START",
        40)
      ->outline = true;
  // The whole screen is the title button while the title shows.
  ui::Image* cover = panel(t.titleImage2->object(), "titleButton", Place::fill(), engine::Color::clear());
  // Capture the manager's pointer, not g: the GameScene is a local of build_game_scene and is gone
  // by the time anyone taps.
  TitleManager* title = g.title;
  cover->object()->add<ui::Button>().add_listener([title] { title->ButtonStart(); });
  t.titleImage2->object()->set_active(false);
}

// Sets g.hud and t.buttons, under which later builders hang their own buttons.
void build_hud(GameScene& g) {
  TitleManager& t = *g.title;
  t.uiImage = group(g.canvas, "uiImage", Place::fill());
  g.hud = t.uiImage->object();
  // The interface itself lets presses through to the pads; its buttons still take them.
  t.rankingbar = group(g.hud, "rankingbar", Place::at({0, 0.5f}, {150, 80}, {280, 560}));
  t.buffsGroup = group(g.hud, "buffsGroup", Place::fill());
  t.buffsGroup->blocks_raycasts = true;

  t.countObj = group(g.hud, "countObj", Place::at({0.5f, 1}, {0, -110}, {520, 130}));
  panel(t.countObj->object(), "back", Place::fill(), engine::Color{0, 0, 0, 0.35f}, 40)->raycast_target = false;

  t.buttons = group(g.hud, "buttons", Place::fill());
  Object* row = t.buttons->object();
  TitleManager* title = g.title;
  // Side buttons stand 125 units apart, leaving 15 between 110-unit squares. The -500 slots are
  // already taken, by the options button on the right and the face quiz on the left.
  t.reloadButton = button(row, "reloadButton", Place::at({1, 1}, {-75, -250}, {110, 110}), "更新",
                          palette::kButton, [title] { title->StartReload(); });
  english_under(t.reloadButton->object(), "Reload");
  t.reloadButton->object()->add<ui::FadeGroup>();
  t.rankingButton = button(row, "rankingButton", Place::at({1, 1}, {-75, -375}, {110, 110}), "", palette::kGold,
                           [title] { title->PushButtonRanking(); });
  t.rankingIcon = panel(t.rankingButton->object(), "rankingIcon", Place::fill(18), engine::Color::white(), 12);
  t.rankingIcon->sprite = "icon_ranking";
  t.rankingIcon->raycast_target = false;
  button(row, "buffButton", Place::at({0, 1}, {75, -250}, {110, 110}), "?", palette::kButton,
         [title] { title->DialogOpenBuff(); });

  ui::Button* taru = button(row, "taruButton", Place::at({0, 1}, {75, -375}, {110, 110}), "", engine::Color::rgb8(120, 80, 40),
                            nullptr);
  Object* gauge = node(taru->object(), "barrelButtonGaugeTransform", Place::fill(10));
  auto* gauge_rect = gauge->get<ui::RectTransform>();
  // With the pivot on the bottom edge, scaling the gauge vertically keeps its foot in place: at
  // 0.5 it covers the lower half.
  gauge_rect->pivot = {0.5f, 0};
  auto& fill = gauge->add<ui::Image>();
  fill.color = engine::Color::rgb8(250, 170, 40);
  fill.raycast_target = false;
  t.barrelButtonGaugeTransform = gauge;
  // Added after the gauge so that the barrel picture is drawn over the fill.
  ui::Image* icon = panel(taru->object(), "taruButtonIcon", Place::fill(14), engine::Color::white());
  icon->sprite = "icon_barrel";
  icon->raycast_target = false;
  t.taruButtonIcon = icon->object();

  // Covers 10 to 450 units above the bottom edge (230 ± 220), just below the start prompt, which
  // begins at 475.
  t.keyboard = node(g.hud, "keyboard", Place::at({0.5f, 0}, {0, 230}, {720, 440}));

  // The height of 120 is provisional: build_festival_dialogs later lowers the label to -40.
  t.addPointText = label(g.hud, "addPointText", Place::center({0, 120}, {400, 80}), "+0", 56, palette::kGold);
  t.addPointText->outline = true;
  t.addPointText->object()->set_active(false);
}

// `size` is the height only; the width is fixed at 600. The text starts empty.
ui::Label* dialog_text(Object* dialog, const std::string& name, Vec2 pos, float size, float font = 40) {
  ui::Label* l = label(dialog, name, Place::center(pos, {600, size}), "", font, palette::kInk);
  return l;
}

// Runs after the interface and title so that dialogs are drawn over both. Later builders add their
// dialogs under g.dialogs.
void build_dialogs(GameScene& g) {
  TitleManager& t = *g.title;
  g.dialogs = node(g.canvas, "dialogs", Place::fill());
  Object* root = g.dialogs;

  Object* result = dialog(root, "result", {640, 760}, false);
  t.result = result->get<ui::FadeGroup>();
  t.resultCnt = dialog_text(result, "resultCnt", {0, 290}, 70, 44);
  t.resultTitle_eng = dialog_text(result, "resultTitle_eng", {0, 220}, 60, 30);
  t.resultMessage = dialog_text(result, "resultMessage", {0, 40}, 90, 52);
  // Shares its centre with resultMessage, so the two overlap if both hold text.
  t.resultRank = dialog_text(result, "resultRank", {0, 40}, 140, 110);
  // Has no action yet; build_festival_dialogs binds the closing of the dialog to it, and does the
  // same for joinClose.
  t.resultClose = button(result, "resultClose", Place::center({0, -300}, {240, 80}), "OK", palette::kAccent, nullptr)
                      ->object();

  Object* notice = dialog(root, "noticeImage", {640, 520}, false);
  t.noticeImage = notice->get<ui::FadeGroup>();
  t.textFestivalCnt = dialog_text(notice, "textFestivalCnt", {0, 120}, 80, 48);
  t.textFestivalCnt_eng = dialog_text(notice, "textFestivalCnt_eng", {0, 30}, 60, 30);
  t.joinClose = button(notice, "joinClose", Place::center({0, -170}, {240, 80}), "OK", palette::kAccent, nullptr)
                    ->object();

  Object* leave = dialog(root, "leaveImage", {640, 520}, false);
  t.leaveImage = leave->get<ui::FadeGroup>();
  t.leaveText = dialog_text(leave, "leaveText", {0, 110}, 90, 44);
  t.leaveText_eng = dialog_text(leave, "leaveText_eng", {0, 20}, 60, 30);
  t.leaveClose = button(leave, "leaveClose", Place::center({0, -170}, {240, 80}), "OK", palette::kAccent, nullptr)
                     ->object();

  t.resultRewardDialog = dialog(root, "resultRewardDialog", {600, 480});
  t.buffDialog = dialog(root, "buffDialog", {640, 700});  // its text comes with the orbs
  t.buffDialog2 = dialog(root, "buffDialog2", {600, 560});
  t.addDialog = dialog(root, "addDialog", {600, 520});
  t.addnokoriText = dialog_text(t.addDialog, "addnokoriText", {0, 64}, 50, 36);
  t.addnokoriText_eng = dialog_text(t.addDialog, "addnokoriText_eng", {0, 24}, 34, 24);
  t.rewardButton = button(t.addDialog, "rewardButton", Place::center({0, -60}, {320, 90}), "広告を見る",
                          palette::kButton, nullptr);
  english_under(t.rewardButton->object(), "Watch an ad");
  t.outofstockDialog = dialog(root, "outofstockDialog", {600, 480});
  t.walkawayDialog = dialog(root, "walkawayDialog", {600, 480});
  t.adsBarrel = dialog(root, "adsBarrel", {600, 560});

  // This assignment replaces the list, so it must come before the builders that append to it
  // (options, face quiz, collection screens). A rollover closes what is listed; the result, notice
  // and leave dialogs are not.
  t.dialogs = {t.resultRewardDialog, t.buffDialog, t.buffDialog2, t.addDialog,
               t.outofstockDialog,   t.walkawayDialog, t.adsBarrel};

  // The in-game version gate: its update dialog stays hidden unless the version must update.
  t.versionDialog = node(g.canvas, "versionDialog", Place::fill());
  auto& gate = t.versionDialog->add<VersionManager>();
  VersionManager* v = &gate;
  gate.dialogVersion = build_update_dialog(t.versionDialog, [v] { v->JumpStore(); });
}

}  // namespace

void build_game_scene() {
  GameScene g;
  // Built switched off so that TitleManager's start-up sees every reference set.
  g.manager = Object::create("TitleManager");
  g.manager->set_active(false);
  g.title = &g.manager->add<TitleManager>();
  g.title->taru_curve = barrel_curve();
  g.title->isInitData = false;

  build_world(g);
  g.canvas = Object::create("Canvas");
  // Anchored children are placed relative to this rectangle, so it is added before anything is
  // built under the canvas.
  g.canvas->add<ui::RectTransform>();
  g.canvas->add<ui::Canvas>();
  build_hud(g);
  build_title(g);
  build_dialogs(g);
  build_performance(g);
  // Adds the SkinManager that build_collections looks up; without it the skin screen would be
  // sized for zero skins.
  build_festival_parts(g);
  build_ranking(g);
  // Must precede build_collections, which uses the BuffManager without a null check and keeps
  // pointers to its tables.
  build_barrel_parts(g);
  build_collections(g);  // reads the buff manager's icon tables
  build_share_parts(g);
  build_troop_parts(g);
  build_keyboard_play(g);
  build_ads(g);

  g.manager->set_active(true);
}

}  // namespace bongaro::scenes
