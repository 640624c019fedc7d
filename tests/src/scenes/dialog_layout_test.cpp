// Every dialog of the game scene: no two of its controls overlap, so a touch meant for one never
// reaches the other and neither is drawn over the other; and with the banner up, every control of
// every dialog and panel lies above the banner and takes a touch where it is drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/platform/store_review.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/pointer.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "src/ads/ad_overlay.h"
#include "src/game/title_manager.h"
#include "src/state/key.h"
#include "src/game/festival_calendar.h"
#include "engine/core/time.h"
#include "tests/src/game/festival_test_support.h"
#include "tests/support/game_harness.h"

namespace bongaro::testing {
namespace {

struct Control {
  std::string path;
  float x0, y0, x1, y1;  // canvas bounds
  const engine::Object* object = nullptr;
};

std::string path_of(const engine::Object* o, const engine::Object* root) {
  std::string p = o->name();
  for (const engine::Object* up = o->parent(); up && up != root; up = up->parent()) p = up->name() + "/" + p;
  return p;
}

// The controls a dialog shows when it opens: parts switched off inside it (templates, pages that
// are not up) are left out.
void collect(const engine::Object* o, const engine::Object* dialog, std::vector<Control>& out) {
  auto* rt = o->get<engine::ui::RectTransform>();
  if (rt && o->get<engine::ui::Selectable>()) {
    auto q = rt->corners();
    float x0 = q[0].x, x1 = q[0].x, y0 = q[0].y, y1 = q[0].y;
    for (const auto& c : q) {
      x0 = std::min(x0, c.x), x1 = std::max(x1, c.x);
      y0 = std::min(y0, c.y), y1 = std::max(y1, c.y);
    }
    out.push_back({path_of(o, dialog), x0, y0, x1, y1, o});
  }
  for (const engine::Object* child : o->children())
    if (child->active_self()) collect(child, dialog, out);
}

// Every control of `root` as it is on screen now: above the banner, and a touch at its middle
// reaches it.
void expect_clear_of_the_banner(const engine::Object* root, const std::string& what) {
  std::vector<Control> controls;
  collect(root, root, controls);
  for (const Control& c : controls) {
    if (!c.object->active_in_hierarchy()) continue;
    EXPECT_GE(c.y0, AdOverlay::kBannerHeight - 0.01f) << what << ": " << c.path << " reaches down to " << c.y0;
    const engine::Vec2 middle{(c.x0 + c.x1) / 2, (c.y0 + c.y1) / 2};
    EXPECT_EQ(engine::ui::pointer_target_at(middle), c.object) << what << ": " << c.path << " is not hit where drawn";
  }
}

TEST(DialogLayout, NoTwoControlsOfADialogOverlap) {
  GameHarness game;
  ASSERT_TRUE(game.start());
  engine::Object* dialogs = engine::find("Canvas/dialogs");
  ASSERT_NE(dialogs, nullptr);
  ASSERT_NE(dialogs->find("zodezerCheck"), nullptr) << "the face quiz is one of them";
  for (const engine::Object* dialog : dialogs->children()) {
    std::vector<Control> controls;
    collect(dialog, dialog, controls);
    for (std::size_t i = 0; i < controls.size(); ++i)
      for (std::size_t j = i + 1; j < controls.size(); ++j) {
        const Control& a = controls[i];
        const Control& b = controls[j];
        const bool overlap = a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
        EXPECT_FALSE(overlap) << dialog->name() << ": " << a.path << " [" << a.x0 << ", " << a.y0 << " .. " << a.x1
                              << ", " << a.y1 << "] overlaps " << b.path << " [" << b.x0 << ", " << b.y0 << " .. "
                              << b.x1 << ", " << b.y1 << "]";
      }
  }
}

// Every label with text under `o` that is drawn (active), with the room it needs and has.
void expect_labels_fit(const engine::Object* o, const std::string& what) {
  if (!o->active_in_hierarchy()) return;
  auto* l = o->get<engine::ui::Label>();
  auto* rt = o->get<engine::ui::RectTransform>();
  if (l && rt && !l->text.empty() && l->min_font_size <= 0) {
    const engine::ui::Rect r = rt->rect();
    const engine::Vec2 need = engine::ui::measure_text(*l, l->wrap ? r.width : 0);
    EXPECT_LE(need.y, r.height + 1) << what << ": \"" << l->text << "\" needs " << need.y << " of " << r.height;
    EXPECT_LE(need.x, r.width + 1) << what << ": \"" << l->text << "\" is " << need.x << " wide in " << r.width;
  }
  for (const engine::Object* c : o->children()) expect_labels_fit(c, what);
}

TEST(DialogLayout, TheOrbHelpSaysWhatOrbsAreHowATapTakesThemAndWhatEachColourPays) {
  GameHarness game;
  ASSERT_TRUE(game.start());
  ASSERT_NO_FATAL_FAILURE(start_playing_on_the_current_festival(game));
  ASSERT_TRUE(game.press("buffButton"));
  game.run(0.6f);
  engine::Object* help = engine::find("Canvas/dialogs/buffDialog");
  ASSERT_NE(help, nullptr);
  ASSERT_TRUE(help->active_in_hierarchy());
  auto text_of = [&](const char* name) {
    engine::Object* o = help->find(name);
    return o && o->active_self() ? o->get<engine::ui::Label>()->text : std::string();
  };
  EXPECT_NE(text_of("text").find("タッチの線"), std::string::npos) << text_of("text");
  EXPECT_NE(text_of("text_eng").find("touch passes through"), std::string::npos) << text_of("text_eng");
  // The scene's four orbs, warmest first, by the blue of their colours (0, 40, 120, 255).
  const char* pays[] = {"+50 pt", "+42 pt", "+28 pt", "+5 pt"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(text_of(("orbPoints" + std::to_string(i)).c_str()), pays[i]);
  expect_labels_fit(help, "buffDialog");
}

// Opens the desktop's review prompt, as the game does after a festival's result.
void open_review_prompt() {
  auto granted = std::make_shared<engine::review::Operation>();
  engine::review::facility()->request_review_flow(granted);
  ASSERT_TRUE(granted->ok());
  engine::review::facility()->launch_review_flow(granted->info(), std::make_shared<engine::review::Operation>());
}

TEST(DialogLayout, WithTheBannerUpEveryDialogAndPanelLiesAboveItAndIsHitWhereItIsDrawn) {
  GameHarness game;
  game.options().no_backend = false;  // the embedded backend serves the banner
  setenv("BONGARO_STORE_URL", "https://store.example/bongaro", 1);  // so that the review prompt shows
  ASSERT_TRUE(game.start());
  unsetenv("BONGARO_STORE_URL");
  Key::SaveToday(festival_number(engine::utc_now()));
  game.frame();
  ASSERT_TRUE(game.press("titleButton"));
  ASSERT_TRUE(game.press("titleButton"));
  game.run(2);
  engine::Object* banner = engine::find("ad/banner");
  ASSERT_NE(banner, nullptr);
  ASSERT_TRUE(banner->active_in_hierarchy()) << "the banner is up";

  engine::Object* dialogs = engine::find("Canvas/dialogs");
  ASSERT_NE(dialogs, nullptr);
  for (engine::Object* dialog : dialogs->children()) {
    SCOPED_TRACE(dialog->name());
    dialog->set_active(true);
    game.run(0.6f);  // past the pop-in
    expect_clear_of_the_banner(dialog, dialog->name());
    expect_labels_fit(dialog, dialog->name());
    dialog->set_active(false);
    game.frame();
  }

  // The desktop's own panels, over everything.
  ASSERT_TRUE(game.press("shareButton"));
  game.run(0.5f);
  engine::Object* share = engine::find("shareSheet");
  ASSERT_NE(share, nullptr);
  expect_clear_of_the_banner(share, "share panel");
  ASSERT_TRUE(game.press("shareSheet/cancel"));
  game.run(0.5f);
  open_review_prompt();
  game.run(0.5f);
  engine::Object* review = engine::find("storeReview");
  ASSERT_NE(review, nullptr);
  expect_clear_of_the_banner(review, "review prompt");
}

}  // namespace
}  // namespace bongaro::testing
