/*
 * Checks the saved game state behind Key against a simulated disk and a fixed clock. Each fixture
 * test calls start(), which builds a store over the disk and runs Key::Init, then saves through
 * Key and compares the memory values, the store's entries and, for collections, the exact bytes.
 * quit_and_restart() flushes, drops the store and resets Key, so what is read afterwards has come
 * back through the disk. Key's values are static and shared by the whole process, so they are
 * reset around each fixture test.
 */
#include "src/state/key.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/platform/preference_store.h"
#include "src/state/base64.h"
#include "src/state/utc_time.h"
#include "tests/src/state/stream_tables.h"

namespace bongaro {

// Reaches the one Fields object that Key's static functions work on. Assigning a fresh Fields
// replaces all values together, so a field added later is reset without a change here.
struct KeyTestAccess {
  // Back to the values a fresh process starts with.
  static void reset() { Key::s() = Key::Fields{}; }
  static const std::string& bonusTime() { return Key::s().bonusTime; }
};

namespace {

using Map = std::map<std::string, engine::PreferenceStore::Value>;
using namespace std::chrono;

// The device's storage: outlives the stores of successive runs and counts flushes.
struct Disk {
  Map values;
  int flushes = 0;
};

// Stands between a store and the Disk. A save replaces the whole map instead of merging, so a key
// missing from the saved map is gone from the disk too.
class DiskBackend : public engine::PreferenceStore::Backend {
 public:
  explicit DiskBackend(Disk& disk) : disk_(disk) {}
  Map load() override { return disk_.values; }
  bool save(const Map& values) override {
    disk_.values = values;
    ++disk_.flushes;
    return true;
  }

 private:
  // A reference, so that the values stay behind when a store and its backend are destroyed. The
  // Disk must outlive the backend.
  Disk& disk_;
};

// 09:03:07 UTC on 1 May 2024. Expected default times are worked out from this instant, so changing
// it means changing them as well.
const UtcTime kNow = sys_days{2024y / 5 / 1} + hours{9} + minutes{3} + seconds{7};

class KeyTest : public ::testing::Test {
 protected:
  // The reset comes first because static values left by an earlier test in the same process would
  // otherwise leak into this one.
  void SetUp() override {
    KeyTestAccess::reset();
    engine::set_simulated_utc(kNow);
  }
  // The global store pointer is cleared here because store_ is destroyed with the fixture, after
  // TearDown; otherwise the pointer would be left dangling for the next test.
  void TearDown() override {
    engine::set_preferences(nullptr);
    engine::use_system_clock();
    KeyTestAccess::reset();
  }

  // One run of the game: a store loaded from the disk, then Init.
  void start() {
    // The new store must be installed before Init, which reads the saved values through the global
    // preferences.
    store_ = std::make_unique<engine::PreferenceStore>(std::make_unique<DiskBackend>(disk_));
    engine::set_preferences(store_.get());
    Key::Init();
  }
  // Going to the background flushes; then the process ends and a new one starts.
  void quit_and_restart() {
    // The order matters: flush while the store still exists, detach the global pointer before the
    // store is destroyed, then reset Key. Without the reset, a value that never reached the disk
    // could still be found in memory and pass.
    store_->flush();
    engine::set_preferences(nullptr);
    store_.reset();
    KeyTestAccess::reset();
    start();
  }
  engine::PreferenceStore& store() { return *store_; }

  // Text that is not Base64 becomes the single byte EE. The expected streams are padded to 256
  // bytes, so such text fails the comparison instead of stopping the test.
  test::Bytes stored_bytes(const std::string& key) {
    return base64::decode(store().get_string(key)).value_or(test::Bytes{0xEE});
  }

  // Declared before store_, so it is destroyed after it and the backend's reference stays valid to
  // the end.
  Disk disk_;
  std::unique_ptr<engine::PreferenceStore> store_;
};

const IntArray kSevenZeros(7, 0);

TEST(KeyBeforeInit, HoldsTheClassInitialValues) {
  // This test runs without the fixture, so it does its own reset and never calls Init. The values
  // differ from those after a first start: today is 0 here but -1 there, and volumeV2 is 0 here
  // but 10 there.
  KeyTestAccess::reset();
  EXPECT_EQ(Key::playername(), "ゴリラ");
  EXPECT_EQ(Key::historyScores(), kSevenZeros);
  EXPECT_EQ(Key::historyDays(), kSevenZeros);
  EXPECT_EQ(Key::historyRanks(), kSevenZeros);
  EXPECT_EQ(Key::addSkins().size(), 0);
  EXPECT_EQ(Key::today(), 0);
  EXPECT_EQ(Key::volumeV2(), 0);
  EXPECT_EQ(Key::addnokori(), 0);
  EXPECT_EQ(Key::ticketNum(), 0);
  EXPECT_EQ(Key::dailyScoreF(), 0.0f);
  EXPECT_EQ(Key::pauseTime(), "");
  EXPECT_EQ(Key::props().size(), 0);
}

TEST_F(KeyTest, FirstStartOnAnEmptyStoreGivesEveryDefaultAndWritesNothing) {
  // The capture must begin before start(), because the LOAD line is logged while Init runs.
  engine::log::Capture capture;
  start();
  EXPECT_EQ(Key::fireV(), 0.0f);
  for (int v : {Key::taru_gauge(), Key::distributeCnt(), Key::distributeFlag(), Key::skin(), Key::skin2(), Key::skin3(),
                Key::totalScore(), Key::dailyScore(), Key::kingCnt(), Key::straightwins(), Key::option_skin(),
                Key::option_ranking(), Key::option_camera(), Key::propid(), Key::skinid(), Key::soundid()}) {
    EXPECT_EQ(v, 0);
  }
  EXPECT_EQ(Key::dailyScoreF(), 0.0f);
  EXPECT_EQ(Key::lvCnt(), 0.0f);
  EXPECT_EQ(Key::gaugeValue(), 0.0f);
  EXPECT_EQ(Key::today(), -1);
  EXPECT_EQ(Key::volumeV2(), 10);
  EXPECT_EQ(Key::addnokori(), 3);
  EXPECT_EQ(Key::ticketNum(), 2);
  EXPECT_EQ(Key::playername(), "ゴリラ");
  for (const std::string* text : {&Key::pauseTime(), &Key::firstTime(), &Key::userid(), &Key::adTime(),
                                  &Key::addTime(), &Key::maxTime()}) {
    EXPECT_EQ(*text, "");
  }
  // With nothing stored, the bonus time is set 30 minutes before now: 09:03:07 less 30 minutes is
  // 08:33:07.
  EXPECT_EQ(KeyTestAccess::bonusTime(), "2024-05-01 08:33:07Z");
  EXPECT_EQ(Key::historyScores(), kSevenZeros);
  EXPECT_EQ(Key::historyDays(), kSevenZeros);
  EXPECT_EQ(Key::historyRanks(), kSevenZeros);
  // Capacity 0 tells a list that has had no append from one that was filled and cleared, which
  // would keep its slots.
  for (const IntList* list : {&Key::props(), &Key::skins(), &Key::sounds(), &Key::tickets(), &Key::addSkins()}) {
    EXPECT_EQ(list->size(), 0);
    EXPECT_EQ(list->capacity(), 0);
  }
  EXPECT_EQ(capture.lines(), std::vector<std::string>{"LOAD ゴリラの増援数 0"});
  // Defaults stay in memory: Init must not write them back, so an untouched key remains absent
  // from the store.
  EXPECT_TRUE(store().entries().empty());
  EXPECT_EQ(disk_.flushes, 0);
}

// Keys written between two snapshots of the store.
std::map<std::string, engine::PreferenceStore::Value> changed(const Map& before, const Map& after) {
  std::map<std::string, engine::PreferenceStore::Value> out;
  for (const auto& [k, v] : after) {
    const auto it = before.find(k);
    // Reports keys that are new or hold another value. A key that was removed, or rewritten with
    // the value it already had, does not show up.
    if (it == before.end() || it->second != v) out.emplace(k, v);
  }
  return out;
}

TEST_F(KeyTest, EachScalarSaveWritesItsOwnKeyAtOnceAndSurvivesARestart) {
  start();
  using V = engine::PreferenceStore::Value;
  // One saved key: the value expected in the store, the call that saves it and the call that reads
  // it back. addnokori and volumeV2 use 0 because their defaults after Init are 3 and 10.
  struct Row {
    const char* key;
    V value;
    std::function<void()> save;
    std::function<V()> read;
  };
  // Values differ from every default, so a save that writes nothing cannot pass.
  const std::vector<Row> rows = {
      {"ticketNum", 11, [] { Key::SaveTicketNum(11); }, [] { return V(Key::ticketNum()); }},
      {"addTime", std::string("5/1/2024 9:06:07 AM"), [] { Key::SaveAddTime("5/1/2024 9:06:07 AM"); },
       [] { return V(Key::addTime()); }},
      {"maxTime", std::string("2024-05-01 09:06:07Z"), [] { Key::SaveMaxTime("2024-05-01 09:06:07Z"); },
       [] { return V(Key::maxTime()); }},
      {"option_skin", 12, [] { Key::SaveOptionSkin(12); }, [] { return V(Key::option_skin()); }},
      {"option_ranking", 13, [] { Key::SaveOptionRanking(13); }, [] { return V(Key::option_ranking()); }},
      {"option_camera", 14, [] { Key::SaveOptionCamera(14); }, [] { return V(Key::option_camera()); }},
      {"skinid", 15, [] { Key::SaveSkinID(15); }, [] { return V(Key::skinid()); }},
      {"soundid", 16, [] { Key::SaveSoundID(16); }, [] { return V(Key::soundid()); }},
      {"propid", 17, [] { Key::SavePropID(17); }, [] { return V(Key::propid()); }},
      {"distributeFlag", 1, [] { Key::SaveDistributeFlag(1); }, [] { return V(Key::distributeFlag()); }},
      {"distributeCnt", 18, [] { Key::SaveDistributeCnt(18); }, [] { return V(Key::distributeCnt()); }},
      {"gaugeValue", 0.25f, [] { Key::SaveGaugeValue(0.25f); }, [] { return V(Key::gaugeValue()); }},
      {"lvCnt", 2.5f, [] { Key::SaveLvCnt(2.5f); }, [] { return V(Key::lvCnt()); }},
      {"fireV", -1.75f, [] { Key::SaveFireV(-1.75f); }, [] { return V(Key::fireV()); }},
      {"addnokori", 0, [] { Key::SaveAddnokori(0); }, [] { return V(Key::addnokori()); }},
      {"taru_gauge", 19, [] { Key::SaveTaruGauge(19); }, [] { return V(Key::taru_gauge()); }},
      {"adTime", std::string("2024-05-01 09:08:07Z"), [] { Key::SaveAdTime("2024-05-01 09:08:07Z"); },
       [] { return V(Key::adTime()); }},
      {"bonusTime", std::string("2024-04-30 00:00:00Z"), [] { Key::SaveBonusTime("2024-04-30 00:00:00Z"); },
       [] { return V(KeyTestAccess::bonusTime()); }},
      {"straightwins", 20, [] { Key::SaveStraightwins(20); }, [] { return V(Key::straightwins()); }},
      {"kingCnt", 21, [] { Key::SaveKingCnt(21); }, [] { return V(Key::kingCnt()); }},
      {"volumeV2", 0, [] { Key::SaveVolume(0); }, [] { return V(Key::volumeV2()); }},
      {"today", 642, [] { Key::SaveToday(642); }, [] { return V(Key::today()); }},
      {"userid", std::string("aBcD1234"), [] { Key::SaveID("aBcD1234"); }, [] { return V(Key::userid()); }},
      {"firstTime", std::string("2024-04-01 00:00:01Z"), [] { Key::SaveFirstTime("2024-04-01 00:00:01Z"); },
       [] { return V(Key::firstTime()); }},
      {"pauseTime", std::string("2024-05-01 09:03:00Z"), [] { Key::SavePauseTime("2024-05-01 09:03:00Z"); },
       [] { return V(Key::pauseTime()); }},
      {"playername", std::string("森の王"), [] { Key::SaveName("森の王"); }, [] { return V(Key::playername()); }},
  };
  for (const Row& row : rows) {
    // The snapshot is taken anew for each row, so the difference must be exactly that row's key; a
    // save that also touched a second key would fail.
    const Map before = store().entries();
    row.save();
    EXPECT_EQ(changed(before, store().entries()), (Map{{row.key, row.value}})) << row.key;
    EXPECT_EQ(row.read(), row.value) << row.key;
  }
  const Map before = store().entries();
  // Kept out of the table because one call writes three keys, and the three different numbers show
  // that none are swapped.
  Key::SaveSkin(7, 8, 9);
  EXPECT_EQ(changed(before, store().entries()), (Map{{"skin", 7}, {"skin2", 8}, {"skin3", 9}}));
  EXPECT_EQ(disk_.flushes, 0) << "saving must leave flushing to the game";

  quit_and_restart();
  // Key was reset and loaded again, so these reads prove the trip through the disk and that no
  // save damaged another row's key.
  for (const Row& row : rows) EXPECT_EQ(row.read(), row.value) << row.key << " after a restart";
  EXPECT_EQ(Key::skin(), 7);
  EXPECT_EQ(Key::skin2(), 8);
  EXPECT_EQ(Key::skin3(), 9);
}

TEST_F(KeyTest, ListAppendsWriteTheirKeyAndComeBackAfterARestart) {
  start();
  struct Row {
    const char* key;
    std::function<void(int)> add;
    std::function<const IntList&()> list;
  };
  // The rows hold the functions rather than the lists, so the second loop asks Key again after the
  // restart and sees the reloaded lists.
  const Row rows[] = {
      {"skins", Key::SaveAddSkins, Key::skins},
      {"sounds", Key::SaveAddSounds, Key::sounds},
      {"props", Key::SaveAddProps, Key::props},
      {"tickets", Key::SaveAddTickets, Key::tickets},
  };
  for (const Row& row : rows) {
    row.add(6);
    row.add(2);
    row.add(6);  // duplicates are the caller's concern
    // Three appends leave four slots, the last still 0, with size 3 and change counter 3.
    EXPECT_EQ(stored_bytes(row.key), test::padded(test::list_stream({6, 2, 6, 0}, 3, 3), 256)) << row.key;
  }
  quit_and_restart();
  for (const Row& row : rows) {
    EXPECT_EQ(row.list().elements(), (std::vector<std::int32_t>{6, 2, 6})) << row.key;
    // The stored capacity comes back as 4. A list rebuilt from its three elements alone could end
    // up with another capacity and then save different bytes.
    EXPECT_EQ(row.list().capacity(), 4) << row.key;
  }
}

TEST_F(KeyTest, TroopListClearedThenAppendedKeepsStaleSlotsAndLogs) {
  start();
  Key::SaveAddZodezer(1);
  Key::SaveAddZodezer(2);
  Key::SaveAddZodezer(3);
  // Capturing starts after the first three appends, so the single SAVE line expected below belongs
  // to the append after the clear.
  engine::log::Capture capture;
  Key::InitZodezer();
  // Clearing sets the size to 0 but leaves 1, 2, 3 in their slots, and it counts as a change:
  // three appends and one clear make 4.
  EXPECT_EQ(stored_bytes("addSkins"), test::padded(test::list_stream({1, 2, 3, 0}, 0, 4), 256));
  Key::SaveAddZodezer(4);
  EXPECT_EQ(capture.lines(), std::vector<std::string>{"SAVE ゴリラの増援数 1"});
  // The append goes to slot 0 and replaces the 1, while 2 and 3 remain as stale slots. The size is
  // 1 and the counter 5.
  EXPECT_EQ(stored_bytes("addSkins"), test::padded(test::list_stream({4, 2, 3, 0}, 1, 5), 256));

  capture.clear();
  quit_and_restart();
  EXPECT_EQ(Key::addSkins().elements(), std::vector<std::int32_t>{4});
  EXPECT_TRUE(capture.contains("LOAD ゴリラの増援数 1"));
}

TEST_F(KeyTest, HistoryRingRecordsFestivalsInTheirSlots) {
  start();
  EXPECT_EQ(Key::GetDaysIndex(0), 0);  // a fresh slot holds 0
  // The arguments are score, rank and festival number. Festival n uses slot (n - 1) % 7, so 1 goes
  // to slot 0, 2 to slot 1 and 8 back to slot 0.
  Key::SaveAddHistory(50, 2, 1);
  Key::SaveAddHistory(70, 1, 2);
  EXPECT_EQ(Key::GetDaysIndex(1), 0);
  Key::SaveAddHistory(0, 0, 8);  // festival 8 takes festival 1's slot
  // Slot 0 now holds number 8, so the search for 1 finds no match and gives -1; the old score and
  // rank were overwritten along with it.
  EXPECT_EQ(Key::GetDaysIndex(1), -1);
  EXPECT_EQ(Key::GetDaysIndex(8), 0);
  EXPECT_EQ(Key::GetDaysIndex(2), 1);
  EXPECT_EQ(Key::historyScores(), (IntArray{0, 70, 0, 0, 0, 0, 0}));
  EXPECT_EQ(stored_bytes("historyDays"), test::padded(test::int_array_stream({8, 2, 0, 0, 0, 0, 0}), 256));
  EXPECT_EQ(stored_bytes("historyRanks"), test::padded(test::int_array_stream({0, 1, 0, 0, 0, 0, 0}), 256));
  // 256 bytes make 86 groups of three, the last one padded, and each group becomes four
  // characters: 344.
  EXPECT_EQ(store().get_string("historyScores").size(), 344u);

  // Here the value comes first and the slot index second. Slot 6 has no festival yet, and the
  // write still changes its rank alone.
  Key::SaveRank(-2, 6);
  EXPECT_EQ(stored_bytes("historyRanks"), test::padded(test::int_array_stream({0, 1, 0, 0, 0, 0, -2}), 256));
  quit_and_restart();
  EXPECT_EQ(Key::historyDays(), (IntArray{8, 2, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Key::historyRanks(), (IntArray{0, 1, 0, 0, 0, 0, -2}));
}

TEST_F(KeyTest, RefusedHistoryAndRankWritesChangeNothing) {
  start();
  // Fills slot 2 first, so that the refused calls have real data they could spoil.
  Key::SaveAddHistory(5, 5, 3);
  const Map before = store().entries();
  const IntArray ranks = Key::historyRanks();
  engine::log::Capture capture;
  // Festival numbers start at 1. The smallest int is included because subtracting 1 from it to
  // find a slot would overflow.
  for (int day : {0, -1, std::numeric_limits<int>::min()}) Key::SaveAddHistory(9, 9, day);
  EXPECT_EQ(capture.lines(), std::vector<std::string>(3, "エラー　指定祭番号"));
  capture.clear();
  // -1 and 7 are the nearest indexes outside the seven slots; the other two lie far beyond either
  // end.
  for (int index : {-1, 7, 100, std::numeric_limits<int>::min()}) Key::SaveRank(1, index);
  EXPECT_EQ(capture.lines(), (std::vector<std::string>{"state: SaveRank ignored slot index -1 (0 to 6 exist)",
                                                       "state: SaveRank ignored slot index 7 (0 to 6 exist)",
                                                       "state: SaveRank ignored slot index 100 (0 to 6 exist)",
                                                       "state: SaveRank ignored slot index -2147483648 (0 to 6 exist)"}));
  EXPECT_EQ(store().entries(), before);
  // The store and the memory values are checked separately, since a refused call could leave one
  // alone and still change the other.
  EXPECT_EQ(Key::historyRanks(), ranks);
  EXPECT_EQ(Key::historyDays(), (IntArray{0, 0, 3, 0, 0, 0, 0}));
}

TEST_F(KeyTest, DailyScoreGoesToTodaysSlotTruncated) {
  start();
  Key::SaveToday(3);
  // One call fills three places: today's history slot, (3 - 1) % 7 = 2, and dailyScore get 123,
  // while dailyScoreF keeps the fraction.
  Key::SaveDailyScore(123.9f);
  EXPECT_EQ(Key::historyScores()[2], 123);
  EXPECT_EQ(Key::dailyScore(), 123);
  EXPECT_EQ(Key::dailyScoreF(), 123.9f);
  EXPECT_EQ(store().get_int("dailyScore"), 123);
  EXPECT_EQ(store().get_float("dailyScoreF"), 123.9f);
  EXPECT_EQ(stored_bytes("historyScores"), test::padded(test::int_array_stream({0, 0, 123, 0, 0, 0, 0}), 256));
  EXPECT_EQ(Key::historyDays(), kSevenZeros);  // the slot's festival number is the rollover's business

  Key::SaveDailyScore(-7.9f);  // toward zero, not down
  EXPECT_EQ(Key::dailyScore(), -7);
  Key::SaveDailyScore(3e9f);  // past the 32-bit range: held at its end
  EXPECT_EQ(Key::dailyScore(), std::numeric_limits<int>::max());
  EXPECT_EQ(Key::historyScores()[2], std::numeric_limits<int>::max());

  // The rollover's order: new festival number, fresh slot, score 0.
  Key::SaveToday(10);
  // Festival 10 shares slot 2 with festival 3, since 9 % 7 is 2. The number must be saved before
  // the score, because SaveDailyScore picks its slot from today.
  Key::SaveAddHistory(0, 0, 10);
  Key::SaveDailyScore(0);
  EXPECT_EQ(Key::GetDaysIndex(10), 2);
  EXPECT_EQ(Key::historyScores()[2], 0);
  EXPECT_EQ(Key::dailyScoreF(), 0.0f);
}

TEST_F(KeyTest, DailyScoreIsRefusedBeforeTheFirstFestivalAndForNonNumbers) {
  start();
  for (int today : {-1, 0}) {
    Key::SaveToday(today);
    // Taken after SaveToday, whose own write would otherwise count as a change made by the refused
    // score.
    const Map before = store().entries();
    engine::log::Capture capture;
    Key::SaveDailyScore(55.5f);
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"エラー　指定祭番号"}) << today;
    EXPECT_EQ(store().entries(), before) << today;
    EXPECT_EQ(Key::dailyScore(), 0);
    EXPECT_EQ(Key::historyScores(), kSevenZeros);
  }
  Key::SaveToday(4);
  // A good score is stored first, so a refusal can be seen by 8.5 staying in place rather than by
  // a value that is still 0.
  Key::SaveDailyScore(8.5f);
  const Map before = store().entries();
  engine::log::Capture capture;
  Key::SaveDailyScore(std::nanf(""));
  Key::SaveDailyScore(std::numeric_limits<float>::infinity());
  EXPECT_EQ(capture.lines().size(), 2u);
  EXPECT_EQ(store().entries(), before);
  EXPECT_EQ(Key::dailyScoreF(), 8.5f);
}

TEST_F(KeyTest, DamagedStoredValuesLoadAsEmptyAndWaitForTheNextSave) {
  // The damage is put on the disk before start(), so that Init itself meets it. Each key is broken
  // in a different way.
  disk_.values["props"] = std::string("####");
  disk_.values["historyRanks"] = std::string("AAEAAAD/////AQAAAAAAAAA=");  // a header, then nothing
  disk_.values["historyDays"] = PlayerPrefsUtility::Serialize(IntArray{9, 10, 11, 12, 13});
  disk_.values["addSkins"] = PlayerPrefsUtility::Serialize(IntArray{1, 2});  // an array where a list belongs
  disk_.values["today"] = std::string("12");                                // text where an int belongs
  engine::log::Capture capture;
  start();
  EXPECT_EQ(Key::props().size(), 0);
  EXPECT_EQ(Key::historyRanks(), kSevenZeros);
  // A short array keeps its values in their slots and is filled with zeros up to seven, unlike the
  // undecodable ranks, which become all zeros.
  EXPECT_EQ(Key::historyDays(), (IntArray{9, 10, 11, 12, 13, 0, 0}));
  EXPECT_EQ(Key::addSkins().size(), 0);
  EXPECT_EQ(Key::today(), -1);
  EXPECT_TRUE(capture.contains("state: stored \"props\" does not decode as an int list (not Base64 text)"));
  EXPECT_TRUE(capture.contains("state: stored \"historyRanks\" does not decode as an int array"));
  EXPECT_TRUE(capture.contains("state: stored \"historyDays\" has 5 slots instead of 7; fitted to 7"));
  EXPECT_TRUE(capture.contains("state: stored \"addSkins\" does not decode as an int list (the root is an int array"));
  EXPECT_EQ(store().entries(), disk_.values) << "loading must not rewrite what it could not read";

  // The append starts from the empty list that replaced the unreadable value, so its save
  // overwrites the damaged text and the next start reads one element.
  Key::SaveAddProps(3);
  quit_and_restart();
  EXPECT_EQ(Key::props().elements(), std::vector<std::int32_t>{3});
}

}  // namespace
}  // namespace bongaro
