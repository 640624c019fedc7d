/*
 * Sends requests straight to Api::handle, with no network between, and checks status, body and
 * headers. ApiTest signs each request with a clock the tests move by hand and runs over both kinds
 * of store; the plain tests build their own SQLite storage with a page cap or a time budget to
 * bring about failures. Authentication cases start from one good request and spoil one thing in a
 * copy, while bad-request cases are signed correctly so that they get past that check. Errors are
 * held to one JSON form throughout.
 */
#include "server/api/api.h"
#include "server/api/signature.h"
#include "tests/server/support.h"

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace server {
namespace {

using nlohmann::json;
using testing::client_query;
using testing::TempDir;
using testing::test_now;

// The host with its port, as the requests carry it. The signature may be made over this or over
// the host alone.
constexpr const char* kHost = "127.0.0.1:8443";

// Runs each TEST_P once for each store that BothStores provides. call() signs and sends in one
// step, while signed_request() hands out the request so that a test can alter it first.
class ApiTest : public testing::BothStores {
 protected:
  void SetUp() override {
    BothStores::SetUp();
    // A skip or fatal failure in the base only returns from the base's SetUp, so it has to be
    // checked here before a store is opened that may not be available.
    if (IsSkipped() || HasFatalFailure()) return;
    // The store and the Api read the same now_, so one change moves the dates written to records
    // and the time signatures are judged by.
    store_ = open_store(default_rank_pairs(), [this] { return now_; });
    // Two of these values shape the cases below: a timestamp may be 15 minutes off, and a body may
    // have 4096 bytes. The limiter has a clock of its own, steady_now_, which stands still unless
    // a test moves it.
    api_ = std::make_unique<Api>(*store_, ApiSettings{"app-key", "client-secret", std::chrono::minutes(15), 4096,
                                                      dir_.path() / "version_and.txt", [this] { return now_; },
                                                      RecordSchema::game_default(), RateLimits{}, [this] { return steady_now_; }, {}, {}});
  }

  // signed_host goes into the signature only; the request itself names kHost. A test can therefore
  // sign for one host and send to another.
  ApiRequest signed_request(const std::string& method, const std::string& target, std::string body = "",
                            const std::string& signed_host = kHost) const {
    const auto h = sign_request(method, signed_host, target, "app-key", "client-secret", now_);
    return ApiRequest{method, target, kHost, "app-key", h.timestamp, h.signature, std::move(body), "127.0.0.1", std::nullopt};
  }

  ApiResponse call(const std::string& method, const std::string& target, std::string body = "") const {
    return api_->handle(signed_request(method, target, std::move(body)));
  }

  // Returns the new record's id. A failed create is reported with the server's answer.
  std::string create(const json& members) const {
    const auto r = call("POST", "/2013-09-01/classes/bongaro_user", members.dump());
    EXPECT_EQ(r.status, 201) << r.body;
    return json::parse(r.body)["objectId"].get<std::string>();
  }

  // An error is an object with exactly two members, "code" and a text "error". Parsing runs with
  // exceptions off, so a body that is not JSON fails the is_object check instead of throwing, and
  // the ASSERT ends only this helper, not the test that called it.
  static void expect_error(const ApiResponse& r, int status, const std::string& code, const std::string& what) {
    EXPECT_EQ(r.status, status) << what << ": " << r.body;
    const auto body = json::parse(r.body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << what << ": " << r.body;
    EXPECT_EQ(body.value("code", ""), code) << what;
    EXPECT_TRUE(body.contains("error") && body["error"].is_string()) << what;
    EXPECT_EQ(body.size(), 2u) << what;
  }

  // Declared before api_ and so destroyed after it, as the Api holds a reference to the store.
  std::unique_ptr<DataStore> store_;
  std::unique_ptr<Api> api_;
  Clock::time_point now_ = test_now();
  RateLimiter::Clock::time_point steady_now_{};
};
BONGARO_ON_BOTH_STORES(ApiTest);

// Follows one player through registration, upload, rank, list and profile. Each step uses the
// record the earlier ones left, so their order cannot be changed freely.
TEST_P(ApiTest, AnswersEveryRequestOfTheGame) {
  // Registration: count of all records, then a create.
  auto r = call("GET", "/2013-09-01/classes/bongaro_user?" + client_query(1, "name", 0, "{}"));
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(json::parse(r.body), json({{"results", json::array()}, {"count", 0}}));

  r = call("POST", "/2013-09-01/classes/bongaro_user",
           R"({"name":"ゴリラ0","first":"2024-05-01 12:00:00Z","kingCnt":0,"straightwins":0,"skin":0,"totalScore":0})");
  ASSERT_EQ(r.status, 201) << r.body;
  const auto created = json::parse(r.body);
  // Only objectId and createDate come back; the members sent are not echoed.
  EXPECT_EQ(created.size(), 2u);
  const std::string id = created["objectId"];
  EXPECT_EQ(created["createDate"], "2024-05-01T12:00:00.000Z");
  EXPECT_EQ(r.headers.at(0), (std::pair<std::string, std::string>{"Location", "/2013-09-01/classes/bongaro_user/" + id}));

  // Upload: a PUT of the whole record.
  json record = {{"name", "ゴリラ0"}, {"first", "2024-05-01 12:00:00Z"}, {"kingCnt", 0}, {"straightwins", 0},
                 {"skin", 3}, {"totalScore", 900}};
  // Fills the seven pairs of score and day with zeros except the fourth, so the queries on score4
  // and day4 have one real value to find.
  for (int k = 1; k <= 7; ++k) {
    record["score" + std::to_string(k)] = k == 4 ? 850 : 0;
    record["day" + std::to_string(k)] = k == 4 ? 123 : 0;
  }
  // Two minutes pass between create and update, so updateDate reads 12:02 and cannot be mistaken
  // for createDate.
  now_ += std::chrono::seconds(120);
  r = call("PUT", "/2013-09-01/classes/bongaro_user/" + id, record.dump());
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(json::parse(r.body), json({{"updateDate", "2024-05-01T12:02:00.000Z"}}));
  // "other" beats the player on the same day. "older" has the highest score of all but on day 116,
  // so it shows up at the top if the day filter is ever ignored.
  create({{"name", "other"}, {"score4", 900}, {"day4", 123}});
  create({{"name", "older"}, {"score4", 990}, {"day4", 116}});

  // Rank: limit 0 sends no limit, so the default of 100 applies.
  r = call("GET", "/2013-09-01/classes/bongaro_user?" +
                      client_query(0, "-score4", 0, "{\"score4\":{ \"$gte\":850},\"day4\":123}"));
  ASSERT_EQ(r.status, 200) << r.body;
  auto answer = json::parse(r.body);
  // 850 itself meets "$gte" and 900 does too, while 990 is dropped for its day. The minus in
  // "-score4" puts 900 first.
  EXPECT_EQ(answer["count"], 2);
  ASSERT_EQ(answer["results"].size(), 2u);
  EXPECT_EQ(answer["results"][0]["name"], "other");

  // Ranking list.
  r = call("GET", "/2013-09-01/classes/bongaro_user?" + client_query(500, "-score4", 0, "{\"day4\":123}"));
  answer = json::parse(r.body);
  ASSERT_EQ(answer["results"].size(), 2u);
  EXPECT_EQ(answer["results"][1]["objectId"], id);
  EXPECT_EQ(answer["results"][1]["score4"], 850);

  // Profile: an object read by id still carries the query parameters.
  r = call("GET", "/2013-09-01/classes/bongaro_user/" + id + "?" + client_query(1, "", 0, "{}"));
  ASSERT_EQ(r.status, 200) << r.body;
  const auto profile = json::parse(r.body);
  EXPECT_EQ(profile["objectId"], id);
  EXPECT_EQ(profile["createDate"], "2024-05-01T12:00:00.000Z");
  EXPECT_EQ(profile["updateDate"], "2024-05-01T12:02:00.000Z");
  // The record was sent without an acl; a read still shows one, empty.
  EXPECT_EQ(profile["acl"], json::object());
  EXPECT_EQ(profile["skin"], 3);
  EXPECT_EQ(profile["totalScore"], 900);

  // The id has an acceptable form but belongs to no record, for a read and for an update alike.
  expect_error(call("GET", "/2013-09-01/classes/bongaro_user/AAAAAAAAAAAAAAAA"), 404, "E404001", "missing object");
  expect_error(call("PUT", "/2013-09-01/classes/bongaro_user/AAAAAAAAAAAAAAAA", "{}"), 404, "E404001",
               "update of a missing object");
}

// The cases show the order of the checks. An altered application key or timestamp also breaks the
// signature, yet the answers are 404 and 401, so the key is judged first, the timestamp next and
// the signature last.
TEST_P(ApiTest, RefusesEveryAuthenticationFailure) {
  const std::string target = "/2013-09-01/classes/bongaro_user?" + client_query(1, "name", 0, "{}");
  const auto good = signed_request("GET", target);
  // The unspoiled request has to pass; otherwise each refusal below could have some other cause
  // than the one named.
  ASSERT_EQ(api_->handle(good).status, 200);

  struct Case {
    const char* what;
    std::function<void(ApiRequest&)> spoil;
    int status;
    const char* code;
  };
  // Signs again for the shifted time, so the signature fits the timestamp and only the time window
  // can refuse it.
  const auto stamp_at = [&](std::chrono::seconds offset) {
    return [this, offset, target](ApiRequest& r) {
      const auto h = sign_request("GET", kHost, target, "app-key", "client-secret", now_ + offset);
      r.timestamp = h.timestamp;
      r.signature = h.signature;
    };
  };
  // Replaces the signature alone. Key, timestamp, host and target stay as in the good request, so
  // the refusal comes from the one input that differs.
  const auto resign = [&](const std::string& method, const std::string& host, const std::string& signed_target,
                          const std::string& key) {
    return [=, this](ApiRequest& r) {
      r.signature = sign_request(method, host, signed_target, "app-key", key, now_).signature;
    };
  };
  const Case cases[] = {
      {"no application key", [](ApiRequest& r) { r.app_key.reset(); }, 404, "E404005"},
      {"other application key", [](ApiRequest& r) { r.app_key = "app-kez"; }, 404, "E404005"},
      {"no timestamp", [](ApiRequest& r) { r.timestamp.reset(); }, 401, "E401001"},
      {"malformed timestamp", [](ApiRequest& r) { r.timestamp = "yesterday"; }, 401, "E401001"},
      {"timestamp 16 minutes old", stamp_at(std::chrono::minutes(-16)), 401, "E401001"},
      {"timestamp 16 minutes ahead", stamp_at(std::chrono::minutes(16)), 401, "E401001"},
      // Far years overflowed a nanosecond count and passed as within the window.
      {"timestamp in year 0000", [](ApiRequest& r) { r.timestamp = "0000-05-01T12%3A00%3A00.000Z"; }, 401, "E401001"},
      {"timestamp in year 1442", [](ApiRequest& r) { r.timestamp = "1442-05-01T12%3A00%3A00.000Z"; }, 401, "E401001"},
      {"timestamp in year 2611", [](ApiRequest& r) { r.timestamp = "2611-05-01T12%3A00%3A00.000Z"; }, 401, "E401001"},
      {"no signature", [](ApiRequest& r) { r.signature.reset(); }, 403, "E403002"},
      {"empty signature", [](ApiRequest& r) { r.signature = ""; }, 403, "E403002"},
      {"altered signature", [](ApiRequest& r) { r.signature->at(5) ^= 1; }, 403, "E403002"},
      {"signed with another client key", resign("GET", kHost, target, "client-secreT"), 403, "E403002"},
      {"signed for another method", resign("POST", kHost, target, "client-secret"), 403, "E403002"},
      {"signed for another host", resign("GET", "example.com", target, "client-secret"), 403, "E403002"},
      {"signed for another path", resign("GET", kHost, "/2013-09-01/classes/other?" + target.substr(target.find('?') + 1),
                                         "client-secret"),
       403, "E403002"},
      {"signed for another query", resign("GET", kHost, target + "&x=1", "client-secret"), 403, "E403002"},
      {"query changed after signing", [](ApiRequest& r) { r.target += "&limit=5"; }, 403, "E403002"},
      {"timestamp changed after signing",
       [this](ApiRequest& r) { r.timestamp = client_timestamp(now_ + std::chrono::seconds(1)); }, 403, "E403002"},
  };
  for (const auto& c : cases) {
    // A fresh copy each time, so no case carries over what the one before it spoiled.
    ApiRequest r = good;
    c.spoil(r);
    expect_error(api_->handle(r), c.status, c.code, c.what);
  }

  // Accepted: 14 minutes of clock difference, the host signed without its port, and colons
  // sent plainly in the timestamp.
  ApiRequest r = good;
  stamp_at(std::chrono::minutes(-14))(r);
  EXPECT_EQ(api_->handle(r).status, 200);
  // Signed for the host alone while the request still names the host with its port.
  EXPECT_EQ(api_->handle(signed_request("GET", target, "", "127.0.0.1")).status, 200);
  r = good;
  // The signature is computed over the timestamp exactly as it is sent, so one with plain colons
  // needs its own signature. compute_signature is called directly for this, with the path and the
  // split query given separately.
  r.timestamp = format_timestamp(now_);
  r.signature = compute_signature("GET", kHost, "/2013-09-01/classes/bongaro_user", *r.timestamp, "app-key",
                                  split_raw_query(target.substr(target.find('?') + 1)), "client-secret");
  EXPECT_EQ(api_->handle(r).status, 200);
}

// call() signs each of these correctly, so the answers come from the checks behind authentication:
// body, query, path and method.
TEST_P(ApiTest, AnswersBadRequestsWithJsonErrors) {
  const std::string cls = "/2013-09-01/classes/bongaro_user";
  const std::string id = create({{"name", "x"}});
  const std::string obj = cls + "/" + id;
  // 2000 opening and 2000 closing brackets make a body of 4006 bytes, just under the limit of
  // 4096. It is therefore refused for its depth with 400 and not for its size with 413.
  std::string deep = "{\"a\":" + std::string(2000, '[') + std::string(2000, ']') + "}";
  // Some cases depend on exact lengths. The raw NUL body is built with its length of 14, as a
  // plain literal would end at the NUL, and the one over the limit has 5008 bytes against 4096.
  struct Case {
    const char* what;
    std::string method, target, body;
    int status;
    const char* code;
  } cases[] = {
      {"broken JSON", "POST", cls, "{\"a\":", 400, "E400001"},
      {"empty body", "POST", cls, "", 400, "E400001"},
      {"array body", "POST", cls, "[1]", 400, "E400001"},
      {"invalid UTF-8", "POST", cls, "{\"name\":\"\xc3\x28\"}", 400, "E400001"},
      {"raw NUL byte", "POST", cls, std::string("{\"name\":\"a\0b\"}", 14), 400, "E400001"},
      {"deep nesting", "POST", cls, deep, 400, "E400001"},
      {"SQL as a member name", "POST", cls, "{\"a' OR 1=1 --\":1}", 400, "E400001"},
      {"quote in a member name", "PUT", obj, "{\"a\\\"b\":1}", 400, "E400001"},
      {"NUL in a member name", "PUT", obj, "{\"a\\u0000\":1}", 400, "E400001"},
      {"acl not an object", "POST", cls, "{\"acl\":1}", 400, "E400001"},
      {"reserved objectId", "POST", cls, "{\"objectId\":\"x\"}", 403, "E403005"},
      {"reserved createDate", "PUT", obj, "{\"createDate\":\"x\"}", 403, "E403005"},
      {"reserved updateDate", "PUT", obj, "{\"name\":\"y\",\"updateDate\":\"x\"}", 403, "E403005"},
      {"body over the limit", "POST", cls, "{\"a\":\"" + std::string(5000, 'x') + "\"}", 413, "E413001"},
      {"bad where", "GET", cls + "?where=%7b", "", 400, "E400001"},
      {"SQL in where", "GET", cls + "?where=" + escape_query_value("{\"a\":1} OR 1=1"), "", 400, "E400001"},
      {"SQL as a where member", "GET", cls + "?where=" + escape_query_value("{\"x') OR 1=1 --\":1}"), "", 400,
       "E400001"},
      {"SQL in order", "GET", cls + "?order=" + escape_query_value("name; DROP TABLE objects"), "", 400, "E400001"},
      {"huge limit", "GET", cls + "?limit=100000000000000000000", "", 400, "E400001"},
      {"limit over 1000", "GET", cls + "?limit=1001", "", 400, "E400001"},
      {"negative skip", "GET", cls + "?skip=-1", "", 400, "E400001"},
      {"skip past the bound", "GET", cls + "?skip=10001", "", 400, "E400001"},
      {"huge skip", "GET", cls + "?skip=9223372036854775807", "", 400, "E400001"},
      {"broken escape", "GET", cls + "?where=%7", "", 400, "E400001"},
      {"repeated parameter", "GET", cls + "?limit=1&limit=2", "", 400, "E400001"},
      {"invalid UTF-8 in where", "GET", cls + "?where=%7b%22a%22%3a%22%ff%22%7d", "", 400, "E400001"},
      {"unknown path", "GET", "/foo", "", 404, "E404002"},
      {"no class", "GET", "/2013-09-01/classes/", "", 404, "E404002"},
      {"classes itself", "GET", "/2013-09-01/classes", "", 404, "E404002"},
      {"other API version", "GET", "/2013-09-02/classes/bongaro_user", "", 404, "E404002"},
      {"SQL in a class name", "GET", "/2013-09-01/classes/a'b", "", 404, "E404002"},
      {"too deep a path", "GET", obj + "/x", "", 404, "E404002"},
      {"bad object id", "GET", cls + "/a'b", "", 404, "E404001"},
      {"DELETE of a class", "DELETE", cls, "", 405, "E405001"},
      {"PUT on a class", "PUT", cls, "{}", 405, "E405001"},
      {"POST on an object", "POST", obj, "{}", 405, "E405001"},
      {"DELETE of an object", "DELETE", obj, "", 405, "E405001"},
      {"PATCH of an object", "PATCH", obj, "{}", 405, "E405001"},
  };
  for (const auto& c : cases) expect_error(call(c.method, c.target, c.body), c.status, c.code, c.what);

  // Nothing above changed the stored object, and the store still answers.
  const auto object = json::parse(call("GET", obj).body);
  EXPECT_EQ(object["name"], "x");
  // The five are name, objectId, createDate, updateDate and acl. A sixth would mean that one of
  // the refused updates had left something behind.
  EXPECT_EQ(object.size(), 5u);
  // 10000 is the largest skip taken, one below the refused 10001. The count covers all matches
  // whatever is skipped, so it is 1 while the results are empty, and it shows that none of the
  // refused creates was stored.
  const auto all = json::parse(call("GET", cls + "?count=1&skip=10000").body);
  EXPECT_EQ(all["count"], 1);
  EXPECT_TRUE(all["results"].empty());
  // Storage could not find a string with U+0000 again by its value, so none is taken in.
  expect_error(call("POST", cls, R"({"name":"a\u0000b"})"), 400, "E400001", "escaped NUL");
  // The NUL sits in an object within a list, so the check has to go through the whole value and
  // not just the top members.
  expect_error(call("POST", cls, R"({"list":[{"x":"\u0000"}]})"), 400, "E400001", "nested escaped NUL");
  // Quotes are ordinary characters.
  const auto quoted = create({{"name", "it's \"quoted\""}});
  EXPECT_EQ(json::parse(call("GET", cls + "/" + quoted).body)["name"], "it's \"quoted\"");
}

TEST_P(ApiTest, WritesWhileTheStoreStopsAnswer503AndReadsGoOn) {
  // Created before the stop, since afterwards there would be no way to put in a record to read.
  const std::string id = create({{"name", "Ann"}, {"totalScore", 5}});
  store_->stop();
  expect_error(call("POST", "/2013-09-01/classes/bongaro_user", R"({"name":"Bob"})"), 503, "E503001", "a create");
  expect_error(call("PUT", "/2013-09-01/classes/bongaro_user/" + id, R"({"totalScore":6})"), 503, "E503001", "an update");
  const auto read = call("GET", "/2013-09-01/classes/bongaro_user/" + id);
  EXPECT_EQ(read.status, 200);
  // Still 5 and not 6: the update answered with 503 was not carried out.
  EXPECT_EQ(json::parse(read.body).value("totalScore", 0), 5);
}

// A database that cannot grow (here capped in pages, as a full disk would leave it) answers
// writes with 503 and Retry-After, and reads go on.
TEST(ApiStorageFull, WritesAnswer503WhenTheDatabaseCannotGrow) {
  TempDir dir;
  SqliteOptions capped;
  // Small enough to fill quickly. At SQLite's usual page of 4096 bytes, 40 pages are 163,840
  // bytes, while the 200 creates below would need over 400,000.
  capped.max_page_count = 40;
  auto storage = std::make_shared<SqliteStorage>(dir.path() / "full.sqlite3", capped);
  DataStore store(storage);
  // No clock is given, so the helper below signs with the real time. The rate limits are set to
  // false, as the test sends hundreds of requests from one address and needs each answer to come
  // from the storage.
  Api api(store, ApiSettings{"app-key", "client-secret", std::chrono::minutes(15), 1 << 20, {}, {},
                             RecordSchema(), RateLimits{false, {}, {}}, {}, {}, {}});
  auto call = [&](const std::string& method, const std::string& target, const std::string& body) {
    const auto h = sign_request(method, kHost, target, "app-key", "client-secret", Clock::now());
    return api.handle(ApiRequest{method, target, kHost, "app-key", h.timestamp, h.signature, body, "127.0.0.1", {}});
  };
  const std::string body = json{{"text", std::string(2000, 'x')}}.dump();
  std::string first_id;
  ApiResponse r;
  // Stops at the first create that is refused. The bound of 200 turns a cap that does not work
  // into a failed check on the status rather than an endless loop.
  for (int i = 0; i < 200; ++i) {
    r = call("POST", "/2013-09-01/classes/notes", body);
    if (r.status != 201) break;
    if (first_id.empty()) first_id = json::parse(r.body)["objectId"];
  }
  // At least one create has to succeed, or the 503 could come from a database that never worked,
  // and there would be no record to read afterwards.
  ASSERT_FALSE(first_id.empty());
  EXPECT_EQ(r.status, 503) << r.body;
  EXPECT_EQ(json::parse(r.body)["code"], "E503001");
  ASSERT_EQ(r.headers.size(), 1u);
  EXPECT_EQ(r.headers[0].first, "Retry-After");
  EXPECT_EQ(call("GET", "/2013-09-01/classes/notes/" + first_id, "").status, 200);
  EXPECT_EQ(call("POST", "/2013-09-01/classes/notes", body).status, 503) << "and it stays so, nothing half-written";

  // An outage fails every write alike: the log says so once a minute, not once a write.
  std::ostringstream log;
  // Listens beside the logger's other sinks. It writes into log, a local, so it has to be taken
  // off again before this test returns.
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log);
  spdlog::default_logger()->sinks().push_back(sink);
  for (int i = 0; i < 300; ++i) EXPECT_EQ(call("POST", "/2013-09-01/classes/notes", body).status, 503);
  spdlog::default_logger()->sinks().pop_back();
  const std::string text = log.str();
  // One line a minute can still mean two when the 300 writes run across the end of a minute.
  EXPECT_LE(std::count(text.begin(), text.end(), '\n'), 2) << text;
}

// A query past its time budget is stopped and answered 503, and the next one runs.
TEST(ApiQueryBudget, AQueryPastItsBudgetIsStoppedWith503) {
  TempDir dir;
  SqliteOptions budgeted;
  // One millisecond is far too little for the sorted query below but has to be enough for a read
  // by id.
  budgeted.query_budget = std::chrono::milliseconds(1);
  auto storage = std::make_shared<SqliteStorage>(dir.path() / "slow.sqlite3", budgeted);
  {
    // Writes to the storage directly and in one transaction, since 40,000 signed creates, each
    // with its own commit, would take far longer.
    auto txn = storage->begin_write();
    for (int i = 0; i < 40000; ++i) {
      // Since 7919 and 40000 share no factor, each n from 0 to 39999 comes up once, in scattered
      // order: i = 1 gives 7919 and i = 6 gives 47514 - 40000 = 7514. The rows are thus not
      // already sorted by n.
      txn->insert(StoredObject{"notes", "id" + std::to_string(i), "2024-05-01T12:00:00.000Z", "2024-05-01T12:00:00.000Z",
                               json{{"n", i * 7919 % 40000}, {"name", "p" + std::to_string(i)}}.dump()});
    }
    txn->commit();
  }
  DataStore store(storage);
  Api api(store, ApiSettings{"app-key", "client-secret", std::chrono::minutes(15), 1 << 20, {}, {}, RecordSchema(),
                             RateLimits{false, {}, {}}, {}, {}, {}});
  auto get = [&](const std::string& target) {
    const auto h = sign_request("GET", kHost, target, "app-key", "client-secret", Clock::now());
    return api.handle(ApiRequest{"GET", target, kHost, "app-key", h.timestamp, h.signature, "", "127.0.0.1", {}});
  };
  // Every name begins with "p", so "$ne" lets all 40,000 rows through and they all have to be
  // ordered by n before 9000 can be skipped. Limit and skip are both within their bounds, so the
  // request is not refused as a bad one.
  const auto slow = get("/2013-09-01/classes/notes?limit=1000&skip=9000&order=-n&where=" +
                        escape_query_value(R"({"name":{"$ne":"x"}})"));
  EXPECT_EQ(slow.status, 503) << slow.body.substr(0, 200);
  // A code of its own: a store that is stopping or full answers E503001 with the same status.
  EXPECT_EQ(json::parse(slow.body).value("code", ""), "E503002");
  ASSERT_EQ(slow.headers.size(), 1u);
  EXPECT_EQ(slow.headers[0].first, "Retry-After");
  // Shows that stopping one query leaves the storage fit for the next.
  const auto quick = get("/2013-09-01/classes/notes/id7");
  EXPECT_EQ(quick.status, 200) << quick.body;
}

TEST_P(ApiTest, ServesTheVersionFileWithoutSignature) {
  // Neither key, timestamp nor signature, and a host the server does not know: none of them is
  // asked for on this path.
  const ApiRequest plain{"GET", kVersionFilePath, "anyhost", std::nullopt, std::nullopt, std::nullopt, "", "127.0.0.1", std::nullopt};
  expect_error(api_->handle(plain), 404, "E404001", "absent version file");
  {
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // next request reads it.
    std::ofstream(dir_.path() / "version_and.txt", std::ios::binary) << "1.0.0\n1.0.1\r\n";
  }
  const auto r = api_->handle(plain);
  EXPECT_EQ(r.status, 200);
  // The file comes back byte for byte, with its mixed line ends.
  EXPECT_EQ(r.body, "1.0.0\n1.0.1\r\n");
  EXPECT_EQ(r.content_type, "text/plain; charset=utf-8");
  // Still unsigned, yet the answer is 405 and not an authentication error, so this path is settled
  // before the signature check.
  ApiRequest post = plain;
  post.method = "POST";
  expect_error(api_->handle(post), 405, "E405001", "POST of the version file");
}

TEST(ApiHelpers, DecodesQueriesAndHosts) {
  // Hex digits count in either case, and a plus sign stands for a space.
  EXPECT_EQ(decode_query_component("%7b%22a%22+b%7D"), "{\"a\" b}");
  // An escape cut short or with a digit that is not hex gives no value at all, rather than being
  // passed through as text.
  EXPECT_FALSE(decode_query_component("%").has_value());
  EXPECT_FALSE(decode_query_component("%4").has_value());
  EXPECT_FALSE(decode_query_component("%g0").has_value());
  // A name without "=" is kept with an empty value, the same as one with nothing after the sign.
  EXPECT_EQ(decode_query("a=1&b=&c"), (std::map<std::string, std::string>{{"a", "1"}, {"b", ""}, {"c", ""}}));
  EXPECT_EQ(host_without_port("localhost:8443"), "localhost");
  EXPECT_EQ(host_without_port("localhost"), "localhost");
  // In brackets, only a colon after the closing one starts a port. A bare "::1" has no port
  // either; cutting it at its last colon would leave just ":".
  EXPECT_EQ(host_without_port("[::1]:8443"), "[::1]");
  EXPECT_EQ(host_without_port("::1"), "::1");
}

}  // namespace
}  // namespace server
