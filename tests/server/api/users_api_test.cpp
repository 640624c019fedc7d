/*
 * Drives the REST interface in process, from signed request to stored object, without a network.
 * The fixture opens a store, builds an Api on it, and signs each request made through call()
 * before handing it to Api::handle. Tests then compare the answer with what the store holds, read
 * directly. Time is simulated by two fields: now_ dates signatures and sessions, steady_ refills
 * the rate limits. Tests step steady_ forward wherever a limit they do not mean to test would
 * otherwise refuse them.
 */
#include "server/api/api.h"
#include "server/base/random.h"

#include <atomic>
#include <thread>
#include "tests/server/support.h"

namespace server {
namespace {

using nlohmann::json;
using testing::test_now;

// Used both for signing and as the request's host; the two must agree or the signature does not
// match.
constexpr const char* kHost = "127.0.0.1:8443";
constexpr const char* kUsers = "/2013-09-01/users";
constexpr const char* kRecords = "/2013-09-01/classes/bongaro_user";

// The REST interface with sessions, ACLs and rate limits, on both stores.
class UsersApi : public testing::BothStores {
 protected:
  // A skip or fatal failure in the base SetUp returns only from that function, so it is checked
  // here before a store is opened.
  void SetUp() override {
    BothStores::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The lambda reads now_ at each call, so a test that moves now_ moves the store's time too.
    store_ = open_store(default_rank_pairs(), [this] { return now_; });
    writes_.open_classes = {"notes"};
    writes_.open_object_bytes = 1024;
    // A sixth of the hourly quota may be used at once: 36 / 6 = 6 creates and 48 / 6 = 8 sign-ups.
    // Tests below count on these numbers.
    writes_.creates_per_hour = 36;  // six at once
    writes_.sign_ups_per_hour = 48;  // eight at once
    writes_.disk_path = "/watched";
    writes_.disk_reserve_bytes = 1000;
    // Stands in for the real disk, so a test can fill it by setting free_bytes_.
    writes_.free_bytes = [this](const std::filesystem::path&) { return free_bytes_.load(); };
    make_api();
  }

  // Builds a new Api over the same store with the present writes_. A test that changes writes_
  // calls this again for the change to take effect.
  void make_api() {
    RateLimits limits;
    // One request a second in both cases, with bursts of 20 for an address and 10 for a session. A
    // step of 20 seconds therefore fills either bucket, however empty.
    limits.per_address = RateLimit{1, 20};
    limits.per_session = RateLimit{1, 10};
    api_ = std::make_unique<Api>(*store_, ApiSettings{"app-key", "client-secret", std::chrono::minutes(15), 4096, {},
                                                      [this] { return now_; }, RecordSchema::game_default(), limits,
                                                      [this] { return steady_; }, writes_, {}});
  }

  ApiResponse call(const std::string& method, const std::string& target, const std::string& body = "",
                   std::optional<std::string> session = std::nullopt, const std::string& address = "10.0.0.1") {
    const auto h = sign_request(method, kHost, target, "app-key", "client-secret", now_);
    return api_->handle(ApiRequest{method, target, kHost, "app-key", h.timestamp, h.signature, body, address,
                                   std::move(session)});
  }

  struct Player {
    std::string user;
    std::string token;
  };
  // Expects 201, which means a new user: an anonymous id the store already knows is answered with
  // 200 and fails here. Each call needs a fresh id and uses up one sign-up of the default address.
  Player sign_up(const std::string& anonymous_id) {
    const auto r = call("POST", kUsers, json{{"authData", {{"anonymous", {{"id", anonymous_id}}}}}}.dump());
    EXPECT_EQ(r.status, 201) << r.body;
    const auto body = json::parse(r.body);
    return {body.value("objectId", ""), body.value("sessionToken", "")};
  }

  // A complete record that the schema accepts. Only the fourth slot carries the score and a day,
  // the other six are zero, which is why tests look at score4 to see which write won.
  static json record(const std::string& name, int score) {
    json r = {{"name", name}, {"first", "2024-05-01 12:00:00Z"}, {"kingCnt", 0}, {"straightwins", 0},
              {"skin", 1},    {"totalScore", score}};
    for (int k = 1; k <= 7; ++k) {
      r["score" + std::to_string(k)] = k == 4 ? score : 0;
      r["day" + std::to_string(k)] = k == 4 ? 123 : 0;
    }
    return r;
  }

  std::string create(const json& members, std::optional<std::string> session) {
    const auto r = call("POST", kRecords, members.dump(), std::move(session));
    EXPECT_EQ(r.status, 201) << r.body;
    return json::parse(r.body).value("objectId", "");
  }

  // Reads straight from the store, past the sessions, ACLs and rate limits, so a look at the data
  // costs no tokens. The object must exist, as the result is dereferenced unchecked.
  json stored(const std::string& id) { return stored_in("bongaro_user", id); }
  json stored_in(const std::string& cls, const std::string& id) { return json::parse(*store_->get_json(cls, id)); }

  // Compares the status and the error code in the body; the text in what tells apart the cases of
  // a loop when one fails.
  static void expect_error(const ApiResponse& r, int status, const std::string& code, const std::string& what) {
    EXPECT_EQ(r.status, status) << what << ": " << r.body;
    const auto body = json::parse(r.body, nullptr, false);
    EXPECT_EQ(body.value("code", ""), code) << what << ": " << r.body;
  }

  // The Api works on *store_, so the store is declared first and destroyed last.
  std::unique_ptr<DataStore> store_;
  std::unique_ptr<Api> api_;
  // The wall clock, for signatures and session age. It does not refill rate limits; steady_ does
  // that, and the two are moved separately.
  Clock::time_point now_ = test_now();
  RateLimiter::Clock::time_point steady_{};
  WriteLimits writes_;
  std::atomic<std::uint64_t> free_bytes_{1 << 30};
};
BONGARO_ON_BOTH_STORES(UsersApi);

TEST_P(UsersApi, SignsUpAnonymouslyAndSignsInAgainWithTheSameId) {
  const auto a = sign_up("3f9c2a1e-anonymous-a");
  EXPECT_EQ(a.user.size(), 16u);
  EXPECT_GE(a.token.size(), 32u);  // at least 128 random bits in hex

  // The same anonymous id: the same user, a fresh session; both sessions work.
  const auto again = call("POST", kUsers, R"({"authData":{"anonymous":{"id":"3f9c2a1e-anonymous-a"}}})");
  // 200 instead of 201 tells the client that the user already existed.
  ASSERT_EQ(again.status, 200) << again.body;
  const auto body = json::parse(again.body);
  EXPECT_EQ(body["objectId"], a.user);
  EXPECT_NE(body["sessionToken"], a.token);
  EXPECT_NE(sign_up("another-id").user, a.user);

  // Neither the token nor the anonymous id is kept as such.
  for (const auto& cls : {kSessionClass, kAnonymousClass, kUserClass}) {
    Query q;
    q.class_name = cls;
    q.limit = 1000;
    for (const auto& o : store_->storage().find(q)) {
      // The object id is searched together with the members, so a token used as a key would be
      // found as well as one kept in a field.
      EXPECT_EQ((o.object_id + o.members).find(a.token), std::string::npos) << cls;
      EXPECT_EQ((o.object_id + o.members).find("3f9c2a1e-anonymous-a"), std::string::npos) << cls;
    }
  }

  const std::pair<const char*, const char*> refused[] = {
      {"{}", "no authData"},
      {R"({"userName":"a","password":"b"})", "password sign-up"},
      {R"({"authData":{"anonymous":{"id":""}}})", "empty id"},
      {R"({"authData":{"anonymous":{"id":7}}})", "id not text"},
      {R"({"authData":{"anonymous":{"id":"with space"}}})", "id with a space"},
      {"not json", "broken JSON"},
  };
  // All of these are the client's mistakes and get the same answer, whether the JSON is broken or
  // merely lacks a usable anonymous id.
  for (const auto& [text, what] : refused) expect_error(call("POST", kUsers, text), 400, "E400001", what);
  expect_error(call("GET", kUsers), 405, "E405001", "GET of users");
}

TEST_P(UsersApi, AnotherPlayerCannotOverwriteARecordItDoesNotOwn) {
  const auto a = sign_up("player-a");
  const auto b = sign_up("player-b");
  const auto id = create(record("A", 500), a.token);
  EXPECT_EQ(stored(id)["acl"], owner_acl(a.user));
  // The whole object is kept for comparison, so a refused write that changed even one member would
  // show.
  const auto before = stored(id);

  const json forged = record("HACKED", 999999);
  expect_error(call("PUT", std::string(kRecords) + "/" + id, forged.dump(), b.token), 403, "E403001", "B's session");
  expect_error(call("PUT", std::string(kRecords) + "/" + id, forged.dump()), 403, "E403001", "no session");
  // Opening the ACL is itself a write and needs the write right; otherwise B could open the record
  // first and overwrite it next.
  expect_error(call("PUT", std::string(kRecords) + "/" + id, json{{"acl", {{"*", {{"write", true}}}}}}.dump(), b.token),
               403, "E403001", "B opening the ACL");
  // An unknown token gives 401 and is not treated as a request without a session, which gets 403
  // above.
  expect_error(call("PUT", std::string(kRecords) + "/" + id, forged.dump(), "not-a-real-session-token"), 401, "E401001",
               "a made-up token");
  EXPECT_EQ(stored(id), before);

  // The owner writes on.
  const auto r = call("PUT", std::string(kRecords) + "/" + id, record("A", 600).dump(), a.token);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(stored(id)["score4"], 600);
  // The owner's PUT names no acl, and the stored one stays as it was.
  EXPECT_EQ(stored(id)["acl"], owner_acl(a.user));
}

TEST_P(UsersApi, RecordsMadeWithoutASessionStayPublic) {
  // As before sessions existed: an empty ACL, anyone may write, nobody may take it over.
  const auto id = create(record("old", 10), std::nullopt);
  EXPECT_EQ(stored(id)["acl"], json::object());
  const auto b = sign_up("player-b");
  EXPECT_EQ(call("PUT", std::string(kRecords) + "/" + id, record("old", 20).dump()).status, 200);
  EXPECT_EQ(call("PUT", std::string(kRecords) + "/" + id, record("old", 30).dump(), b.token).status, 200);
  // B may write the record's other members, but giving it an owner would shut out everybody else,
  // so a change of the ACL is refused even here.
  expect_error(call("PUT", std::string(kRecords) + "/" + id, json{{"acl", owner_acl(b.user)}}.dump(), b.token), 403,
               "E403001", "claiming a public record");
  // The last accepted write was 30; the refused claim left no trace.
  EXPECT_EQ(stored(id)["score4"], 30);
  EXPECT_EQ(stored(id)["acl"], json::object());
}

TEST_P(UsersApi, RefusesRecordsThatBreakTheSchemaAndStoresNothing) {
  const auto a = sign_up("player-a");
  const auto id = create(record("A", 5), a.token);
  const auto before = stored(id);
  // Several values sit just past a limit: 2147483648 is one more than a signed 32-bit integer
  // holds, and 17 characters are one more than a name may have. The others have a wrong type, a
  // control or text-direction character, or a member the schema does not accept.
  const std::pair<json, const char*> bad[] = {
      {{{"score4", -1}}, "score4"},
      {{{"score4", 2147483648LL}}, "score4"},
      {{{"day2", 1.5}}, "day2"},
      {{{"day2", "123"}}, "day2"},
      {{{"skin", true}}, "skin"},
      {{{"name", std::string(17, 'x')}}, "name"},
      {{{"name", 5}}, "name"},
      {{{"name", "\u202Eevil\u202C"}}, "name"},  // shows as "live"
      {{{"name", "a\u2066b"}}, "name"},
      {{{"name", "a\u200Fb"}}, "name"},
      {{{"name", "tab\tbed"}}, "name"},
      {{{"name", "a\u0085b"}}, "name"},  // a C1 control
      {{{"first", "2024\u007F"}}, "first"},
      {{{"mask", 0}}, "mask"},
      {{{"extra", "junk"}}, "extra"},
  };
  for (const auto& [body, member] : bad) {
    // Updates and creates must apply the same checks, so each body is sent both ways.
    for (const char* method : {"PUT", "POST"}) {
      const std::string target = std::string(method) == "PUT" ? std::string(kRecords) + "/" + id : kRecords;
      steady_ += std::chrono::seconds(20);  // not the rate limit's test
      const auto r = call(method, target, body.dump(), a.token);
      expect_error(r, 400, "E400001", body.dump());
      // The message has to name the offending member, which also shows that the refusal came from
      // the intended check.
      EXPECT_NE(json::parse(r.body).value("error", "").find(member), std::string::npos) << r.body;
    }
  }
  EXPECT_EQ(stored(id), before);
  // Still the one record made at the start: none of the refused POSTs created another.
  EXPECT_EQ(store_->class_counts().at("bongaro_user"), 1);
  steady_ += std::chrono::seconds(20);
  // Sixteen characters of the game's own script are a name.
  EXPECT_EQ(call("PUT", std::string(kRecords) + "/" + id, json{{"name", "ゴリラゴリラゴリラゴリラゴリラゴ"}}.dump(), a.token).status,
            200);
}

TEST_P(UsersApi, AFloodFromOneAddressIsAnsweredWith429WhileOthersAreServed) {
  const std::string query = std::string(kRecords) + "?" + testing::client_query(1, "name", 0, "{}");
  int served = 0;
  ApiResponse last;
  // steady_ stands still during the loop, so nothing is refilled and exactly the burst of 20 gets
  // through.
  for (int i = 0; i < 30; ++i) {
    last = call("GET", query, "", std::nullopt, "10.0.0.66");
    if (last.status == 200) ++served;
  }
  EXPECT_EQ(served, 20);  // the burst
  expect_error(last, 429, "E429001", "flood");
  ASSERT_EQ(last.headers.size(), 1u);
  EXPECT_EQ(last.headers[0].first, "Retry-After");
  // At one token a second, an empty bucket has its next token after one second.
  EXPECT_EQ(last.headers[0].second, "1");
  EXPECT_EQ(call("GET", query, "", std::nullopt, "10.0.0.2").status, 200);

  steady_ += std::chrono::seconds(3);  // three tokens back
  for (int i = 0; i < 3; ++i) EXPECT_EQ(call("GET", query, "", std::nullopt, "10.0.0.66").status, 200) << i;
  EXPECT_EQ(call("GET", query, "", std::nullopt, "10.0.0.66").status, 429);

  // One session over many addresses is held to its own bucket.
  const auto a = sign_up("player-a");
  int session_served = 0;
  // Each request comes from a new address with a full bucket of its own, so only the session's
  // burst of 10 can stop the last five.
  for (int i = 0; i < 15; ++i) {
    session_served += call("GET", query, "", a.token, "10.1.0." + std::to_string(i)).status == 200;
  }
  EXPECT_EQ(session_served, 10);
}

TEST_P(UsersApi, AnAclRightThatIsNotABooleanIsRefusedAndGrantsNothing) {
  const auto a = sign_up("player-a");
  const auto id = create(record("A", 5), a.token);
  const std::pair<const char*, const char*> bad[] = {
      {R"({"*":{"write":"yes"}})", "acl.*.write"},
      {R"({"*":{"read":1}})", "acl.*.read"},
      {R"({"*":true})", "acl.*"},
  };
  for (const auto& [acl, member] : bad) {
    const std::string body = R"({"acl":)" + std::string(acl) + "}";
    for (const char* method : {"PUT", "POST"}) {
      steady_ += std::chrono::seconds(20);
      const std::string target = std::string(method) == "PUT" ? std::string(kRecords) + "/" + id : kRecords;
      const auto r = call(method, target, body, a.token);
      expect_error(r, 400, "E400001", body);
      // The message gives the path to the bad right, such as acl.*.write, and not just acl.
      EXPECT_NE(json::parse(r.body).value("error", "").find(member), std::string::npos) << r.body;
    }
  }
  EXPECT_EQ(stored(id)["acl"], owner_acl(a.user));
  // One stored before rights were checked: writes to it are refused, not failed.
  const auto old = store_->create("bongaro_user", json{{"name", "old"}, {"acl", {{"*", {{"write", "yes"}}}}}});
  expect_error(call("PUT", std::string(kRecords) + "/" + old.object_id, record("old", 7).dump(), a.token), 403,
               "E403001", "a stored right that is text");
}

TEST_P(UsersApi, WritesKeepToListedClassesSizesAndHourlyQuotas) {
  const auto a = sign_up("player-a");
  // A class the schema does not list takes no writes unless the operator opened it; an open
  // class takes any member, up to its object size.
  expect_error(call("POST", "/2013-09-01/classes/Anything0", R"({"blob":"x"})", a.token), 403, "E403001", "unlisted");
  EXPECT_EQ(call("GET", "/2013-09-01/classes/Anything0").status, 200) << "reads answer, empty";
  const auto note = call("POST", "/2013-09-01/classes/notes", R"({"text":"hello"})", a.token);
  ASSERT_EQ(note.status, 201) << note.body;
  const std::string note_id = json::parse(note.body).value("objectId", "");
  expect_error(call("POST", "/2013-09-01/classes/notes", json{{"text", std::string(1100, 'x')}}.dump(), a.token), 413,
               "E413001", "open class object too large");
  // A PUT that would grow a stored object past the limit is refused as well, member by member.
  const std::string half(600, 'y');
  EXPECT_EQ(call("PUT", "/2013-09-01/classes/notes/" + note_id, json{{"a", half}}.dump(), a.token).status, 200);
  expect_error(call("PUT", "/2013-09-01/classes/notes/" + note_id, json{{"b", half}}.dump(), a.token), 413, "E413001",
               "grown past the limit");
  EXPECT_FALSE(stored_in("notes", note_id).contains("b"));

  // Creates: what an address may make at once (six, one used above), then 429; another
  // address is apart; the quota comes back over the hour.
  steady_ += std::chrono::seconds(20);  // not the request rate's test
  for (int i = 0; i < 5; ++i) create(record("A", i), a.token);
  expect_error(call("POST", kRecords, record("A", 9).dump(), a.token), 429, "E429001", "create quota");
  EXPECT_EQ(call("POST", kRecords, record("B", 1).dump(), a.token, "10.0.0.9").status, 201);

  // Sign-ups (and sign-ins) alike: eight at once, one used above; a broken body costs none.
  steady_ += std::chrono::seconds(20);
  expect_error(call("POST", kUsers, "{}"), 400, "E400001", "no authData");
  for (int i = 0; i < 7; ++i) sign_up("quota-" + std::to_string(i));
  expect_error(call("POST", kUsers, json{{"authData", {{"anonymous", {{"id", "one-too-many"}}}}}}.dump()), 429,
               "E429001", "sign-up quota");

  // Ten minutes are a sixth of an hour and restore the full burst of both quotas, six creates and
  // eight sign-ups.
  steady_ += std::chrono::minutes(10);
  EXPECT_EQ(call("POST", kRecords, record("A", 9).dump(), a.token).status, 201);
  sign_up("back-after-ten-minutes");
}

TEST_P(UsersApi, WritesStopWith503BeforeTheDiskIsFullWhileReadsGoOn) {
  const auto a = sign_up("player-a");
  const auto id = create(record("A", 5), a.token);
  free_bytes_ = 999;  // under the reserve of 1000
  steady_ += std::chrono::seconds(2);
  // A real sleep, slightly longer than the second between two readings; until then the earlier,
  // ample value may still be in use.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // the free room is read once a second
  for (const auto& [method, target] : std::vector<std::pair<std::string, std::string>>{
           {"POST", kRecords}, {"PUT", std::string(kRecords) + "/" + id}}) {
    const auto r = call(method, target, record("A", 6).dump(), a.token);
    expect_error(r, 503, "E503001", method);
    ASSERT_EQ(r.headers.size(), 1u);
    EXPECT_EQ(r.headers[0].first, "Retry-After");
  }
  // Signing up stores a user and a session, so it stops along with the record writes.
  expect_error(call("POST", kUsers, json{{"authData", {{"anonymous", {{"id", "new"}}}}}}.dump()), 503, "E503001",
               "sign-up");
  EXPECT_EQ(call("GET", std::string(kRecords) + "/" + id).status, 200);
  // The refused PUT carried a score of 6, so 5 shows that nothing was written.
  EXPECT_EQ(stored(id)["score4"], 5);
  free_bytes_ = 1 << 30;
  // Writes resume by themselves once the next reading finds room; the Api is not rebuilt.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_EQ(call("PUT", std::string(kRecords) + "/" + id, record("A", 6).dump(), a.token).status, 200);
}

TEST_P(UsersApi, AUserKeepsAFewSessionsAndIdleOnesExpireAndAreDeleted) {
  const std::string query = std::string(kRecords) + "?" + testing::client_query(1, "name", 0, "{}");
  // Counts the stored sessions of all users, not those of one player.
  auto sessions = [&] {
    Query q;
    q.class_name = kSessionClass;
    q.count = true;
    return store_->storage().count(q);
  };
  // Zero turns the quota off: the 31 sign-ups and sign-ins below come from one address and would
  // exceed the burst of eight.
  writes_.sign_ups_per_hour = 0;  // not the quota's test
  make_api();
  // Seven sign-ins of one anonymous id: the five newest sessions work, the two oldest are gone.
  std::vector<std::string> tokens;
  for (int i = 0; i < 7; ++i) {
    const auto r = call("POST", kUsers, R"({"authData":{"anonymous":{"id":"returning"}}})");
    // The first sign-in creates the user and the later ones find it, so both 201 and 200 are fine.
    ASSERT_LT(r.status, 300) << r.body;
    tokens.push_back(json::parse(r.body).value("sessionToken", ""));
  }
  EXPECT_EQ(sessions(), 5);
  steady_ += std::chrono::seconds(20);
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    // The sixth and seventh sign-ins each pushed out the oldest session, so tokens 0 and 1 no
    // longer work.
    EXPECT_EQ(call("GET", query, "", tokens[i]).status, i < 2 ? 401 : 200) << i;
  }

  // A session in use lives on; one unused for over a year expires when next seen, and the
  // sign-ups' sweep deletes those nobody presents again.
  steady_ += std::chrono::seconds(20);
  for (int i = 0; i < 20; ++i) sign_up("idle-" + std::to_string(i));
  // Five sessions of the returning user and one for each of the 20 new users.
  EXPECT_EQ(sessions(), 25);
  now_ += std::chrono::hours(24 * 300);
  steady_ += std::chrono::hours(1);
  // This use renews the session. Without it, tokens[6] would be 400 days idle at the next step and
  // refused like tokens[5].
  EXPECT_EQ(call("GET", query, "", tokens[6]).status, 200);
  now_ += std::chrono::hours(24 * 100);
  steady_ += std::chrono::hours(1);
  EXPECT_EQ(call("GET", query, "", tokens[6]).status, 200) << "used 100 days ago";
  expect_error(call("GET", query, "", tokens[5]), 401, "E401001", "unused for 400 days");
  // The expired session was deleted when it was presented, so 25 became 24.
  EXPECT_EQ(sessions(), 24);
  // Sweeping is part of signing up, so these calls both delete old sessions and add four new ones.
  for (int i = 0; i < 4; ++i) sign_up("sweeper-" + std::to_string(i));
  // The 3 are the returning user's tokens 2 to 4, as token 5 is already gone and token 6 is in
  // use; the 20 are the idle users. Five sessions remain: token 6 and the four new ones.
  EXPECT_EQ(sessions(), 24 - 3 - 20 + 4) << "the other idle ones swept, the one in use and the new ones kept";
}

TEST_P(UsersApi, OnlyKnownSessionsOfSignedRequestsTakeABucket) {
  const std::string query = std::string(kRecords) + "?" + testing::client_query(1, "name", 0, "{}");
  // The table's size before any request, so that the bounds below measure only what the requests
  // add.
  const std::size_t idle = api_->rate_limiter_bytes();
  // Unsigned requests, signed ones with made-up tokens of the right form, and tokens of any
  // other form, each fresh and from one of 20 addresses: the table holds the 20 addresses.
  for (int i = 0; i < 300; ++i) {
    const std::string address = "10.2.0." + std::to_string(i % 20);
    steady_ += std::chrono::seconds(1);  // not the address limit's test
    // Differs in each round and is 15000 characters long, so keeping even one of these as a key
    // would break the bound below.
    const std::string big = std::string(15000, 'a') + std::to_string(i);
    const auto unsigned_request = api_->handle(ApiRequest{"GET", query, kHost, "app-key", std::nullopt, std::nullopt,
                                                          "", address, big});
    EXPECT_EQ(unsigned_request.status, 401) << unsigned_request.body;
    std::string made_up = random_hex_key(32);
    expect_error(call("GET", query, "", made_up, address), 401, "E401001", "a made-up token");
    // The first 16 characters are replaced by as many others, so the length stays right and only
    // the upper case is wrong.
    expect_error(call("GET", query, "", "0123456789ABCDEF" + made_up.substr(16), address), 401, "E401001", "upper case");
    expect_error(call("GET", query, "", made_up + "0", address), 401, "E401001", "too long");
  }
  EXPECT_LE(api_->rate_limiter_bytes(), idle + 20 * (RateLimiter::kEntryOverhead + 16));

  // A real session takes its own bucket, keyed by the session however many addresses use it.
  const auto a = sign_up("player-a");
  // Taken after the sign-up, so what that call added to the table is not counted again.
  const std::size_t before = api_->rate_limiter_bytes();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(call("GET", query, "", a.token, "10.3.0." + std::to_string(i)).status, 200);
  // Allows five address entries and a single session entry with up to 64 bytes for its key. A
  // bucket for each pair of session and address would add five session entries instead of one.
  EXPECT_LE(api_->rate_limiter_bytes(), before + 5 * (RateLimiter::kEntryOverhead + 16) + RateLimiter::kEntryOverhead + 64);
}

}  // namespace
}  // namespace server
