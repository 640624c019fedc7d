// The three collection screens in the running game: opened from the options dialog, their lock
// badges, highlight and presses, for skins, instrument sounds and visual effects alike.
#include "src/ui/collection_select.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "src/assets/icons.h"
#include "src/performance/bongaro_manager.h"
#include "src/state/key.h"
#include "tests/src/ui/collection_fixture.h"

namespace bongaro::testing {
namespace {

struct Screen {
  const char* dialog;  // under Canvas/dialogs
  const char* opener;  // its button in the options dialog
  const char* item;    // the template's name; item i is named item + i
  int count;
  std::string (*icon)(int);
  const char* key;  // the stored selection
  int (*selected)();
  void (*unlock)(int);
};

const Screen kScreens[] = {
    {"skinDialog", "skinButton", "skinItem", 10, assets::skin_icon_name, "skinid", Key::skinid, Key::SaveAddSkins},
    {"soundDialog", "instrumentButton", "soundItem", 12, assets::sound_icon_name, "soundid", Key::soundid,
     Key::SaveAddSounds},
    {"vfxDialog", "vfxButton", "vfxItem", 3, assets::prop_icon_name, "propid", Key::propid, Key::SaveAddProps},
};

void PrintTo(const Screen& s, std::ostream* os) { *os << s.dialog; }

class CollectionScreen : public CollectionGame, public ::testing::WithParamInterface<Screen> {
 protected:
  const Screen& s() const { return GetParam(); }
  CollectionSelect& select() { return part<CollectionSelect>(s().dialog); }
  engine::Object* item(int i) { return part(std::string(s().dialog) + "/grid/" + s().item + std::to_string(i)); }
  engine::Object* lock(int i) { return item(i)->find("Lock"); }
  engine::Vec2 lock_at(int i) { return lock(i)->get<engine::ui::RectTransform>()->anchored_position; }
  bool highlighted(int i) { return item(i)->get<engine::ui::Image>()->enabled(); }
  int highlight_count() {
    int n = 0;
    for (int i = 0; i < s().count; ++i) n += highlighted(i) ? 1 : 0;
    return n;
  }

  // The options dialog, then the screen from its button; a frame lays the grid out.
  void open() {
    ASSERT_TRUE(game.press("configButton"));
    ASSERT_TRUE(game.press(s().opener));
    game.frame();
    ASSERT_TRUE(part(s().dialog)->active_self());
  }
  void close() { ASSERT_TRUE(game.press(std::string("Canvas/dialogs/") + s().dialog + "/close")); }
};

TEST_P(CollectionScreen, AFreshPlayerSeesEveryItemButTheFirstLockedAndTheFirstHighlighted) {
  const std::size_t pops = audio().bgm_se->voice().one_shots_playing();
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_GT(audio().bgm_se->voice().one_shots_playing(), pops) << "the dialog sound";
  ASSERT_EQ(select().buttons.size(), static_cast<std::size_t>(s().count));
  for (int i = 0; i < s().count; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(item(i)->active_self());
    EXPECT_EQ(lock(i)->active_self(), i != 0);
    EXPECT_EQ(highlighted(i), i == 0);
    EXPECT_EQ(item(i)->find("Box/Icon")->get<engine::ui::Image>()->sprite, s().icon(i));
  }
  EXPECT_FALSE(part(std::string(s().dialog) + "/grid/" + s().item)->active_self()) << "the template stays hidden";
}

TEST_P(CollectionScreen, ALockedPressHopsTheBadgeThreeTimesBackToItsPlaceAndKeepsTheHighlight) {
  ASSERT_NO_FATAL_FAILURE(open());
  tap(item(2));
  // Sampled every frame: three rises and falls of at most 20 above the resting place.
  float peak = -1000, last = lock_at(2).y;
  int hops = 0;
  bool rising = false;
  for (int f = 0; f < 45; ++f) {
    game.frame();
    const engine::Vec2 at = lock_at(2);
    EXPECT_FLOAT_EQ(at.x, -14);
    if (at.y > last && !rising) ++hops;
    rising = at.y > last;
    peak = std::max(peak, at.y);
    last = at.y;
  }
  EXPECT_EQ(hops, 3);
  EXPECT_NEAR(peak, -14 + 20, 1.0f);
  EXPECT_EQ(lock_at(2), (engine::Vec2{-14, -14}));
  EXPECT_EQ(s().selected(), 0) << "nothing saved";
  EXPECT_EQ(highlight_count(), 1);
  EXPECT_TRUE(highlighted(0));

  // Presses in a row, each before the last hop has landed, still end where the badge rests.
  for (int k = 0; k < 4; ++k) {
    tap(item(2));
    for (int f = 0; f < 7; ++f) game.frame();
  }
  game.run(0.7f);
  EXPECT_EQ(lock_at(2), (engine::Vec2{-14, -14}));
  EXPECT_EQ(s().selected(), 0);
}

TEST_P(CollectionScreen, AnUnlockedItemIsSelectedAndSavedAtOnce) {
  s().unlock(1);
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_FALSE(lock(1)->active_self());
  tap(item(1));
  EXPECT_EQ(s().selected(), 1);
  EXPECT_EQ(engine::preferences().get_int(s().key, -1), 1);
  EXPECT_TRUE(highlighted(1));
  EXPECT_EQ(highlight_count(), 1);
  // The selected item again: saved again, still highlighted.
  tap(item(1));
  EXPECT_EQ(s().selected(), 1);
  EXPECT_TRUE(highlighted(1));
  EXPECT_EQ(highlight_count(), 1);
  // Item 0 is always there, unlocked or not.
  tap(item(0));
  EXPECT_EQ(s().selected(), 0);
  EXPECT_TRUE(highlighted(0));
  // Re-opening highlights the stored selection.
  tap(item(1));
  ASSERT_NO_FATAL_FAILURE(close());
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_TRUE(highlighted(1));
  EXPECT_EQ(highlight_count(), 1);
}

TEST_P(CollectionScreen, AnItemUnlockedWhileOpenKeepsItsBadgeUntilReopenedButCanBeSelected) {
  ASSERT_NO_FATAL_FAILURE(open());
  s().unlock(2);
  game.run(0.1f);
  EXPECT_TRUE(lock(2)->active_self());
  select().OpenDialog();  // opening again while open does not refresh the badges either
  EXPECT_TRUE(lock(2)->active_self());
  tap(item(2));
  EXPECT_EQ(s().selected(), 2);
  EXPECT_TRUE(highlighted(2));
  EXPECT_FALSE(highlighted(0));
  ASSERT_NO_FATAL_FAILURE(close());
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_FALSE(lock(2)->active_self());
  EXPECT_TRUE(lock(1)->active_self());
}

TEST_P(CollectionScreen, AStoredSelectionWithoutAnItemHighlightsNothing) {
  // A damaged or foreign save.
  engine::preferences().set_int(s().key, 40);
  Key::Init();
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_EQ(highlight_count(), 0);
  tap(item(0));
  EXPECT_EQ(s().selected(), 0);
  EXPECT_TRUE(highlighted(0));
}

INSTANTIATE_TEST_SUITE_P(Screens, CollectionScreen, ::testing::ValuesIn(kScreens),
                         [](const ::testing::TestParamInfo<Screen>& p) { return std::string(p.param.dialog); });

TEST_F(CollectionGame, ALockedSoundStillPlaysItsSample) {
  ASSERT_TRUE(game.press("configButton"));
  ASSERT_TRUE(game.press("instrumentButton"));
  game.frame();
  BongaroManager& bongaro = *title_manager().bongaro;
  tap(part("soundDialog/grid/soundItem5"));
  EXPECT_TRUE(bongaro.sampleAudio->is_playing());
  EXPECT_EQ(bongaro.sampleAudio->clip(), bongaro.instrumentSE[5]);
  EXPECT_EQ(Key::soundid(), 0);
}

}  // namespace
}  // namespace bongaro::testing
