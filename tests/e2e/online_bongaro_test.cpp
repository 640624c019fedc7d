// The ranking service against the real backend, embedded on loopback HTTPS, through the frame loop.
#include "src/online/online_bongaro.h"
#include "src/online/online_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/platform/http.h"
#include "engine/platform/network.h"
#include "engine/platform/platform.h"
#include "engine/platform/preference_store.h"
#include "server/server.h"
#include "src/online/ncmb_client.h"
#include "src/online/ncmb_json.h"
#include "src/online/online_bongaro_record.h"
#include "src/online/ranking_dialog_state.h"
#include "src/state/key.h"
#include "tests/support/backend_client_test.h"

namespace bongaro {
namespace {

using namespace std::chrono_literals;

// Runs the ranking service's registration, upload, rank check, list and profile against a server
// started for each test. start() hands a routine to the engine through observe(), which stores its
// result, run_all() steps frames until every started routine has one, and run() does both for a
// single call. A player is a preference store: Key and the last sent scores are shared by the
// process, so changing players means switching the store and resetting both. seed() and stored()
// go straight to the server's data, past the service.
engine::Routine observe(engine::Routine call, std::optional<bool>* out) { *out = co_await call; }

// Another player's record with `score` for festival `festival` in its slot.
nlohmann::json other_player(const std::string& name, int festival, int score, std::optional<int> mask = {}) {
  nlohmann::json r;
  r["name"] = name;
  r["first"] = "2023-01-01 10:00:00Z";
  r["kingCnt"] = 0;
  r["straightwins"] = 0;
  // The hundreds digit of the score, so a skin can be checked from it: 800 gives 8, 1000 gives 0.
  r["skin"] = score / 100 % 10;
  r["totalScore"] = score;
  // other_player("low", 123, 500) sets score4 to 500 and day4 to 123, because 123 leaves 4 when
  // divided by 7. The other slots are 0.
  const int k = online::day_key(festival);
  for (int i = 1; i <= Key::kHistoryLength; ++i) {
    r["score" + std::to_string(i)] = i == k ? score : 0;
    r["day" + std::to_string(i)] = i == k ? festival : 0;
  }
  // Left out unless given, so that records without the member can be told from records with mask
  // 0.
  if (mask) r["mask"] = *mask;
  return r;
}

class OnlineBongaroBackendTest : public testing::BackendClientTest {
 protected:
  void SetUp() override {
    start_backend();
    frame_pause = 200us;
    new_installation();
    use_loopback_network();
    engine::platform::install(engine);
    engine::Object* o = engine::Object::create("online");
    auto& client = add_client(o);
    service = &o->add<OnlineBongaro>();
    service->ncmbTest = &client;
  }
  // A fresh player state, as on another device (the previous one stays in `installations`).
  void new_installation() {
    installations.push_back(std::make_unique<engine::PreferenceStore>());
    use_installation(installations.size() - 1);
  }
  void use_installation(std::size_t i) {
    engine::set_preferences(installations[i].get());
    Key::Init();
    RankingDialogState::putScore.fill(0);
  }

  // Starts the routine on the service's object; run_all() then steps until all have ended.
  std::optional<bool>& start(engine::Routine call) {
    outcomes.push_back(std::make_unique<std::optional<bool>>());
    engine::start_routine(service->object(), observe(std::move(call), outcomes.back().get()));
    return *outcomes.back();
  }
  bool run_all() {
    return run_until(
        [&] { return std::all_of(outcomes.begin(), outcomes.end(), [](const auto& o) { return o->has_value(); }); },
        20s);
  }
  std::optional<bool> run(engine::Routine call) {
    std::optional<bool>& out = start(std::move(call));
    EXPECT_TRUE(run_all()) << "the routine did not end";
    return out;
  }

  // Other players' records straight into the data store, many writers at once so that the
  // store commits them in groups. Ids in the order of `records`.
  std::vector<std::string> seed(const std::vector<nlohmann::json>& records) {
    // Sized in advance: each writer fills only its own elements, so the threads need no lock and
    // the vector never moves.
    std::vector<std::string> ids(records.size());
    std::vector<std::thread> writers;
    const std::size_t n = 16;
    for (std::size_t w = 0; w < n; ++w) {
      writers.emplace_back([&, w] {
        // Writer w takes records w, w + 16, w + 32 and so on. Of 620 records the first 12 writers
        // get 39 each and the other 4 get 38.
        for (std::size_t i = w; i < records.size(); i += n)
          ids[i] = backend.store().create(online::kUserClass, records[i]).object_id;
      });
    }
    // The ids are complete only after every writer has ended.
    for (auto& t : writers) t.join();
    return ids;
  }
  std::int64_t record_count() {
    const auto counts = backend.store().class_counts();
    // A store without any record of the class may have no entry for it, which counts as 0.
    const auto it = counts.find(online::kUserClass);
    return it == counts.end() ? 0 : it->second;
  }
  nlohmann::json stored(const std::string& id) {
    auto text = backend.store().get_json(online::kUserClass, id);
    return text ? nlohmann::json::parse(*text) : nlohmann::json();
  }

  // The player of this installation: festival `today` is running; `history` adds past slots.
  struct Slot {
    int day;
    int score;
    int rank;
  };
  // A rank of 0 marks a festival not settled yet. The history is written after today's empty slot,
  // so an entry with today's number, as in play(10, 0, {{10, 300, 0}}), replaces that slot. Slot
  // lists the day first, while SaveAddHistory takes it last.
  void play(int today, int today_score, const std::vector<Slot>& history = {}) {
    Key::SaveToday(today);
    Key::SaveAddHistory(0, 0, today);
    Key::SaveDailyScore(static_cast<float>(today_score));
    for (const Slot& s : history) Key::SaveAddHistory(s.score, s.rank, s.day);
  }
  void register_player(const std::string& name) {
    // Saved first, since the record sent by the registration carries this name.
    Key::SaveName(name);
    ASSERT_EQ(run(service->UserRegister()), true);
    ASSERT_FALSE(Key::userid().empty());
  }
  int rank_of(int festival) {
    // No real rank has this value, so a callback that did not run shows in the result.
    int rank = -100;
    EXPECT_EQ(run(service->GetDailyFestivalRank(festival, [&](int n) { rank = n; })), true);
    return rank;
  }
  // Counts from 0, while the record's members count from 1: festival 19 has slot 4 and is stored
  // in score5 and day5.
  int slot(int festival) { return online::day_slot(festival); }
  // Whole lines only: the line for ゴリラ1 is the beginning of the one for ゴリラ12.
  int lines_equal(const std::string& text) const {
    int n = 0;
    for (const auto& line : log.lines()) n += line == text;
    return n;
  }

  // Parallel lists: the same index in each belongs to one entry.
  struct Ranking {
    std::vector<int> orders, scores, skins;
    std::vector<std::string> objids, names;
  };
  Ranking ranking_of(int festival) {
    Ranking r;
    bool called = false;
    EXPECT_EQ(run(service->GetRanking(festival, &r.orders, &r.scores, &r.objids, &r.names, &r.skins,
                                      [&] { called = true; })),
              true);
    EXPECT_TRUE(called);
    return r;
  }

  std::vector<std::unique_ptr<engine::PreferenceStore>> installations;
  engine::log::Capture log;
  OnlineBongaro* service = nullptr;
  std::vector<std::unique_ptr<std::optional<bool>>> outcomes;
};

TEST_F(OnlineBongaroBackendTest, EqualTopScoresRankTwoEachAndOtherFestivalsInTheSlotDoNotCount) {
  // Festival 123 lives in slot 4; 116 used the same slot a week earlier, 124 uses slot 5.
  seed({other_player("older", 116, 5000), other_player("next day", 124, 5000), other_player("low", 123, 500)});
  play(123, 900);
  ASSERT_NO_FATAL_FAILURE(register_player("ゴリラ3"));
  ASSERT_EQ(run(service->SetUser()), true);
  const std::string first = Key::userid();

  new_installation();
  play(123, 900);
  ASSERT_NO_FATAL_FAILURE(register_player("ゴリラ4"));
  ASSERT_EQ(run(service->SetUser()), true);
  EXPECT_EQ(rank_of(123), 2) << "a tie counts against the player";

  use_installation(0);
  ASSERT_EQ(run(service->SetUser()), true);  // refreshes this installation's snapshot
  EXPECT_EQ(rank_of(123), 2);
  EXPECT_EQ(Key::userid(), first);

  const Ranking list = ranking_of(123);
  EXPECT_EQ(list.scores, (std::vector<int>{900, 900, 500}));
  EXPECT_EQ(list.orders, (std::vector<int>{0, 0, 0}));
  ASSERT_EQ(list.names.size(), 3u);
  EXPECT_EQ(list.names[2], "low");
  for (const auto& name : list.names) EXPECT_NE(name, "older");
  EXPECT_EQ(list.objids.size(), 3u);
  EXPECT_TRUE(std::find(list.objids.begin(), list.objids.end(), first) != list.objids.end());

  // The snapshot, not the live score, is what is compared: a higher score not yet sent ranks as sent.
  Key::SaveDailyScore(10000);
  EXPECT_EQ(rank_of(123), 2);
}

TEST_F(OnlineBongaroBackendTest, AFlaggedNameIsMaskedInEveryEntryAndShownInTheProfile) {
  // One flagged record is enough to mask its name: the second ゴリラ12 has no flag. ゴリラ1 has the flag
  // 0 and must stay readable. The scores fall in the order of seeding, so the ids are expected in
  // that same order.
  const auto ids = seed({other_player("ゴリラ12", 30, 800, 1), other_player("ゴリラ12", 30, 700),
                         other_player("ゴリラ1", 30, 600, 0), other_player("abc", 30, 500, 1),
                         other_player("𠮷", 30, 400, 1)});
  const Ranking list = ranking_of(30);
  // One square for each UTF-16 unit: ゴリラ12 has five, abc three, and 𠮷 is a single character that
  // takes two.
  EXPECT_EQ(list.names, (std::vector<std::string>{"□□□□□", "□□□□□", "ゴリラ1", "□□□", "□□"}));
  EXPECT_EQ(list.objids, ids);
  EXPECT_EQ(list.scores, (std::vector<int>{800, 700, 600, 500, 400}));
  EXPECT_EQ(list.skins, (std::vector<int>{8, 7, 6, 5, 4}));
  // Two entries are masked by this name, but it is logged once.
  EXPECT_EQ(lines_equal("MASK　ゴリラ12"), 1);
  EXPECT_EQ(lines_equal("MASK　abc"), 1);
  EXPECT_EQ(lines_equal("MASK　ゴリラ1"), 0);

  std::string name;
  int skin = -1, total = -1;
  ASSERT_EQ(run(service->GetUser(ids[0], [&](int s, std::string n, int t, int, int) {
              skin = s;
              name = std::move(n);
              total = t;
            })),
            true);
  EXPECT_EQ(name, "ゴリラ12") << "the profile shows the name as stored";
  EXPECT_EQ(skin, 8);
  EXPECT_EQ(total, 800);
}

TEST_F(OnlineBongaroBackendTest, TheListHoldsThe500BestOfMore) {
  std::vector<nlohmann::json> records;
  // The scores run from 1 to 1858 in steps of 3, with no ties, so there is exactly one right
  // order.
  for (int i = 0; i < 620; ++i) records.push_back(other_player("p" + std::to_string(i), 77, 3 * i + 1));
  // Shuffled so that the order of creation cannot pass for the order of scores. The fixed seed
  // makes each run insert the same sequence.
  std::shuffle(records.begin(), records.end(), std::mt19937(7));
  seed(records);
  ASSERT_EQ(record_count(), 620);

  const Ranking list = ranking_of(77);
  ASSERT_EQ(list.scores.size(), 500u);
  EXPECT_EQ(list.names.size(), 500u);
  EXPECT_EQ(list.objids.size(), 500u);
  EXPECT_EQ(list.scores.front(), 3 * 619 + 1);
  // The 500 best are i = 619 down to i = 120, so the last entry is 361.
  EXPECT_EQ(list.scores.back(), 3 * 120 + 1);
  // Sorted when read backwards, which means falling from first to last.
  EXPECT_TRUE(std::is_sorted(list.scores.rbegin(), list.scores.rend()));
}

TEST_F(OnlineBongaroBackendTest, RegistrationCreatesOneRecordAndRegisteringAgainSendsNothing) {
  seed({other_player("a", 5, 1), other_player("b", 5, 2)});
  int total = -1;
  ASSERT_EQ(run(service->GetTotal([&](int n) { total = n; })), true);
  EXPECT_EQ(total, 2);

  play(10, 0, {{9, 40, 0}});
  ASSERT_NO_FATAL_FAILURE(register_player("ゴリラ2"));
  const std::string id = Key::userid();
  EXPECT_EQ(record_count(), 3);
  const nlohmann::json record = stored(id);
  EXPECT_EQ(record["name"], "ゴリラ2");
  EXPECT_EQ(record["score2"], 0) << "a registration sends no history";
  EXPECT_EQ(RankingDialogState::putScore[static_cast<std::size_t>(slot(9))], 40);

  log.clear();
  EXPECT_EQ(run(service->UserRegister()), true);
  EXPECT_EQ(Key::userid(), id);
  EXPECT_EQ(record_count(), 3);
  for (const auto& line : log.lines()) EXPECT_EQ(line.find("/classes/"), std::string::npos) << line;

  // The upload then fills the record, and members it does not send (mask) are kept.
  backend.store().set_member_where(online::kUserClass, "name", "ゴリラ2", "mask", 1);
  ASSERT_EQ(run(service->SetUser()), true);
  const nlohmann::json uploaded = stored(id);
  EXPECT_EQ(uploaded["score2"], 40);
  EXPECT_EQ(uploaded["day2"], 9);
  EXPECT_EQ(uploaded["mask"], 1);
}

TEST_F(OnlineBongaroBackendTest, AnotherInstallationCannotOverwriteThisPlayersRecord) {
  play(10, 0, {{10, 300, 0}});
  ASSERT_NO_FATAL_FAILURE(register_player("ゴリラA"));
  const std::string a = Key::userid();
  ASSERT_EQ(run(service->SetUser()), true);
  const nlohmann::json before = stored(a);
  EXPECT_EQ(before["acl"].size(), 2u) << "owned by its player, read by everyone: " << before.dump();
  EXPECT_EQ(before["acl"]["*"], (nlohmann::json{{"read", true}}));

  // Another device, registered too, aims a whole record at A's objectId.
  new_installation();
  ASSERT_NO_FATAL_FAILURE(register_player("ゴリラB"));
  nlohmann::ordered_json forged = online::player_record(true);
  forged["name"] = "ゴリラA";
  forged["score1"] = 999999;
  EXPECT_EQ(run(service->ncmbTest->SetData(RequestType::PUT, a, online::kUserClass, forged, nullptr, nullptr)), false);
  // And without a session, as a client built from the game's keys alone would.
  engine::preferences().delete_key(online::kSessionTokenKey);
  EXPECT_EQ(run(service->ncmbTest->SetData(RequestType::PUT, a, online::kUserClass, forged, nullptr, nullptr)), false);
  EXPECT_EQ(stored(a), before);
}

TEST_F(OnlineBongaroBackendTest, APlayerRegisteredBeforeSessionsKeepsUploading) {
  // Created directly in the store, without a player signed in, so the record has no owner.
  const auto ids = seed({other_player("ゴリラ7", 10, 100)});
  Key::SaveID(ids[0]);  // registered by an older build: no session in the preferences
  play(10, 0, {{10, 500, 0}});
  ASSERT_EQ(run(service->SetUser()), true);
  // Festival 10 has slot 2, which is score3; the upload raises it from 100 to 500.
  EXPECT_EQ(stored(ids[0])["score" + std::to_string(slot(10) + 1)], 500);
  // The upload goes through without giving the record an owner.
  EXPECT_EQ(stored(ids[0])["acl"], nlohmann::json::object());
}

TEST_F(OnlineBongaroBackendTest, RankCheckSettlesYesterdayAndTheStreak) {
  struct Case {
    const char* what;
    int today;
    std::vector<Slot> history;  // besides today
    int rival;                  // another player's score for yesterday; 0: none
    int streak_before, kings_before;
    Slot yesterday_after;
    int streak_after, kings_after;
  };
  // Each case on festivals of its own, so the records of one do not rank in another.
  const std::vector<Case> cases = {
      {"not opened yesterday: the slot still holds last week's festival", 100, {{92, 70, 3}}, 0, 3, 2,
       {99, 0, -2}, 0, 2},
      {"won the day before and yesterday", 200, {{198, 300, 1}, {199, 500, 0}}, 400, 1, 1, {199, 500, 1}, 2, 2},
      {"won yesterday, not played the day before", 300, {{290, 80, 2}, {299, 500, 0}}, 400, 4, 0, {299, 500, 1}, 1,
       1},
      {"lost yesterday", 400, {{398, 300, 1}, {399, 500, 0}}, 600, 3, 5, {399, 500, 2}, 0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    new_installation();
    play(c.today, 10, c.history);
    Key::SaveStraightwins(c.streak_before);
    Key::SaveKingCnt(c.kings_before);
    if (c.rival) seed({other_player("rival", c.today - 1, c.rival)});
    ASSERT_NO_FATAL_FAILURE(register_player("ゴリラ"));
    log.clear();
    ASSERT_EQ(run(service->SetUser()), true);

    const auto y = static_cast<std::size_t>(slot(c.today - 1));
    EXPECT_EQ(Key::historyDays()[y], c.yesterday_after.day);
    EXPECT_EQ(Key::historyScores()[y], c.yesterday_after.score);
    EXPECT_EQ(Key::historyRanks()[y], c.yesterday_after.rank);
    EXPECT_EQ(Key::straightwins(), c.streak_after);
    EXPECT_EQ(Key::kingCnt(), c.kings_after);
    EXPECT_EQ(log.contains("古い履歴データを修正"), c.yesterday_after.rank == -2);
    EXPECT_EQ(Key::historyRanks()[static_cast<std::size_t>(slot(c.today))], 0) << "today stays open";
  }
}

TEST_F(OnlineBongaroBackendTest, OverlappingRankChecksNeverCountOneWinTwice) {
  // Today 20 (slot 5). Slots 0 to 3 hold settled festivals, 18 among them won; yesterday 19
  // (slot 4) and 14 (slot 6) were won and are still open.
  play(20, 10, {{15, 90, 3}, {16, 90, 3}, {17, 90, 3}, {18, 250, 1}, {19, 500, 0}, {14, 300, 0}});
  seed({other_player("rival", 19, 100), other_player("rival", 14, 100)});
  ASSERT_NO_FATAL_FAILURE(register_player("ゴリラ"));
  ASSERT_EQ(run(service->SetUser()), true);
  Key::SaveRank(0, slot(19));
  Key::SaveRank(0, slot(14));
  Key::SaveKingCnt(5);
  Key::SaveStraightwins(2);

  // Both checks skip the settled slots at once and so have both asked for festival 19 before
  // either answer is in: each will find the slot open when it sends, and one settled on return.
  log.clear();
  start(service->RankCheck(20, slot(19)));
  start(service->RankCheck(20, slot(19)));
  EXPECT_EQ(lines_equal("スコアに見合った順位を返す dayid=5"), 2);
  ASSERT_TRUE(run_all());
  EXPECT_EQ(Key::historyRanks()[static_cast<std::size_t>(slot(19))], 1);
  EXPECT_EQ(Key::historyRanks()[static_cast<std::size_t>(slot(14))], 1);
  EXPECT_EQ(Key::kingCnt(), 7) << "two festivals won, each counted once";
  EXPECT_EQ(Key::straightwins(), 3) << "yesterday's win extends the streak once";

  // Two uploads at once come to the same.
  Key::SaveRank(0, slot(19));
  Key::SaveRank(0, slot(14));
  Key::SaveKingCnt(5);
  Key::SaveStraightwins(2);
  start(service->SetUser());
  start(service->SetUser());
  ASSERT_TRUE(run_all());
  EXPECT_EQ(Key::kingCnt(), 7);
  EXPECT_EQ(Key::straightwins(), 3);
}

TEST_F(OnlineBongaroBackendTest, ARolloverDuringTheCheckKeepsTheEndedFestivalAndTheNewSlot) {
  // Festival 140 is running (slot 6), 139 was yesterday (slot 5), 134 ended unsettled in slot 0,
  // the slot that festival 141 takes over at the next rollover.
  play(140, 777, {{134, 50, 0}, {139, 500, 0}});
  ASSERT_NO_FATAL_FAILURE(register_player("ゴリラ"));
  ASSERT_EQ(run(service->SetUser()), true);
  // Open the slots again so that the next check queries them.
  Key::SaveRank(0, slot(134));
  Key::SaveRank(0, slot(139));

  std::optional<bool>& done = start(service->RankCheck(140, slot(139)));
  // The check has sent the query of slot 0; now the day changes, as the rollover does it.
  Key::SaveToday(141);
  Key::SaveAddHistory(0, 0, 141);
  ASSERT_TRUE(run_all());
  ASSERT_TRUE(done.has_value());

  EXPECT_EQ(Key::historyDays()[6], 140);
  EXPECT_EQ(Key::historyScores()[6], 777) << "the festival that just ended keeps its score";
  EXPECT_EQ(Key::historyRanks()[6], 0);
  EXPECT_EQ(Key::historyDays()[0], 141);
  EXPECT_EQ(Key::historyRanks()[0], 0) << "the answer for 134 is not given to 141";
  EXPECT_EQ(Key::historyRanks()[5], 1);
}

TEST_F(OnlineBongaroBackendTest, OfflineEveryOperationYieldsFalseAndSendsNothing) {
  const auto ids = seed({other_player("a", 8, 5)});
  play(9, 30, {{8, 20, 0}});
  ASSERT_NO_FATAL_FAILURE(register_player("ゴリラ"));
  ASSERT_EQ(run(service->SetUser()), true);
  const nlohmann::json before = stored(Key::userid());
  const std::string id = Key::userid();

  engine::network::force(false);
  Key::SaveDailyScore(99);
  Key::SaveRank(0, slot(8));
  std::vector<int> orders, scores, skins;
  std::vector<std::string> objids, names;
  int calls = 0;
  struct Op {
    const char* what;
    engine::Routine call;
  };
  std::vector<Op> ops;
  ops.push_back({"count", service->GetTotal([&](int) { ++calls; })});
  ops.push_back({"rank", service->GetDailyFestivalRank(8, [&](int) { ++calls; })});
  ops.push_back({"upload", service->SetUser()});
  ops.push_back({"profile", service->GetUser(ids[0], [&](int, std::string, int, int, int) { ++calls; })});
  ops.push_back({"list", service->GetRanking(8, &orders, &scores, &objids, &names, &skins, [&] { ++calls; })});
  for (Op& op : ops) {
    SCOPED_TRACE(op.what);
    log.clear();
    EXPECT_EQ(run(std::move(op.call)), false);
    EXPECT_TRUE(log.contains("エラー　オフライン"));
  }
  Key::SaveID("");
  log.clear();
  EXPECT_EQ(run(service->UserRegister()), false);
  EXPECT_TRUE(log.contains("エラー　オフライン"));

  EXPECT_EQ(calls, 0);
  EXPECT_EQ(record_count(), 2);
  EXPECT_EQ(stored(id)["updateDate"], before["updateDate"]);
  EXPECT_EQ(Key::historyRanks()[static_cast<std::size_t>(slot(8))], 0) << "no check runs without the upload";
}

}  // namespace
}  // namespace bongaro
