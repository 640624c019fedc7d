/*
 * Checks the troop of extra gorillas in TitleManager::gorillas(): how members keep their distance,
 * join, are saved, come back and leave. The Spacing tests call the spacing step by hand on an
 * inactive manager, so each call is exactly one fixed step. The other tests play the whole scene,
 * where a ticket, an earned ad reward or a direct ZodezerCopyAdd() brings a member and Key holds
 * the saved skins. The troop list and AdManager::main are static and outlive a scene's objects, so
 * a test that changes them by hand has to put them back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "engine/world/animator.h"
#include "src/ads/ad_manager.h"
#include "src/ads/add_zodezer_dialog.h"
#include "src/assets/gorilla.h"
#include "src/game/title_manager.h"
#include "src/performance/bongaro_manager.h"
#include "src/state/key.h"
#include "src/state/utc_time.h"
#include "tests/src/game/festival_test_support.h"

namespace bongaro::testing {
namespace {

using engine::Object;
using engine::Vec3;

// Returns the live list itself, so clearing it or adding to it here changes what the manager works
// on.
std::vector<Object*>& troop() { return TitleManager::gorillas(); }

// --- Spacing, on a bare manager and plain objects ---

class Spacing : public ::testing::Test {
 protected:
  void SetUp() override {
    // The list is static, so members left by an earlier test would push the ones placed here.
    troop().clear();
    Object* o = Object::create("TitleManager");
    o->set_active(false);  // only the spacing runs, by hand
    title_ = &o->add<TitleManager>();
  }
  // Runs before engine_ is destroyed with the fixture, so the static list is not left pointing at
  // its objects.
  void TearDown() override { troop().clear(); }

  // Members are handled in the order they are added here, which matters because a later one reacts
  // to the already moved position of an earlier one.
  Object* member(Vec3 at) {
    Object* o = Object::create("member" + std::to_string(troop().size()));
    o->transform().set_position(at);
    troop().push_back(o);
    return o;
  }
  static Vec3 at(const Object* o) { return o->transform().position(); }

  // Built with the fixture, hence before SetUp() creates its first object.
  engine::Engine engine_;
  TitleManager* title_ = nullptr;
};

void expect_near(Vec3 actual, Vec3 expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-5f);
  EXPECT_NEAR(actual.y, expected.y, 1e-5f);
  EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

// A neighbour nearer than 0.7 pushes a member directly away by 1 unit per second, which is 0.02 in
// a step of 0.02 s. With members at 0, 0.3 and -0.3, the first is pushed by -0.02 and +0.02 and
// stays; the second has neighbours 0.3 and 0.6 away, gets 0.02 from each and ends at 0.34. The
// third mirrors it.
TEST_F(Spacing, OneStepMovesEachCloseMemberByTheStepLengthPerNeighbour) {
  struct Case {
    const char* name;
    std::vector<Vec3> start;
    std::vector<Vec3> after;  // one fixed step of 0.02 s
  };
  const Case cases[] = {
      {"apart at 0.75: nobody moves", {{0, 0, 0}, {0.75f, 0, 0}}, {{0, 0, 0}, {0.75f, 0, 0}}},
      // A moves first; B then sees it 0.71 away and stays.
      {"members moved earlier are seen where they stand", {{0, 0, 0}, {0.69f, 0, 0}}, {{-0.02f, 0, 0}, {0.69f, 0, 0}}},
      // Every close neighbour pushes in full: the middle one is pushed both ways, the outer ones twice outwards.
      {"pushes add up", {{0, 0, 0}, {0.3f, 0, 0}, {-0.3f, 0, 0}}, {{0, 0, 0}, {0.34f, 0, 0}, {-0.34f, 0, 0}}},
      {"height counts", {{0, 0, 0}, {0, 0.5f, 0}}, {{0, -0.02f, 0}, {0, 0.52f, 0}}},
      {"three at one point have no direction", {{1, 0, 1}, {1, 0, 1}, {1, 0, 1}}, {{1, 0, 1}, {1, 0, 1}, {1, 0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All rows share one fixture, so the members of the previous row must leave the list first.
    troop().clear();
    std::vector<Object*> members;
    for (Vec3 p : c.start) members.push_back(member(p));
    title_->ZodezersKeepDistance();
    for (std::size_t i = 0; i < members.size(); ++i) expect_near(at(members[i]), c.after[i]);
  }
}

// The gap grows by 0.04 a step: 0.5, 0.54, 0.58, 0.62, 0.66, 0.70. Five steps reach the limit and
// the next one moves nobody, which ends the loop.
TEST_F(Spacing, TwoMembersHalfAUnitApartPartAtOneUnitPerSecondEachUntilSevenTenths) {
  Object* a = member({-0.25f, 0, 2});
  Object* b = member({0.25f, 0, 2});
  float gap = 0.5f;
  int steps = 0;
  for (; steps < 50; ++steps) {
    title_->ZodezersKeepDistance();
    const float now = at(b).x - at(a).x;
    // When neither member moves, the gap is the same float bit for bit, so an exact comparison
    // detects the end.
    if (now == gap) break;
    EXPECT_NEAR(now - gap, 0.04f, 1e-5f) << "each moves 0.02 in a step of 0.02 s";
    EXPECT_NEAR(at(a).x + at(b).x, 0, 1e-5f) << "they part evenly";
    gap = now;
  }
  // The small slack allows for rounding in the added steps.
  EXPECT_GE(gap, 0.7f - 1e-5f);
  EXPECT_LT(gap, 0.74f);
  EXPECT_LE(steps, 6);
  // The pair differs in x only, so the push has no part along the other axes.
  EXPECT_FLOAT_EQ(at(a).z, 2);
  EXPECT_FLOAT_EQ(at(b).y, 0);
}

TEST_F(Spacing, RemovedMembersNeitherPushNorMove) {
  Object* a = member({0, 0, 0});
  Object* gone = member({0.3f, 0, 0});
  // The destroyed member stays in the list and 0.3 is well within the limit, so the step itself
  // has to pass over it.
  engine::destroy(gone);
  title_->ZodezersKeepDistance();
  expect_near(at(a), {0, 0, 0});
  expect_near(at(gone), {0.3f, 0, 0});
}

// --- The troop in the running game ---

engine::world::Animator* animator_of(Object* member) { return gorilla_animator(member); }

// Until the buff manager is part of the scene, the test restores the saved troop as its start-up does.
void restore_saved_troop() {
  // Does nothing when the scene has already brought the troop back, so members are not doubled.
  if (!troop().empty()) return;
  for (int skin : Key::addSkins()) title().ZodezerCopyAdd(skin, false);
}

TEST(Troop, TwoTicketsBringTwoCopiesOfTheLeadLeftThenRightOfTheSpawnPoint) {
  GameHarness game;
  ASSERT_TRUE(game.start());
  ASSERT_NO_FATAL_FAILURE(start_playing_on_the_current_festival(game));
  Key::SaveSkinID(4);
  // The copy is made from the lead as it stands, so the new skin must be on before a ticket is
  // spent.
  game.run(0.1f);  // the lead puts on the new skin
  Key::SaveTicketNum(2);
  TitleManager& t = title();
  // Far enough from zero to show the reset checked below, yet under the 20 s at which the timer
  // fires and resets by itself.
  t.time = 15;
  const Vec3 spawn = t.gorillasPos->transform().position();
  const Vec3 lead_at = t.bongaro->animator->object()->transform().position();
  const std::string lead_name = t.bongaro->animator->object()->name();

  ASSERT_TRUE(game.press("addZodezerButton"));
  ASSERT_TRUE(shown(t.addZodezerDialog));
  EXPECT_EQ(t.addZodezerDialog->textTicketNum->text, "x2");
  EXPECT_FALSE(shown(t.addZodezerDialog->buttonMask));

  std::vector<float> sides;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(game.press("Canvas/dialogs/addZodezerDialog/ticketButton"));
    EXPECT_FALSE(shown(t.addZodezerDialog)) << "the offer closes";
    ASSERT_EQ(troop().size(), static_cast<std::size_t>(i + 1));
    Object* m = troop().back();
    // Only the sign matters: negative is left of the spawn point, positive is right.
    sides.push_back(m->transform().position().x - spawn.x);
    EXPECT_EQ(m->name(), lead_name) << "a copy of the lead as it stands";
    EXPECT_TRUE(animator_of(m)->get_bool("isChestHit")) << "the newcomer starts its performance";
    EXPECT_LE(std::abs(m->transform().position().z - spawn.z), 1.0f);
    // Each addition closes the dialog, so it is opened again for the second ticket only.
    if (i == 0) {
      ASSERT_TRUE(game.press("addZodezerButton"));
    }
  }
  EXPECT_LT(sides[0], 0) << "the first one goes to the left";
  EXPECT_GT(sides[1], 0) << "the second to the right";
  EXPECT_EQ(Key::ticketNum(), 0);
  EXPECT_EQ(Key::addSkins().size(), 2u);
  for (int skin : Key::addSkins()) EXPECT_EQ(skin, 4);
  EXPECT_LT(t.time, 0.1f) << "an addition restarts the idle timer";

  // Without a ticket the option is covered, and a press that gets through spends nothing.
  ASSERT_TRUE(game.press("addZodezerButton"));
  EXPECT_EQ(t.addZodezerDialog->textTicketNum->text, "x0");
  EXPECT_TRUE(shown(t.addZodezerDialog->buttonMask));
  // Calls the handler directly because the mask covers the button; the handler has to check the
  // ticket count itself.
  t.OnZodezerAddTicket();
  EXPECT_EQ(Key::ticketNum(), 0);
  EXPECT_EQ(troop().size(), 2u);

  // They keep apart from each other, and the lead stays where it is.
  game.run(2);
  const Vec3 a = troop()[0]->transform().position(), b = troop()[1]->transform().position();
  EXPECT_GE((a - b).length(), 0.7f - 1e-4f);
  const Vec3 lead_now = t.bongaro->animator->object()->transform().position();
  EXPECT_FLOAT_EQ(lead_now.x, lead_at.x);
  EXPECT_FLOAT_EQ(lead_now.z, lead_at.z);
}

TEST(Troop, EveryMemberBeatsAndScoresWithAPress) {
  GameHarness game;
  ASSERT_TRUE(game.start());
  ASSERT_NO_FATAL_FAILURE(start_playing_on_the_current_festival(game));
  game.run(1);  // the title pictures fade away and free the pads
  for (int i = 0; i < 2; ++i) title().ZodezerCopyAdd(-1, false);
  const int before = Key::dailyScore();
  ASSERT_TRUE(game.command("tap 3"));
  // One point each from the lead and the two copies.
  EXPECT_EQ(Key::dailyScore(), before + 3);
  for (Object* m : troop()) EXPECT_EQ(animator_of(m)->current_state_info(0).name, "ChestHit");
}

TEST(Troop, ARestartBringsTheSavedMembersBackSilentlyWithoutSavingThemAgain) {
  GameHarness game;
  ASSERT_TRUE(game.start());
  title().ZodezerCopyAdd(-1, false);  // a member of this run, gone with its scene
  // The call above, made with -1, also saved its member, so the saved list is emptied to hold
  // exactly 1, 2 and 3.
  Key::InitZodezer();
  for (int skin : {1, 2, 3}) Key::SaveAddZodezer(skin);

  ASSERT_TRUE(game.restart());
  const std::size_t before = troop().size();
  // The scene may have restored the three saved members already; a fourth would be left over from
  // the scene before.
  EXPECT_LE(before, 3u) << "nothing is left of the last scene";
  restore_saved_troop();

  TitleManager& t = title();
  ASSERT_EQ(troop().size(), 3u);
  // Adding with a given skin leaves the saved list alone; otherwise it would grow with every
  // restart.
  ASSERT_EQ(Key::addSkins().size(), 3u) << "restored members are not saved again";
  const float spawn_x = t.gorillasPos->transform().position().x;
  const int skins[] = {1, 2, 3};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    Object* m = troop()[i];
    EXPECT_EQ(Key::addSkins()[i], skins[i]);
    // A restored member is named after its own skin's look, whereas a copy bought with a ticket
    // keeps the lead's name.
    EXPECT_EQ(m->name(), "gorilla_" + std::string(assets::gorilla_look(skins[i]).name));
    EXPECT_TRUE(m->active_in_hierarchy());
    EXPECT_FALSE(animator_of(m)->get_bool("isChestHit")) << "restored members come back silently";
    const float offset = animator_of(m)->get_float("Offset");
    EXPECT_GE(offset, 0);
    EXPECT_LE(offset, 1);
  }
  // Restored members take part in the left and right alternation from the start of the scene.
  EXPECT_LT(troop()[0]->transform().position().x, spawn_x + 0.05f);
  // With the check above, each member may stand up to 0.05 past the spawn point on the wrong side,
  // so this tests the alternation with some slack.
  EXPECT_GT(troop()[1]->transform().position().x, spawn_x - 0.05f);
}

TEST(Troop, ANewFestivalDayDismissesTheTroop) {
  GameHarness game;
  ASSERT_TRUE(game.start());
  TitleManager& t = title();
  t.ZodezerCopyAdd(-1, false);
  t.ZodezerCopyAdd(-1, false);
  // Taken before the dismissal, as the list is empty afterwards. A weak reference turns false once
  // its object is destroyed, where a raw pointer would dangle.
  std::vector<engine::WeakRef<Object>> members(troop().begin(), troop().end());

  ASSERT_NO_FATAL_FAILURE(press_title(game));  // the first day of play opens with its notice
  // Waits for the notice for at most 600 frames, so a notice that never shows cannot hang the
  // test.
  for (int i = 0; i < 600 && !shown(t.joinClose); ++i) game.frame();
  ASSERT_TRUE(game.press("joinClose"));
  game.frame();

  EXPECT_TRUE(troop().empty());
  EXPECT_TRUE(Key::addSkins().empty());
  for (const auto& m : members) EXPECT_FALSE(m) << "the members are gone";
  EXPECT_TRUE(shown(t.walkawayDialog));
  game.run(2.1f);
  EXPECT_FALSE(shown(t.walkawayDialog));
}

// --- Offers paid by a rewarded ad ---

// The scene's own ad controller: its reward action is what the ad would pay.
class Ads {
 public:
  // Uses EXPECT because a gtest ASSERT returns from the function and cannot be used in a
  // constructor.
  Ads() { EXPECT_NE(AdManager::main.get(), nullptr) << "the scene's ad controller is live"; }
  // Runs the reward action without showing an ad, so the test decides when, or whether, the reward
  // is paid.
  void earn() {
    ASSERT_NE(AdManager::main.get(), nullptr);
    ASSERT_TRUE(AdManager::main->houshu) << "no reward action was set";
    AdManager::main->houshu();
  }
};

TEST(Troop, AnAdBringsAMemberOnlyWhenItsRewardIsEarned) {
  GameHarness game("2023-01-01T10:00:00Z");
  ASSERT_TRUE(game.start());
  ASSERT_NO_FATAL_FAILURE(start_playing_on_the_current_festival(game));
  TitleManager& t = title();
  t.ZodezerCopyAdd(-1, false);
  Ads ads;

  ASSERT_TRUE(game.press("addZodezerButton"));
  ASSERT_TRUE(game.press("Canvas/dialogs/addZodezerDialog/adsButton"));
  EXPECT_FALSE(shown(t.addZodezerDialog));
  EXPECT_EQ(troop().size(), 1u) << "nothing before the reward";

  ASSERT_NO_FATAL_FAILURE(ads.earn());
  ASSERT_EQ(troop().size(), 2u);
  // One skin saved by the direct call with -1 and one by the reward.
  EXPECT_EQ(Key::addSkins().size(), 2u);
  // 3 minutes per member, counted after the newcomer joined.
  const auto expected = utc_text(engine::utc_now() + std::chrono::minutes(6));
  // The earlier member and the newcomer make 2 x 3 = 6 minutes; counting before the newcomer
  // joined would give 3. No frame runs after the reward, so both times start from the same
  // instant.
  EXPECT_EQ(Key::addTime(), expected);
}

TEST(Troop, WithoutAnAdControllerTheOffersDoNothing) {
  GameHarness game;
  ASSERT_TRUE(game.start());
  ASSERT_NO_FATAL_FAILURE(start_playing_on_the_current_festival(game));
  const engine::WeakRef<AdManager> live = AdManager::main;
  AdManager::main = nullptr;
  title().OnZodezerAddAds();
  title().AddButton();
  // Put back before the checks, so the rest of the scene finds its controller again whatever they
  // find.
  AdManager::main = live;
  EXPECT_TRUE(troop().empty());
  // The daily count is still full, so an offer that cannot show an ad is not used up.
  EXPECT_EQ(Key::addnokori(), Key::addnokoriMax);
}

TEST(Troop, TheDailyOfferTellsWhatIsLeftAndEachRewardSpendsAnOfferAndBringsAHelper) {
  GameHarness game;
  ASSERT_TRUE(game.start());
  ASSERT_NO_FATAL_FAILURE(start_playing_on_the_current_festival(game));
  TitleManager& t = title();
  struct Case {
    int left;
    const char* text;
    bool usable;
  };
  for (const Case& c : {Case{3, "1日3回限定！残り3回", true}, Case{1, "1日3回限定！残り1回", true},
                        Case{0, "1日3回限定！残り0回", false}}) {
    SCOPED_TRACE(c.left);
    // Saved before the press because the dialog fills in its texts and its button when it opens.
    Key::SaveAddnokori(c.left);
    ASSERT_TRUE(game.press("addButton"));
    ASSERT_TRUE(shown(t.addDialog));
    EXPECT_EQ(t.addnokoriText->text, c.text);
    EXPECT_EQ(t.addnokoriText_eng->text, std::to_string(c.left) + " of 3 left today");
    EXPECT_EQ(t.rewardButton->interactable, c.usable);
    ASSERT_TRUE(game.press("Canvas/dialogs/addDialog/close"));
  }

  Ads ads;
  // The loop left the count at 0, where the reward button is disabled.
  Key::SaveAddnokori(2);
  ASSERT_TRUE(game.press("addButton"));
  ASSERT_TRUE(game.press("Canvas/dialogs/addDialog/rewardButton"));
  EXPECT_FALSE(shown(t.addDialog));
  EXPECT_EQ(Key::addnokori(), 2) << "nothing before the reward";
  ASSERT_NO_FATAL_FAILURE(ads.earn());
  EXPECT_EQ(Key::addnokori(), 1);
  // Paid as the add-gorilla dialog's ad is: a helper for today's festival.
  EXPECT_EQ(troop().size(), 1u);
  EXPECT_EQ(Key::addSkins().size(), 1u);
}

}  // namespace
}  // namespace bongaro::testing
