#include "src/scenes/festival_scene.h"

#include <algorithm>
#include <string>

#include "engine/core/object.h"
#include "engine/ui/fade_group.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "src/assets/gorilla.h"
#include "src/assets/icons.h"
#include "src/game/title_manager.h"
#include "src/performance/skin_manager.h"
#include "src/performance/zodezer_check.h"
#include "src/scenes/game_scene.h"
#include "src/scenes/ui_builder.h"

namespace bongaro::scenes {
namespace {

using engine::Color;
using engine::Object;
using engine::Vec2;
namespace ui = engine::ui;

// --- Skins ---

void build_skins(GameScene& g) {
  auto& skins = g.manager->add<SkinManager>();
  // The templates are never drawn; the lead gorilla and the troop are copies of them.
  Object* holder = Object::create("skinObjs", g.world);
  holder->set_active(false);
  for (int id = 0; id < assets::kSkinCount; ++id) {
    Object* model = assets::build_gorilla(id, holder);
    model->transform().local_rotation = engine::Quat::euler({0, 180, 0});  // facing the camera
    skins.skinObjs.push_back(model);
    skins.skinSprites.push_back(assets::skin_icon_name(id));
  }
  skins.modelParent = g.world;
}

// --- Festival dialogs ---

void close_on_click(Object* button, Object* dialog) {
  auto* b = button ? button->get<ui::Button>() : nullptr;
  if (!b || !dialog) return;
  engine::WeakRef<Object> target(dialog);
  b->add_listener([target] {
    if (Object* o = target.get()) o->set_active(false);
  });
}

ui::Label* caption(Object* parent, const std::string& name, Vec2 pos, Vec2 size, const std::string& text, float font) {
  return label(parent, name, Place::center(pos, size), text, font, palette::kInk);
}

void build_festival_dialogs(GameScene& g) {
  TitleManager& t = *g.title;
  if (t.result) close_on_click(t.resultClose, t.result->object());
  if (t.noticeImage) close_on_click(t.joinClose, t.noticeImage->object());

  if (t.resultRewardDialog) {
    caption(t.resultRewardDialog, "title", {0, 150}, {540, 70}, "チケットを獲得!", 44)->bold = true;
    caption(t.resultRewardDialog, "title_eng", {0, 90}, {540, 50}, "You got tickets!", 30);
    // The drawn ticket, as the interface's ticket indicator shows it.
    ui::Image* icon = panel(t.resultRewardDialog, "ticketIcon", Place::center({-90, -10}, {120, 120}),
                            engine::Color::white());
    icon->sprite = assets::kTicketIcon;
    icon->raycast_target = false;
    // The festival result writes "x" and the ticket count here.
    caption(t.resultRewardDialog, "numText", {60, -10}, {200, 100}, "", 72)->bold = true;
  }

  if (t.walkawayDialog) {
    caption(t.walkawayDialog, "text", {0, 90}, {540, 110}, "助っ人ゴリラたちは森へ帰っていきました", 38);
    caption(t.walkawayDialog, "text_eng", {0, 0}, {540, 60}, "Your troop has gone back to the forest", 28);
  }

  // Gained points float up from below the spot where they end (anchored y 40).
  if (t.addPointText)
    if (auto* rect = t.addPointText->object()->get<ui::RectTransform>()) rect->anchored_position.y = -40;
}

// --- Face quiz ---

// One drawn gorilla face, in a square of `size` canvas units.
struct FaceStyle {
  Color fur;
  Color skin;
  Color eyes;
  float eye_gap;      // centre to centre
  Vec2 eye_size;      // a circle when both sides match
  bool eye_whites;    // big round eyes with white around the pupil
  float brow_tilt;    // degrees; each brow tilts toward the nose by this much (0: one straight ridge)
  Vec2 mouth_size;
  float mouth_y;
  float mouth_tilt;   // degrees
  Color mouth;
};

const FaceStyle& face_style(int index) {
  const auto& look = assets::gorilla_look(0);
  static const FaceStyle styles[] = {
      // 0: the troop's own calm face
      {look.fur, look.face, look.eyes, 34, {16, 16}, false, 0, {40, 8}, -46, 0, Color::rgb8(40, 26, 24)},
      // 1: startled, goggle-eyed, mouth in an O
      {look.fur, look.face, look.eyes, 44, {30, 30}, true, 0, {24, 24}, -48, 0, Color::rgb8(70, 30, 30)},
      // 2: cross brows and a wide grin
      {look.fur, look.face, look.eyes, 36, {14, 14}, false, 22, {66, 18}, -44, 0, Color::rgb8(245, 236, 220)},
      // 3: half asleep, crooked mouth
      {look.fur, look.face, look.eyes, 36, {22, 5}, false, 0, {36, 8}, -50, 14, Color::rgb8(40, 26, 24)},
  };
  return styles[std::clamp(index, 0, 3)];
}

Color darker(Color c) { return {c.r * 0.8f, c.g * 0.8f, c.b * 0.8f, c.a}; }

ui::Image* part(Object* parent, const std::string& name, Vec2 pos, Vec2 size, Color color, ui::ImageShape shape,
                float tilt = 0) {
  ui::Image* img = panel(parent, name, Place::center(pos, size), color);
  img->shape = shape;
  if (shape == ui::ImageShape::rounded_rect) img->corner_radius = std::min(size.x, size.y) * 0.5f;
  img->raycast_target = false;
  if (tilt != 0) img->object()->transform().local_rotation = engine::Quat::euler({0, 0, tilt});
  return img;
}

// Drawn for a 160-unit square and scaled to `size`, centred in a holder that covers its parent when
// `fill` (a button's face) or is a square of its own.
Object* build_face(Object* parent, const std::string& name, int index, float size, bool fill) {
  const FaceStyle& st = face_style(index);
  const float k = size / 160.0f;
  auto v = [k](float x, float y) { return Vec2{x * k, y * k}; };
  Object* root = node(parent, name, fill ? Place::fill() : Place::center({0, 0}, {size, size}));
  Object* face = node(root, "drawing", Place::center({0, 0}, {size, size}));

  using Shape = ui::ImageShape;
  part(face, "earL", v(-62, 10), v(34, 34), st.fur, Shape::circle);
  part(face, "earR", v(62, 10), v(34, 34), st.fur, Shape::circle);
  part(face, "head", v(0, 0), v(136, 144), st.fur, Shape::circle);
  part(face, "brow", v(0, 34), v(104, 26), darker(st.fur), Shape::rounded_rect);
  part(face, "faceplate", v(0, -20), v(106, 92), st.skin, Shape::circle);
  part(face, "eyePlateL", v(-st.eye_gap / 2, 16), v(36, 28), st.skin, Shape::circle);
  part(face, "eyePlateR", v(st.eye_gap / 2, 16), v(36, 28), st.skin, Shape::circle);

  for (int side = -1; side <= 1; side += 2) {
    const std::string s = side < 0 ? "L" : "R";
    Vec2 at = v(side * st.eye_gap / 2, 14);
    Shape eye_shape = st.eye_size.x == st.eye_size.y ? Shape::circle : Shape::rounded_rect;
    if (st.eye_whites) {
      part(face, "eyeWhite" + s, at, v(st.eye_size.x, st.eye_size.y), Color::white(), Shape::circle);
      part(face, "eye" + s, at, v(st.eye_size.x * 0.45f, st.eye_size.y * 0.45f), st.eyes, Shape::circle);
    } else {
      part(face, "eye" + s, at, v(st.eye_size.x, st.eye_size.y), st.eyes, eye_shape);
    }
    if (st.eye_size.y >= 10)
      part(face, "shine" + s, {at.x + 3 * k, at.y + 3 * k}, v(5, 5), Color::white(), Shape::circle);
    if (st.brow_tilt != 0)
      part(face, "browLine" + s, v(side * 20, 34), v(36, 8), st.eyes, Shape::rounded_rect, -side * st.brow_tilt);
  }

  part(face, "nostrilL", v(-9, -14), v(10, 8), st.eyes, Shape::circle);
  part(face, "nostrilR", v(9, -14), v(10, 8), st.eyes, Shape::circle);
  Shape mouth_shape = st.mouth_size.x == st.mouth_size.y ? Shape::circle : Shape::rounded_rect;
  part(face, "mouth", v(0, st.mouth_y), v(st.mouth_size.x, st.mouth_size.y), st.mouth, mouth_shape, st.mouth_tilt);

  return root;
}

void build_face_quiz(GameScene& g) {
  TitleManager& t = *g.title;
  // Tall enough that the face grid sits clear of the OK button below it.
  Object* quiz = dialog(g.dialogs, "zodezerCheck", {660, 1060});
  auto& check = quiz->add<ZodezerCheck>();
  check.titleManager = g.title;

  caption(quiz, "title", {0, 440}, {600, 60}, "本物のゴリラをタッチ!", 42)->bold = true;
  caption(quiz, "title_eng", {0, 390}, {600, 40}, "Touch the real gorilla!", 28);
  build_face(quiz, "answerFace", 0, 120, false)->get<ui::RectTransform>()->anchored_position = {0, 290};
  check.nokoriText = caption(quiz, "nokoriText", {0, 195}, {400, 60}, "", 40);

  // Templates of the four faces, never drawn themselves.
  Object* templates = node(quiz, "faceTemplates", Place::center({0, 0}, {170, 170}));
  templates->set_active(false);
  for (int j = 0; j < 4; ++j)
    check.face.push_back(build_face(templates, "faceTemplate" + std::to_string(j), j, 160, true));

  ZodezerCheck* c = &check;
  for (int k = 0; k < ZodezerCheck::kButtonCount; ++k) {
    // Rows between the turns-left text (above 165) and the OK button (below -420).
    Vec2 pos{static_cast<float>(k % 3 - 1) * 180.0f, 65.0f - static_cast<float>(k / 3) * 180.0f};
    ui::Button* b = button(quiz, "face" + std::to_string(k), Place::center(pos, {170, 170}), "", palette::kCard,
                           [c, k] { c->OnTouch(k); });
    check.buttons.push_back(b);
  }
  // A rollover closes the quiz along with the other dialogs.
  t.dialogs.push_back(quiz);

  // The quiz's button on the game screen, wearing the right face.
  Object* row = t.buttons ? t.buttons->object() : g.hud;
  engine::WeakRef<Object> target(quiz);
  ui::Button* open = button(row, "zodezerButton", Place::at({0, 1}, {75, -500}, {110, 110}), "", palette::kButton,
                            [target] {
                              if (Object* o = target.get()) o->set_active(true);
                            });
  build_face(open->object(), "icon", 0, 90, false);
}

}  // namespace

void build_festival_parts(GameScene& g) {
  build_skins(g);
  build_festival_dialogs(g);
  build_face_quiz(g);
}

}  // namespace bongaro::scenes
