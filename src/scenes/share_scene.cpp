/*
 * Adds the smaller parts around the title and result screens: a share button, a row of outside
 * links, rising circles behind the title letters and the logic of the reward dialog.
 * build_share_parts attaches them to objects the TitleManager already points to, so those must be
 * built first. Where the title picture, the link's parent picture or the reward dialog is missing,
 * that part is left out. Presses go straight to TitleManager methods.
 */
#include "src/scenes/share_scene.h"

#include <string>

#include "engine/core/object.h"
#include "engine/ui/fade_group.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "src/ads/result_reward_dialog.h"
#include "src/assets/icons.h"
#include "src/game/title_manager.h"
#include "src/performance/key_particle.h"
#include "src/scenes/game_scene.h"
#include "src/scenes/ui_builder.h"

namespace bongaro::scenes {
namespace {

using engine::Object;
using engine::Vec2;
namespace ui = engine::ui;

// The title's links take presses only while they can be seen: before the title shows, a press
// anywhere belongs to the title button underneath.
class PressableWhenShown : public engine::ComponentOf<PressableWhenShown> {
 public:
  // Uses the effective alpha, which takes in the fading of parents, since the row itself may be
  // opaque while the title around it is not. At 0.5 or below the group stops blocking raycasts, so
  // presses pass through to the button underneath.
  void update() override {
    if (auto* group = object()->get<ui::FadeGroup>()) {
      const bool shown = ui::effective_alpha(object()) > 0.5f;
      group->interactable = shown;
      group->blocks_raycasts = shown;
    }
  }
};

void build_share_button(GameScene& g) {
  TitleManager* title = g.title;
  // Without a button group the share button goes straight onto the in-game interface.
  Object* row = title->buttons ? title->buttons->object() : g.hud;
  ui::Button* share = button(row, "shareButton", Place::at({1, 1}, {-75, -625}, {110, 110}), "", palette::kAccent,
                             [title] { title->OnShare(); });
  label(share->object(), "text", Place::fill(), "シェア", 28)->bold = true;
  english_under(share->object(), "Share");
}

// Small buttons along the foot of the title, above its full-screen title button.
void build_links(GameScene& g) {
  TitleManager* title = g.title;
  if (!title->titleImage2) return;
  Object* row = group(title->titleImage2->object(), "links", Place::at({0.5f, 0}, {0, 400}, {690, 80}))->object();
  // Relies on the FadeGroup that group() has put on this same object.
  row->add<PressableWhenShown>();
  struct Link {
    const char* name;
    const char* caption;
    void (TitleManager::*open)();
  };
  const Link links[] = {
      {"twitterButton", "公式SNS / Social", &TitleManager::URL_Twitter},
      {"otherGameButton", "他のアプリ / Apps", &TitleManager::URL_OtherGame},
      {"storeButton", "ストア / Store", &TitleManager::URL_Store},
  };
  for (int i = 0; i < 3; ++i) {
    // Copied out of the table because the table ends with this function, while the button's
    // callback lives on.
    auto open = links[i].open;
    // Centres at -230, 0 and 230 with a width of 220 leave gaps of 10 and fill 680 of the row's
    // 690.
    ui::Button* b = button(row, links[i].name, Place::center({static_cast<float>(i - 1) * 230.0f, 0}, {220, 70}), "",
                           engine::Color{0, 0, 0, 0.45f}, [title, open] { (title->*open)(); });
    label(b->object(), "text", Place::fill(), links[i].caption, 22)->bold = true;
  }
}

// Circles rising around the title's letters, each carrier with its own colour and height.
void build_title_decoration(GameScene& g) {
  TitleManager& t = *g.title;
  if (!t.titleImage) return;
  Object* title = t.titleImage->object();
  Object* holder = node(title, "keyParticles", Place::fill());
  holder->set_as_first_sibling();  // under the letters
  ui::Image* circle = panel(holder, "circle", Place::center({0, 0}, {60, 60}), engine::Color::white());
  circle->sprite = assets::kCircleIcon;
  circle->raycast_target = false;
  // An inactive template shared by all six carriers below.
  circle->object()->set_active(false);
  const Vec2 spots[] = {{-270, 70}, {-110, 40}, {60, 80}, {230, 50}, {-200, -90}, {190, -90}};
  for (std::size_t i = 0; i < std::size(spots); ++i) {
    Object* spot = node(holder, "keyParticle" + std::to_string(i), Place::center(spots[i], {10, 10}));
    auto& p = spot->add<KeyParticle>();
    p.circle = circle->object();
  }
}

// The dialog's layout comes from elsewhere, and its parts are looked up by name. A missing "close"
// leaves a null pointer in the component, and a missing "numText" leaves the field at its default.
void build_reward_dialog(GameScene& g) {
  Object* d = g.title->resultRewardDialog;
  if (!d) return;
  auto& reward = d->add<ResultRewardDialog>();
  reward.close = d->find("close");
  if (Object* num = d->find("numText")) reward.numText = num->get<ui::Label>();
}

}  // namespace

void build_share_parts(GameScene& g) {
  build_share_button(g);
  build_links(g);
  build_title_decoration(g);
  build_reward_dialog(g);
}

}  // namespace bongaro::scenes
