// The buff manager in the running game scene: the prize pool, the draws, the prize dialog, the
// grants, and buff orb collection along a press's touch line.
#include "src/performance/buff_manager.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/ui/graphic.h"
#include "engine/world/animator.h"
#include "engine/world/camera.h"
#include "engine/world/particle_system.h"
#include "engine/ui/sprites.h"
#include "src/assets/gorilla.h"
#include "src/assets/icons.h"
#include "src/performance/bongaro_manager.h"
#include "src/state/key.h"
#include "tests/src/game/festival_test_support.h"

namespace bongaro::testing {
namespace {

// Every call goes through title() again, so after a restart it reaches the manager of the newly
// started scene. A reference kept from before the restart must not be used afterwards.
BuffManager& buff() { return *title().buffManager; }

// Keeps stored order and repeats, so comparing with a vector literal also checks how many entries
// were saved.
std::vector<int> ids_of(const IntList& list) { return list.elements(); }

class BuffManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(game.start());
    // The pool is filled during this frame; a test that read the barrels straight after start()
    // would come too early.
    game.frame();  // the buff manager's start-up
  }
  GameHarness game{"2023-01-01T10:00:00Z"};
};

// The pool holds 11 sounds (type 0), 9 skins (type 1) and 2 effects (type 2), 22 in all. The order
// matters beyond this test: draws, dialog and grants address an item by its index here, so sounds
// sit at 0 to 10, skins at 11 to 19 and effects at 20 and 21.
TEST_F(BuffManagerTest, AFreshPlayerStartsWithTheWholePoolInItsOrder) {
  const BuffManager& b = buff();
  ASSERT_EQ(b.barrels.size(), 22u);
  EXPECT_EQ(b.barrelItemTotal, 22);
  EXPECT_EQ(b.GetBarrelItemLeft(), 22);
  EXPECT_EQ(b.GetBarrelItemCount(), 0);
  struct Row {
    int type, id;
    const char* name;
    const char* name_eng;
  };
  const std::vector<Row> expected = {
      {0, 1, "ゴリラB", "zodezer B"}, {0, 2, "ゴリラC", "zodezer C"}, {0, 3, "ピアノ", "piano"}, {0, 4, "ドラム", "drum"},
      {0, 5, "木琴", "xylophone"},    {0, 6, "木琴", "xylophone"},    {0, 7, "木琴", "xylophone"}, {0, 8, "木琴", "xylophone"},
      {0, 9, "木琴", "xylophone"},    {0, 10, "木琴", "xylophone"},   {0, 11, "木琴", "xylophone"}, {1, 1, "", ""},
      {1, 2, "", ""},                 {1, 3, "", ""},                 {1, 4, "", ""},               {1, 5, "", ""},
      {1, 6, "", ""},                 {1, 7, "", ""},                 {1, 8, "", ""},               {1, 9, "", ""},
      {2, 1, "コイン", "coin"},       {2, 2, "バナナ", "banana"}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(b.barrels[i].type, expected[i].type);
    EXPECT_EQ(b.barrels[i].id, expected[i].id);
    EXPECT_EQ(b.barrels[i].name, expected[i].name);
    EXPECT_EQ(b.barrels[i].name_eng, expected[i].name_eng);
    EXPECT_EQ(b.barrels[i].value, 0);
    EXPECT_EQ(b.barrels[i].rate, 0);
  }
  // This single barrel is the fallback ticket, kept apart from the pool, which is why it does not
  // count towards the 22.
  EXPECT_EQ(b.barrel.type, 3) << "tickets";
  EXPECT_EQ(b.barrel.id, 0);
  EXPECT_EQ(b.barrel.rate, 30);

  // The index is what the weighted draw returns: 0 is the ticket, 2 is 500 points, 4 is 5000 and 9
  // is a million. Tests below rely on these places.
  const std::array<int, 10> values = {0, 100, 500, 1000, 5000, 10000, 50000, 100000, 500000, 1000000};
  ASSERT_EQ(b.barrel_others.size(), values.size());
  // Must stay a float and add in table order. The check after the loop is exact, and a double or
  // another order could round to a neighbouring value.
  float sum = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(b.barrel_others[i].type, i == 0 ? 3 : 4) << "tickets, then points";
    EXPECT_EQ(b.barrel_others[i].value, values[i]);
    sum += b.barrel_others[i].rate;
  }
  EXPECT_EQ(sum, 278.16f) << "added in order as 32-bit floats";
  EXPECT_TRUE(game.log.contains("barrels 22"));
}

// Ownership is saved first and the game restarted after, because the pool is filtered at start-up.
// Four sounds and nine skins make 13 owned items, so 22 - 13 = 9 remain: sounds 5 to 11 and both
// effects.
TEST_F(BuffManagerTest, OwnedItemsLeaveThePoolAtTheNextStart) {
  for (int id = 1; id <= 4; ++id) Key::SaveAddSounds(id);
  for (int id = 1; id <= 9; ++id) Key::SaveAddSkins(id);
  Key::SaveAddTickets(0);  // tickets remove nothing
  ASSERT_TRUE(game.restart());
  game.frame();
  const BuffManager& b = buff();
  EXPECT_EQ(b.GetBarrelItemLeft(), 9);
  EXPECT_EQ(b.GetBarrelItemCount(), 13);
  EXPECT_EQ(b.barrelItemTotal, 22);
  for (const auto& item : b.barrels) EXPECT_TRUE(item.type == 2 || item.id >= 5) << item.id;
  EXPECT_TRUE(game.log.contains("sounds 4"));
  EXPECT_TRUE(game.log.contains("skins 9"));
  EXPECT_TRUE(game.log.contains("tickets 1"));
  EXPECT_TRUE(game.log.contains("barrels 9"));
  // The owned ids are logged one list per line in the order sounds, skins, effects, tickets, each
  // id followed by a comma. The blank line is the empty effects list, and the last line is the
  // ticket saved as 0.
  EXPECT_TRUE(game.log.contains("1,2,3,4,\n1,2,3,4,5,6,7,8,9,\n\n0,"));
}

TEST_F(BuffManagerTest, PoolDrawGivesTheFallbackTicketOneTimeInFiveAndMinusTwoWhenEmpty) {
  BuffManager& b = buff();
  // A fixed seed makes the sequence of draws the same on every run, as long as nothing else takes
  // numbers from the shared generator in between.
  engine::random().seed(1234);
  constexpr int kDraws = 20000;
  int fallback = 0;
  std::vector<int> per_item(b.barrels.size(), 0);
  for (int i = 0; i < kDraws; ++i) {
    // The result is a pool index, or -1 for the fallback ticket. -2 is kept for an empty pool and
    // would fail the lower bound here.
    const int id = b.GetRandomBarrel();
    ASSERT_GE(id, -1);
    ASSERT_LT(id, static_cast<int>(b.barrels.size()));
    if (id == -1)
      ++fallback;
    else
      ++per_item[static_cast<std::size_t>(id)];
  }
  // Binomial with p = 0.2: the standard deviation is 57 draws; 5 of them is far from flaky.
  EXPECT_NEAR(fallback, kDraws / 5, 5 * 57);
  // Only reachability is checked, not evenness; an even split of the remaining 16000 draws over 22
  // items would be about 727 each.
  for (int n : per_item) EXPECT_GT(n, 0) << "every item can be drawn";

  // Comes last because it empties the live manager's pool.
  b.barrels.clear();
  EXPECT_EQ(b.GetRandomBarrel(), -2);
}

// The draw walks the rates and picks the first item whose running sum exceeds r. The first rates
// are 30, 60 and 150, so the sums start 30, 90, 240: r = 29.99 gives item 0, while r = 30 is not
// below 30 and moves on to item 1.
TEST_F(BuffManagerTest, WeightedDrawFollowsTheRates) {
  BuffManager& b = buff();
  const auto& others = b.barrel_others;
  // The walk itself, at the edges of the range.
  EXPECT_EQ(weighted_index(others, 0), 0);
  EXPECT_EQ(weighted_index(others, 29.99f), 0);
  EXPECT_EQ(weighted_index(others, 30), 1) << "r must lie below the running sum";
  EXPECT_EQ(weighted_index(others, 89.99f), 1);
  EXPECT_EQ(weighted_index(others, 90), 2);
  // No running sum lies above the full total, so without the fallback this r would match no item.
  EXPECT_EQ(weighted_index(others, 278.16f), 9) << "the exact sum falls back to the last item";

  engine::random().seed(42);
  constexpr int kDraws = 200000;
  std::vector<int> counts(others.size(), 0);
  for (int i = 0; i < kDraws; ++i) ++counts[static_cast<std::size_t>(b.GetRandomBarrelOthers())];
  // Chi-square over the eight items expected at least 50 times (the rarest are checked below); with
  // a fixed seed the figure is the same on every run, and 30 lies above the 99.99th percentile for
  // 7 degrees of freedom.
  double chi2 = 0;
  for (std::size_t i = 0; i < others.size(); ++i) {
    const double expected = kDraws * others[i].rate / 278.16;
    // Chi-square is unreliable for tiny expected counts, so rare items are skipped. Changing the
    // rates or the number of draws can change how many items remain, and with it the degrees of
    // freedom and the limit of 30.
    if (expected < 50) continue;
    chi2 += (counts[i] - expected) * (counts[i] - expected) / expected;
  }
  EXPECT_LT(chi2, 30);
  // Five standard deviations either side.
  EXPECT_NEAR(counts[0], kDraws * 30 / 278.16, 700) << "tickets";
  // The expected count is about 107,850 with a standard deviation near 223, which gives the 1100.
  EXPECT_NEAR(counts[2], kDraws * 150 / 278.16, 1100) << "500 points";
  EXPECT_LT(counts[9], 40) << "a million points stays rare (expected about 7)";
}

// Fills the dialog for one item and reads it back.
struct DialogCase {
  const char* what;
  // A pool index, or -1 for the fallback ticket; with isOthers set it is an index into
  // barrel_others instead.
  int id;
  bool isOthers;
  bool empty_pool;
  std::string title, title_eng, name, name_eng, icon;
  // Which of the two icon frames is shown, and whether the collection hint is on. The hint is
  // switched off before each case, so false means the dialog left it alone.
  bool icon_frame, skin_frame, look;
};

TEST_F(BuffManagerTest, PrizeDialogShowsEachKindOfPrize) {
  BuffManager& b = buff();
  // The index picks the item, but the icon follows the item's own id: index 2 is the piano with id
  // 3, hence sound icon 3, and index 11 is skin 1. With an empty pool any index shows the ticket,
  // here 5.
  const std::vector<DialogCase> cases = {
      {"sound", 2, false, false, "楽器音", "instrument sounds", "ピアノ", "piano", assets::sound_icon_name(3), true,
       false, true},
      {"skin", 11, false, false, "スキン", "skins", "", "", assets::skin_icon_name(1), false, true, true},
      {"effect", 21, false, false, "視覚効果", "props", "バナナ", "banana", assets::prop_icon_name(2), true, false, true},
      {"fallback ticket", -1, false, false, "チケット", "tickets", "", "", assets::kTicketIcon, true, false, false},
      {"ticket of an empty pool", 5, false, true, "チケット", "tickets", "", "", assets::kTicketIcon, true, false,
       false},
      {"points", 4, true, false, "5000ポイント", "5000 Points", "", "", assets::kPointsIcon, true, false, false},
  };
  // A copy, because one case swaps in an empty pool and the later ones need the full one back.
  const auto pool = b.barrels;
  for (const DialogCase& c : cases) {
    SCOPED_TRACE(c.what);
    b.barrels = c.empty_pool ? std::vector<BuffManager::Barrel>{} : pool;
    b.lookIcon->set_active(false);
    // Cleared so that an icon left by the previous case cannot pass for this one.
    b.dialog_icon->sprite.clear();
    b.dialog_icon2->sprite.clear();
    b.UpdateBarrelDialog(c.id, c.isOthers);
    EXPECT_EQ(b.dialog_title->text, c.title);
    EXPECT_EQ(b.dialog_title_eng->text, c.title_eng);
    EXPECT_EQ(b.dialog_name->text, c.name);
    EXPECT_EQ(b.dialog_name_eng->text, c.name_eng);
    // Reads the frame's own switch, which does not depend on whether the dialog around it is open.
    EXPECT_EQ(b.dialog_icon->object()->parent()->active_self(), c.icon_frame);
    EXPECT_EQ(b.dialog_icon2->object()->parent()->active_self(), c.skin_frame);
    EXPECT_EQ((c.skin_frame ? b.dialog_icon2 : b.dialog_icon)->sprite, c.icon);
    EXPECT_EQ(b.lookIcon->active_self(), c.look);
  }
  // Tickets and points leave the collection hint as it was.
  b.barrels = pool;
  // The sound turns the hint on first; the ticket after it must then not turn it off.
  b.UpdateBarrelDialog(0, false);
  b.UpdateBarrelDialog(-1, false);
  EXPECT_TRUE(b.lookIcon->active_self());
  EXPECT_TRUE(game.log.contains("id -1 3 0"));
}

TEST_F(BuffManagerTest, IconTablesNameADrawnIconForEveryId) {
  assets::build_icons(32);
  const BuffManager& b = buff();
  // One more than the pool offers for sounds and effects, since the tables also have an entry for
  // id 0, which no prize carries.
  ASSERT_EQ(b.icon_sounds.size(), 12u);
  ASSERT_EQ(b.icon_props.size(), 3u);
  ASSERT_EQ(b.icon_tickets.size(), 1u);
  std::vector<std::string> all = b.icon_sounds;
  all.insert(all.end(), b.icon_props.begin(), b.icon_props.end());
  all.push_back(b.icon_tickets[0]);
  all.push_back(b.icon_points);
  for (const std::string& name : all) {
    const auto* sprite = engine::ui::find_sprite(name);
    ASSERT_NE(sprite, nullptr) << name;
    int opaque = 0;
    // Pixels are four bytes with alpha last, so the walk starts at 3 and steps by 4, counting
    // nearly opaque pixels.
    for (std::size_t i = 3; i < sprite->rgba.size(); i += 4) opaque += sprite->rgba[i] > 200;
    EXPECT_GT(opaque, sprite->width * sprite->height / 4) << name << " is mostly empty";
  }
}

// Each pool grant removes its item and moves everything behind it down by one, so the indices
// below depend on the grants before them.
TEST_F(BuffManagerTest, GrantsOwnAndSelectEachKind) {
  BuffManager& b = buff();
  ASSERT_NO_FATAL_FAILURE(start_playing_on_the_current_festival(game));
  // Taken after play has begun, so the later check counts just the two tickets granted here.
  const int tickets = Key::ticketNum();

  b.GetBarrel(3, true, false);  // drum
  EXPECT_EQ(ids_of(Key::sounds()), std::vector<int>{4});
  EXPECT_EQ(Key::soundid(), 4);
  EXPECT_EQ(b.GetBarrelItemLeft(), 21);

  // Index 20: the banana stood at 21 until the drum was removed in front of it.
  b.GetBarrel(b.GetBarrelItemLeft() - 1, true, false);  // the banana, now last
  EXPECT_EQ(ids_of(Key::props()), std::vector<int>{2});
  EXPECT_EQ(Key::propid(), 2);

  // The two ways to win a ticket: the fallback of the pool draw, and entry 0 of the weighted list.
  b.GetBarrel(-1, false, false);
  b.GetBarrel(0, false, true);
  EXPECT_EQ(Key::ticketNum(), tickets + 2);
  EXPECT_EQ(ids_of(Key::tickets()), (std::vector<int>{0, 0})) << "one entry per ticket";
  EXPECT_EQ(b.GetBarrelItemLeft(), 20) << "tickets leave the pool alone";

  // A skin is worn at once.
  engine::Object* before = title().bongaro->animator->object();
  b.GetBarrel(10, true, false);  // skin 1 (the pool has lost one sound already)
  EXPECT_EQ(ids_of(Key::skins()), std::vector<int>{1});
  EXPECT_EQ(Key::skinid(), 1);
  engine::Object* after = title().bongaro->animator->object();
  // Only the addresses are compared; the old model must not be used once the skin has changed.
  EXPECT_NE(after, before);
  EXPECT_EQ(after->name(), "gorilla_" + std::string(assets::gorilla_look(1).name));

  // An index no draw gave is refused, not read past the pool.
  b.GetBarrel(99, true, false);
  b.UpdateBarrelDialog(99, false);
  // The weighted list has entries 0 to 9, so 10 is the first index past its end.
  b.GetBarrel(10, false, true);
  EXPECT_EQ(b.GetBarrelItemLeft(), 19);
}

// --- Buff orbs ---

class OrbTest : public BuffManagerTest {
 protected:
  // Starts from no live orbs, an empty gauge and a zero score, so the tests can expect exact
  // totals.
  void SetUp() override {
    BuffManagerTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(start_playing_on_the_current_festival(game));
    for (auto* effect : buff()._particleSystem) effect->clear();
    Key::SaveTaruGauge(0);
    Key::SaveDailyScore(0);
  }
  // Puts one orb of `effect` at `world` with the given start colour.
  void place(std::size_t effect, engine::Vec3 world, engine::Color color) {
    engine::world::Particle p;
    p.position = world;
    p.start_color = p.color = color;
    p.size = p.start_size = 0.2f;
    p.start_lifetime = p.remaining_lifetime = 10;
    auto* e = buff()._particleSystem[effect];
    // Reads the effect's orbs back and hands them over with the new one, so earlier placements
    // survive.
    std::vector<engine::world::Particle> all(e->particles().begin(), e->particles().end());
    all.push_back(p);
    e->set_particles(all);
  }
  engine::world::Camera& camera() { return *engine::world::Camera::main(); }
  engine::Vec2 screen_of(engine::Vec3 world) {
    engine::Vec3 s = camera().world_to_screen(world);
    return {s.x, s.y};
  }
  std::size_t live() {
    std::size_t n = 0;
    for (auto* e : buff()._particleSystem) n += e->particle_count();
    return n;
  }
  int rings() {
    int n = 0;
    // The gauge circle is a permanent child of this canvas, so it is left out. Any other permanent
    // child added there would be counted as a ring.
    for (engine::Object* o : buff().canvasTransform->children()) n += o != buff().gaugeMaxEffectCircle;
    return n;
  }
};

TEST_F(OrbTest, OrbPointsFallWithBlue) {
  // The figures fit 50 - 45 * blue / 255 rounded down: blue 40 gives 42.94, so 42 points.
  const std::vector<std::pair<int, int>> cases = {{0, 50}, {255, 5}, {128, 27}, {40, 42}};
  for (auto [blue, points] : cases) EXPECT_EQ(orb_points(blue), points) << "blue " << blue;
  EXPECT_EQ(blue_byte(1.0f), 255);
  EXPECT_EQ(blue_byte(0.0f), 0);
  EXPECT_EQ(blue_byte(engine::Color::rgb8(0, 0, 40).b), 40);
}

TEST_F(OrbTest, APressJustBesideAnOrbTakesItAndPaysByColour) {
  const engine::Vec2 press{300, 330};
  const engine::Vec3 a = camera().screen_to_world({press.x, press.y, 15});
  const engine::Vec3 b = camera().screen_to_world({press.x, press.y, 5});
  // Seven tenths of the way from depth 15 to depth 5, which is depth 8, well away from both ends.
  const engine::Vec3 on_line = a + (b - a) * 0.7f;
  // 0.05 units off the line, square to it.
  const engine::Vec3 side = engine::cross(b - a, {0, 1, 0}).normalized() * 0.05f;
  place(0, on_line + side, engine::Color::rgb8(255, 80, 0));      // no blue: 50
  place(3, on_line - side, engine::Color::rgb8(90, 185, 255));    // full blue: 5
  place(1, on_line + side * 4.0f, engine::Color::rgb8(255, 215, 40));  // 0.2 away: stays
  ASSERT_EQ(live(), 3u);

  buff().Touch(0, press);
  EXPECT_EQ(Key::dailyScore(), 55);
  EXPECT_EQ(Key::taru_gauge(), 55) << "orbs fill the barrel";
  EXPECT_EQ(live(), 1u) << "taken orbs go at once";
  EXPECT_EQ(rings(), 2);
  // Touch leaves its two marker objects at the ends of the line it tested: the far end at depth
  // 15, the near end at depth 5.
  EXPECT_NEAR(distance(buff().test->transform().position(), a), 0, 1e-3f);
  EXPECT_NEAR(distance(buff().test2->transform().position(), b), 0, 1e-3f);

  // The rings grow and fade, then go.
  game.run(0.5f);
  for (engine::Object* o : buff().canvasTransform->children()) {
    if (o == buff().gaugeMaxEffectCircle) continue;
    EXPECT_NEAR(o->transform().local_scale.x, 4, 1e-3f);
    EXPECT_NEAR(o->get<engine::ui::Image>()->color.a, 0, 1e-3f);
  }
  game.run(0.6f);
  EXPECT_EQ(rings(), 0);
}

TEST_F(OrbTest, APressCollectsNothingWithoutLiveOrbs) {
  buff().Touch(0, {360, 300});
  EXPECT_EQ(Key::dailyScore(), 0);
  EXPECT_EQ(rings(), 0);
  // Covers a manager with no effects at all, then puts the list back so the running scene keeps
  // its effects.
  auto effects = buff()._particleSystem;
  buff()._particleSystem.clear();
  buff().Touch(0, {360, 300});
  buff()._particleSystem = effects;
  EXPECT_EQ(Key::dailyScore(), 0);
}

TEST_F(OrbTest, EveryOrbDrawnUnderAPressIsTaken) {
  // Orbs exactly under presses all over the pads, at every depth of the touch line: the line test
  // judges the position along the line from x and y alone, which must not lose any of them.
  int placed = 0;
  // 9 columns by 11 rows by 4 depths make 396 orbs, 19800 points in total. The depths stay between
  // 5 and 15, the ends of the touch line.
  for (float x = 20; x <= 700; x += 85)
    for (float y = 15; y <= 445; y += 43)
      for (float depth : {5.5f, 7.0f, 10.0f, 14.5f}) {
        for (auto* e : buff()._particleSystem) e->clear();
        place(0, camera().screen_to_world({x, y, depth}), engine::Color::rgb8(255, 80, 0));
        buff().Touch(0, {x, y});
        ASSERT_EQ(live(), 0u) << "orb under (" << x << ", " << y << ") at depth " << depth;
        ++placed;
      }
  EXPECT_EQ(Key::dailyScore(), 50 * placed);
}

TEST(TouchLineDistance, MeasuresToTheSegmentWithTheAlongLinePartFromXAndY) {
  struct Case {
    engine::Vec3 p, a, b;
    float distance;
  };
  // The last case shows the shortcut: the true distance to a would be about 1.12, but with t at 0
  // the distance to the endless line, 0.5, is returned.
  const std::vector<Case> cases = {
      {{0, 0.05f, 5}, {0, 0, 0}, {0, 0, 10}, 0.05f},   // along z: t is 0, the cross product measures
      {{1, 0.5f, 0}, {0, 0, 0}, {2, 0, 0}, 0.5f},      // in the middle of a segment along x
      {{-1, 0, 0}, {0, 0, 0}, {2, 0, 0}, 1.0f},        // before a: to a
      {{5, 0, 0}, {0, 0, 0}, {2, 0, 0}, 3.0f},         // past b: to b
      {{0.3f, 0.4f, -1}, {0, 0, 0}, {0, 0, 10}, 0.5f},  // behind a along z: t is still 0, so not to a
  };
  for (const Case& c : cases)
    EXPECT_NEAR(touch_line_distance(c.p, c.a, c.b), c.distance, 1e-5f) << c.p.x << "," << c.p.y << "," << c.p.z;
}

}  // namespace
}  // namespace bongaro::testing
