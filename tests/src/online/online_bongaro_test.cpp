// The ranking service against a scripted backend: preconditions, the exact requests, the log, and
// answers that must not be taken for data.
#include "src/online/online_bongaro.h"
#include "src/online/online_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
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
#include "src/online/ncmb_client.h"
#include "src/online/online_bongaro_record.h"
#include "src/online/ranking_dialog_state.h"
#include "src/state/key.h"
#include "tests/src/online/ncmb_fake_backend.h"
#include "tests/support/step_until.h"

namespace bongaro {
namespace {

using namespace std::chrono_literals;

// Counts the flushes of the preference store.
class CountingBackend : public engine::PreferenceStore::Backend {
 public:
  // The counter belongs to the caller and is only pointed at, so it must outlive the store that
  // owns this backend.
  explicit CountingBackend(int* saves) : saves_(saves) {}
  // The empty map means that a store on this backend starts with no player id, so the player
  // counts as unregistered.
  std::map<std::string, engine::PreferenceStore::Value> load() override { return {}; }
  bool save(const std::map<std::string, engine::PreferenceStore::Value>&) override {
    ++*saves_;
    return true;
  }

 private:
  int* saves_;
};

// The routine is taken by value, so the coroutine frame owns it while frames are stepped. The
// target stays empty until the awaited routine has ended, which lets run() tell "still running"
// from a result of false.
engine::Routine observe(engine::Routine call, std::optional<bool>* out) { *out = co_await call; }

// The service with a client that must never send: its host is a closed port.
class OnlineBongaroTest : public ::testing::Test {
 protected:
  // The store is set before Key::Init(), so that the player state starts from this test's own
  // store. putScore is static and would otherwise carry scores over from an earlier test in the
  // same process.
  void SetUp() override {
    engine::set_preferences(&store);
    Key::Init();
    RankingDialogState::putScore.fill(0);
    engine::network::force(std::nullopt);
    engine::network::set_backend_is_loopback(true);
    engine::platform::install(engine);
    engine::Object* o = engine::Object::create("online");
    client = &o->add<NCMBTest>();
    // An empty host counts as offline, so a host is given although nothing is meant to reach it.
    // The cases can then switch between online and offline through force() alone.
    client->settings = {"app-key-1", "client-secret-1", "127.0.0.1:1", "", {}};
    service = &o->add<OnlineBongaro>();
    service->ncmbTest = client;
  }
  // Requests are cancelled first, while the objects they report to still exist. The global
  // preference pointer is reset because the store is a member of this fixture and is destroyed
  // with it.
  void TearDown() override {
    engine::http::cancel_all();
    engine::network::force(std::nullopt);
    engine::network::set_backend_is_loopback(false);
    engine::set_preferences(nullptr);
  }

  // Runs the routine to its end through the frame loop; nullopt if it did not end.
  std::optional<bool> run(engine::Routine call) {
    // An empty optional equals neither true nor false, so a routine that never ends fails the
    // callers' EXPECT_EQ whichever result they expect.
    std::optional<bool> out;
    engine::start_routine(service->object(), observe(std::move(call), &out));
    testing::step_until(engine, [&] { return out.has_value(); });
    return out;
  }

  // Index of the first log line equal to `text` at or after `from`; -1 if none.
  int line_index(const std::string& text, int from = 0) const {
    const auto lines = log.lines();
    // Whole lines are compared, not parts of them. A caller that passes the last hit plus one as
    // the start checks the order of lines as well as their presence.
    for (int i = from; i < static_cast<int>(lines.size()); ++i)
      if (lines[static_cast<std::size_t>(i)] == text) return i;
    return -1;
  }

  // No request left the client: each one logs its address first.
  bool nothing_sent() const {
    // This reads everything captured so far, so a test that has already sent requests must clear
    // the log before it asks.
    for (const auto& line : log.lines())
      if (line.find("/classes/") != std::string::npos) return false;
    return true;
  }

  // Members are destroyed in reverse order, so the store outlives the engine and the log capture
  // declared after it.
  engine::PreferenceStore store;
  engine::Engine engine;
  engine::log::Capture log;
  NCMBTest* client = nullptr;
  OnlineBongaro* service = nullptr;
};

// Each operation runs with a chosen registration and network state. It must end with the expected
// result, log only the expected error, leave its callback uncalled and send nothing.
TEST_F(OnlineBongaroTest, PreconditionsAreTestedInOrderAndSendNothing) {
  struct Case {
    const char* what;
    bool registered;
    bool reachable;
    // The int is a call counter which the operation's callbacks increase. It must still be 0 at
    // the end, since a stopped operation has no answer to hand over.
    std::function<engine::Routine(OnlineBongaro&, int*)> op;
    const char* line;        // the line it stops with; nullptr: none
    // Only registering while already registered gives true: there is nothing left to do, and that
    // counts as success, without an error line.
    bool result;
  };
  // The gap after エラー in these texts is a full-width space. An ordinary space would not match what
  // the service logs.
  const char* offline = "エラー　オフライン";
  const char* unregistered = "エラー　ユーザー未登録";
  const char* festival = "エラー　指定祭番号";
  // Wraps the counter in the callback type that takes a number. The inner lambda copies the
  // pointer, so it stays usable after this helper has returned.
  auto count = [](int* calls) { return [calls](int) { ++*calls; }; };
  std::vector<std::string> a, b;
  std::vector<int> x, y, z;
  // Cases that break two conditions at once fix the order of the tests. A rank query checks the
  // festival number, then the network, then the registration, while an upload checks the
  // registration before the network. The list query never asks for a registration.
  const std::vector<Case> cases = {
      {"count offline", true, false, [&](OnlineBongaro& s, int* c) { return s.GetTotal(count(c)); }, offline, false},
      {"profile offline", true, false,
       [](OnlineBongaro& s, int* c) { return s.GetUser("abc", [c](int, std::string, int, int, int) { ++*c; }); },
       offline, false},
      {"register when registered", true, false, [](OnlineBongaro& s, int*) { return s.UserRegister(); }, nullptr,
       true},
      {"register offline", false, false, [](OnlineBongaro& s, int*) { return s.UserRegister(); }, offline, false},
      {"rank of festival 0", false, false,
       [&](OnlineBongaro& s, int* c) { return s.GetDailyFestivalRank(0, count(c)); }, festival, false},
      {"rank of festival -3", true, true,
       [&](OnlineBongaro& s, int* c) { return s.GetDailyFestivalRank(-3, count(c)); }, festival, false},
      {"rank offline before unregistered", false, false,
       [&](OnlineBongaro& s, int* c) { return s.GetDailyFestivalRank(5, count(c)); }, offline, false},
      {"rank unregistered", false, true,
       [&](OnlineBongaro& s, int* c) { return s.GetDailyFestivalRank(5, count(c)); }, unregistered, false},
      {"upload unregistered before offline", false, false, [](OnlineBongaro& s, int*) { return s.SetUser(); },
       unregistered, false},
      {"upload offline", true, false, [](OnlineBongaro& s, int*) { return s.SetUser(); }, offline, false},
      {"list of festival 0", true, true,
       [&](OnlineBongaro& s, int* c) { return s.GetRanking(0, &x, &y, &a, &b, &z, [c] { ++*c; }); }, festival,
       false},
      {"list offline, registration not needed", false, false,
       [&](OnlineBongaro& s, int* c) { return s.GetRanking(5, &x, &y, &a, &b, &z, [c] { ++*c; }); }, offline,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one capture, and each also asserts that lines are absent, so a line left by
    // the case before would fail the next one.
    log.clear();
    // An empty id is what the service takes for an unregistered player.
    Key::SaveID(c.registered ? "player1" : "");
    engine::network::force(c.reachable);
    int calls = 0;
    EXPECT_EQ(run(c.op(*service, &calls)), c.result);
    EXPECT_EQ(calls, 0);
    // Each of the three errors is checked both ways: present if it is the case's own line, absent
    // otherwise. A nullptr line therefore expects none of them.
    for (const char* line : {offline, unregistered, festival})
      EXPECT_EQ(log.contains(line), c.line != nullptr && std::string(c.line) == line) << line;
    EXPECT_TRUE(nothing_sent());
  }

  // A client without a backend address (played offline) is offline too.
  client->settings.apiHost.clear();
  // The network is forced on, so the cleared host is the only thing left that can make the service
  // report offline.
  engine::network::force(true);
  log.clear();
  EXPECT_EQ(run(service->GetTotal(nullptr)), false);
  EXPECT_TRUE(log.contains(offline));
  EXPECT_TRUE(nothing_sent());
}

TEST_F(OnlineBongaroTest, UploadFlushesTheStoreBeforeAnyTest) {
  int saves = 0;
  // This store takes the place of the fixture's, and Key::Init() runs again so that the player
  // state belongs to it before the upload starts.
  engine::PreferenceStore counted(std::make_unique<CountingBackend>(&saves));
  engine::set_preferences(&counted);
  Key::Init();
  EXPECT_EQ(run(service->SetUser()), false);  // unregistered
  // There is exactly one save although the upload was refused, so the flush comes before the
  // registration test. A player's progress is thus written even when nothing can be sent.
  EXPECT_EQ(saves, 1);
}

// The same against a scripted backend.
class OnlineBongaroFakeBackendTest : public OnlineBongaroTest {
 protected:
  // The base class has to run first because it creates the client. The settings are then replaced
  // before any request, so the closed port is never used here.
  void SetUp() override {
    OnlineBongaroTest::SetUp();
    client->settings = {"app-key-1", "client-secret-1", backend.host(), backend.cert_file().string(), {}};
  }
  testing::FakeBackend backend;
};

// One player goes through all operations in turn, and the requests are compared at the end by
// their position. Adding, removing or moving a call shifts the indices into seen.
TEST_F(OnlineBongaroFakeBackendTest, RequestsCarryTheRecordAndTheQueriesOfTheService) {
  const std::string path = "/2013-09-01/classes/bongaro_user";
  Key::SaveName("ゴリラ3");
  Key::SaveSkinID(4);
  Key::SaveToday(123);
  // Slots repeat every seven festivals. (123 - 1) mod 7 = 3, so 850 goes to index 3 and is sent as
  // score4 and day4. Festival 122 goes to index 2, sent as score3 and day3.
  Key::SaveAddHistory(850, 0, 123);
  Key::SaveAddHistory(60, 0, 122);

  // A scripted answer holds for the requests that follow until it is replaced, so each one is set
  // just before the call it is meant for.
  backend.answer(200, R"({"count":7,"results":[]})");
  // Starting at -1 tells a callback that was never called from one that received a count of 0.
  int total = -1;
  EXPECT_EQ(run(service->GetTotal([&](int n) { total = n; })), true);
  EXPECT_EQ(total, 7);

  // The sign-up of the anonymous user, then the record's creation.
  backend.answer_path("/2013-09-01/users", 201,
                      R"({"objectId":"user0001","createDate":"2023-01-01T10:00:00.000Z","sessionToken":"tok0123456789"})");
  backend.answer(201, R"({"objectId":"newId01","createDate":"2023-01-01T10:00:00.000Z"})");
  EXPECT_EQ(run(service->UserRegister()), true);
  // The player's id is that of the created record, not that of the signed-up user. The user's id,
  // user0001, is kept in the preferences with the session.
  EXPECT_EQ(Key::userid(), "newId01");
  EXPECT_FALSE(log.contains("tok0123456789")) << "the session token is never logged";
  EXPECT_EQ(engine::preferences().get_string(online::kSessionUserKey), "user0001");
  EXPECT_EQ(engine::preferences().get_string(online::kSessionTokenKey).find("tok0123456789"), std::string::npos)
      << "nor stored in the clear";
  EXPECT_TRUE(log.contains("ユーザー登録成功"));
  EXPECT_EQ(RankingDialogState::putScore[3], 850) << "the snapshot is taken at registration";

  // The five values all differ, so a callback that received two of them in swapped places would
  // fail.
  backend.answer(200, R"({"skin":6,"name":"ゴリラ9","totalScore":5000,"straightwins":2,"kingCnt":3})");
  std::string name;
  int skin = 0, totalScore = 0, wins = 0, kings = 0;
  EXPECT_EQ(run(service->GetUser("other1", [&](int s, std::string n, int t, int w, int k) {
              skin = s, name = std::move(n), totalScore = t, wins = w, kings = k;
            })),
            true);
  EXPECT_EQ(skin, 6);
  EXPECT_EQ(name, "ゴリラ9");
  EXPECT_EQ(totalScore, 5000);
  EXPECT_EQ(wins, 2);
  EXPECT_EQ(kings, 3);
  EXPECT_TRUE(log.contains("ユーザー情報取得成功"));

  // The count is the rank as it stands. The query asks for scores of 850 or more, which includes
  // the player's own uploaded record, so the best player reads 1 and not 0.
  backend.answer(200, R"({"count":2,"results":[]})");
  int rank = -1;
  EXPECT_EQ(run(service->GetDailyFestivalRank(123, [&](int n) { rank = n; })), true);
  EXPECT_EQ(rank, 2);
  // dayid is the slot key, which starts at 1. The index in the upload's log lines starts at 0, so
  // festival 123 appears there as index 3.
  EXPECT_TRUE(log.contains("スコアに見合った順位を返す dayid=4"));
  EXPECT_TRUE(log.contains("順位取得成功"));

  backend.answer(200, R"({"count":0,"results":[]})");
  // The one entry put in beforehand shows that a successful read clears the list even when the
  // answer has no records.
  std::vector<int> orders{9}, scores, skins;
  std::vector<std::string> objids, names;
  bool listed = false;
  EXPECT_EQ(run(service->GetRanking(123, &orders, &scores, &objids, &names, &skins, [&] { listed = true; })), true);
  EXPECT_TRUE(listed);
  EXPECT_TRUE(orders.empty()) << "the lists are refilled";
  EXPECT_TRUE(log.contains("ランキング情報取得成功"));

  // The upload answers 200; every rank query of its check then reads a count of 1.
  backend.answer(200, R"({"count":1,"updateDate":"2023-01-01T10:00:00.000Z"})");
  // The expected body is taken before the upload, because the check after it raises kingCnt and
  // the streak. A record built afterwards would no longer equal what was sent.
  const std::string upload_body = online::player_record(true).dump();
  // The registration has already logged ユーザー登録成功, the same line the upload logs, so the log is
  // emptied before the order of the upload's lines is checked.
  log.clear();
  EXPECT_EQ(run(service->SetUser()), true);

  const auto seen = backend.seen();
  // The indexing below needs eight entries, so the test stops here if there are fewer. That there
  // are no more is checked once the upload has been compared.
  ASSERT_GE(seen.size(), 8u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].target, path + "?count=1&limit=1&order=name&skip=0&where=%7b%7d");
  EXPECT_EQ(seen[0].header("X-NCMB-Apps-Session-Token"), "") << "no session before the sign-up";
  EXPECT_EQ(seen[1].method, "POST");
  EXPECT_EQ(seen[1].target, "/2013-09-01/users");
  const auto sign_up = nlohmann::json::parse(seen[1].body);
  // Only the length of the anonymous id is fixed, so the test does not depend on its value.
  EXPECT_EQ(sign_up["authData"]["anonymous"]["id"].get<std::string>().size(), 32u);
  for (std::size_t i = 2; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].header("X-NCMB-Apps-Session-Token"), "tok0123456789") << "request " << i;
  }
  EXPECT_EQ(seen[2].method, "POST");
  EXPECT_EQ(seen[2].target, path);
  // The slots are sent as 0 although the player already holds 850 and 60. Scores reach the backend
  // through the upload, not through the registration.
  EXPECT_EQ(seen[2].body,
            R"({"name":"ゴリラ3","first":"","kingCnt":0,"straightwins":0,"skin":4,"totalScore":0,)"
            R"("score1":0,"score2":0,"score3":0,"score4":0,"score5":0,"score6":0,"score7":0,)"
            R"("day1":0,"day2":0,"day3":0,"day4":0,"day5":0,"day6":0,"day7":0})");
  EXPECT_EQ(seen[3].target, path + "/other1?count=1&limit=1&order=&skip=0&where=%7b%7d");
  // This is rank_where(4, 850, 123) in encoded form, with lower-case hex digits and the space
  // before $gte written as a plus sign. It must match byte for byte.
  EXPECT_EQ(seen[4].target,
            path + "?count=1&order=-score4&skip=0&where=%7b%22score4%22%3a%7b+%22%24gte%22%3a850%7d%2c%22day4%22%3a123%7d");
  EXPECT_EQ(seen[5].target, path + "?count=1&limit=500&order=-score4&skip=0&where=%7b%22day4%22%3a123%7d");
  EXPECT_EQ(seen[6].method, "PUT");
  EXPECT_EQ(seen[6].target, path + "/newId01");
  EXPECT_EQ(seen[6].body, upload_body);
  // The check asks only for the ended festival 122 (slot 2); empty slots fail before any request.
  ASSERT_EQ(seen.size(), 8u);
  EXPECT_EQ(seen[7].target,
            path + "?count=1&order=-score3&skip=0&where=%7b%22score3%22%3a%7b+%22%24gte%22%3a60%7d%2c%22day3%22%3a122%7d");

  // The upload's lines, in order: before the write, after it, around the check.
  int at = 0;
  // Each search starts behind the last hit, so the lines must come in this order, though others
  // may stand between them.
  for (const char* line : {"ユーザー情報送信　index3", "score0_0", "score2_60", "score3_850", "score6_0",
                           "ユーザー登録成功", "-----------------------", "連勝記録確認 Key.today=123",
                           "昨日の祭番号 122 index=2", "7日間の順位を求める", "祭番号 0 index=0",
                           "祭番号 122 index=2", "順位取得成功", "祭番号 0 index=4", "王者回数 1"}) {
    const int found = line_index(line, at);
    EXPECT_GE(found, 0) << line;
    // A missing line leaves the position where it was, so the lines after it are still checked
    // from the last one found.
    if (found >= 0) at = found + 1;
  }
  EXPECT_FALSE(log.contains("祭番号 123 index=3")) << "today's slot is skipped before its log line";
  // Festival 122 settled at rank 1: one more championship, a streak of 1 (121 was not played).
  EXPECT_EQ(Key::historyRanks(), (IntArray{-1, -1, 1, 0, -1, -1, -1}));
  EXPECT_EQ(Key::kingCnt(), 1);
  EXPECT_EQ(Key::straightwins(), 1);
}

TEST_F(OnlineBongaroFakeBackendTest, BrokenAnswersAreFailuresThatChangeNothing) {
  struct Case {
    int status;
    const char* body;
  };
  // A failure is logged once per change of cause, and a refused request's cause is the same
  // whatever its status: the two refusals are kept apart by the broken answers between them.
  for (const Case c : {Case{429, R"({"code":"E429001","error":"Too many requests."})"},
                       {200, "<html>busy</html>"}, {200, R"({"results":{}})"}, {200, "[]"},
                       {500, R"({"code":"E500001","error":"Internal server error."})"}}) {
    SCOPED_TRACE(c.body);
    // This one answer serves all five operations below, so each of them meets the same broken
    // reply.
    backend.answer(c.status, c.body);
    // The id is emptied so that the registration really sends a request. With an id it would
    // return true at once.
    Key::SaveID("");
    log.clear();

    // The total, the rank and the list share this counter, which is compared with 0 only after the
    // last of them.
    int calls = 0;
    EXPECT_EQ(run(service->GetTotal([&](int) { ++calls; })), false);
    EXPECT_TRUE(log.contains("エラー　数取得失敗"));

    EXPECT_EQ(run(service->UserRegister()), false);
    EXPECT_EQ(Key::userid(), "");
    EXPECT_TRUE(log.contains("エラー　ユーザー登録失敗"));
    EXPECT_FALSE(log.contains("ユーザー登録成功"));

    Key::SaveID("player1");
    EXPECT_EQ(run(service->GetDailyFestivalRank(5, [&](int) { ++calls; })), false);
    EXPECT_TRUE(log.contains("エラー　順位取得失敗"));

    // A profile is one record read leniently: any JSON object is one, anything else is not.
    const bool is_object = c.status == 200 && c.body[0] == '{';
    // Only the body {"results":{}} with status 200 counts as a profile here. The bodies sent with
    // 429 and 500 are objects too, but their status already makes them failures.
    int profiles = 0;
    EXPECT_EQ(run(service->GetUser("p2", [&](int, std::string, int, int, int) { ++profiles; })), is_object);
    EXPECT_EQ(profiles, is_object ? 1 : 0);
    EXPECT_EQ(log.contains("エラー　ユーザー情報取得失敗"), !is_object);

    // The lists hold two entries beforehand, so clearing them before the answer has proved
    // readable would show up as a loss.
    std::vector<int> orders{0, 0}, scores{900, 800}, skins{1, 2};
    std::vector<std::string> objids{"a", "b"}, names{"ゴリラ1", "ゴリラ2"};
    EXPECT_EQ(run(service->GetRanking(5, &orders, &scores, &objids, &names, &skins, [&] { ++calls; })), false);
    EXPECT_TRUE(log.contains("エラー　ランキング情報取得失敗"));
    EXPECT_EQ(scores, (std::vector<int>{900, 800})) << "the list keeps what it showed";
    EXPECT_EQ(names, (std::vector<std::string>{"ゴリラ1", "ゴリラ2"}));
    EXPECT_EQ(objids.size(), 2u);
    EXPECT_EQ(calls, 0);
  }
}

TEST_F(OnlineBongaroFakeBackendTest, AHeldAnswerFailsAtTheTimeoutAndTheNextAttemptRegisters) {
  // The short limit keeps the three held calls below quick, as each of them has to run into it.
  client->settings.timeoutSeconds = 0.3;
  // Both answers of a registration are prepared before the hold, so that the attempt after the
  // release can succeed without further scripting.
  backend.answer_path("/2013-09-01/users", 201, R"({"objectId":"user0001","sessionToken":"tok0123456789"})");
  backend.answer(201, R"({"objectId":"newId01"})");

  backend.hold();
  EXPECT_EQ(run(service->UserRegister()), false) << "a held sign-up ends, as a failure";
  EXPECT_EQ(Key::userid(), "");
  EXPECT_TRUE(log.contains("エラー　ユーザー登録失敗"));
  // The failed sign-up left no id, so one is set by hand. Without it the upload would stop as
  // unregistered and never reach the held backend.
  Key::SaveID("player1");
  std::vector<int> scores{900};
  std::vector<std::string> names{"ゴリラ1"};
  EXPECT_EQ(run(service->GetRanking(5, nullptr, &scores, nullptr, &names, nullptr, nullptr)), false);
  EXPECT_EQ(scores, std::vector<int>{900}) << "the list keeps what it showed";
  EXPECT_EQ(run(service->SetUser()), false);
  // The id is removed again, or the second registration would count as already done and send
  // nothing.
  Key::SaveID("");
  backend.release();

  EXPECT_EQ(run(service->UserRegister()), true);
  EXPECT_EQ(Key::userid(), "newId01");
}

TEST_F(OnlineBongaroFakeBackendTest, AFailedRankQueryLeavesTheSlotOpenAndYesterdaysStreakAsItIs) {
  // Today 100; yesterday 99 (slot 0) was played; 95 (slot 3) ended unsettled.
  Key::SaveID("player1");
  // By (festival - 1) mod 7, festival 100 is in slot 1, 99 in slot 0 and 95 in slot 3, so none of
  // the three overwrites another.
  Key::SaveToday(100);
  Key::SaveAddHistory(300, 0, 100);
  Key::SaveAddHistory(250, 0, 99);
  Key::SaveAddHistory(200, -1, 95);
  Key::SaveStraightwins(4);
  Key::SaveKingCnt(6);
  // The upload goes through; the rank queries get an answer without a count.
  backend.answer(200, R"({"results":[]})");

  // The result speaks for the upload alone: it is true although the rank queries that follow it
  // fail.
  EXPECT_EQ(run(service->SetUser()), true);
  EXPECT_TRUE(log.contains("エラー　順位取得失敗"));
  const IntArray& ranks = Key::historyRanks();
  EXPECT_EQ(ranks[0], 0) << "yesterday's slot stores nothing on failure";
  EXPECT_EQ(ranks[3], -1) << "a failed slot is asked again next time, never settled as -2";
  EXPECT_EQ(ranks[1], 0) << "today's slot is not asked";
  // Nothing was learnt about yesterday: the streak the player had is kept for the next check.
  EXPECT_EQ(Key::straightwins(), 4);
  EXPECT_EQ(Key::kingCnt(), 6);
}

TEST_F(OnlineBongaroFakeBackendTest, TheFirstFestivalHasNoYesterdayToRepairOrCount) {
  // (1 - 2) mod 7 names no slot: the check settles past slots and leaves yesterday's logic out.
  Key::SaveID("player1");
  // In C++ (1 - 2) % 7 is -1 and not 6, so it cannot serve as an index. With today at 100 the same
  // sum gives 98 % 7 = 0, a real slot.
  Key::SaveToday(1);
  Key::SaveAddHistory(120, 0, 1);
  Key::SaveStraightwins(3);
  backend.answer(200, R"({"count":1})");

  EXPECT_EQ(run(service->SetUser()), true);
  EXPECT_TRUE(log.contains("連勝記録確認 Key.today=1"));
  EXPECT_FALSE(log.contains("昨日の祭番号"));
  EXPECT_FALSE(log.contains("古い履歴データを修正"));
  EXPECT_EQ(Key::historyDays(), (IntArray{1, 0, 0, 0, 0, 0, 0}));
  // Any slot that had been asked would now hold rank 1 from the scripted count. Today's slot stays
  // at 0 and the unplayed ones read -1.
  EXPECT_EQ(Key::historyRanks(), (IntArray{0, -1, -1, -1, -1, -1, -1}));
  EXPECT_EQ(Key::straightwins(), 3);
}

}  // namespace
}  // namespace bongaro
