// The game's REST client against the real backend, embedded on loopback HTTPS, through the frame loop.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/platform/http.h"
#include "engine/platform/platform.h"
#include "server/server.h"
#include "src/online/ncmb_answer.h"
#include "src/online/ncmb_client.h"
#include "src/online/ncmb_json.h"
#include "tests/support/backend_client_test.h"

namespace bongaro {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// What one request left behind. The callbacks are counted rather than flagged, so that a second
// call of either one shows. The text stays empty when only the error callback ran.
struct Answer {
  bool finished = false;
  bool result = false;
  int errors = 0;
  int actions = 0;
  std::string text;
};

// Wraps the client's routine so that its outcome can be read from outside. The finished flag is
// set last, so whoever sees it also sees the result.
engine::Routine observe(engine::Routine call, Answer* out) {
  out->result = co_await call;
  out->finished = true;
}

// Fills slot 4 alone; the other six score and day slots are 0. The total equals the slot's score,
// so record("a", 850, 123) has totalScore 850, score4 850 and day4 123.
nlohmann::ordered_json record(const std::string& name, int score4, int day4) {
  nlohmann::ordered_json r;
  r["name"] = name;
  r["first"] = "2024-01-05 07:00:00Z";
  r["kingCnt"] = 0;
  r["straightwins"] = 0;
  r["skin"] = 2;
  r["totalScore"] = score4;
  for (int k = 1; k <= 7; ++k) r["score" + std::to_string(k)] = k == 4 ? score4 : 0;
  for (int k = 1; k <= 7; ++k) r["day" + std::to_string(k)] = k == 4 ? day4 : 0;
  return r;
}

// Turns the client's callback style into plain calls: post, put and get each build a routine, and
// call() drives frames until it ends and returns the collected answer. A test can therefore send
// its requests one after another.
class NCMBBackendTest : public testing::BackendClientTest {
 protected:
  void SetUp() override {
    start_backend();
    engine::platform::install(engine);
    client = &add_client(engine::Object::create("online"));
    caller = engine::Object::create("caller");
  }
  // Runs one call to its end through the frame loop.
  Answer call(const std::function<engine::Routine(NCMBTest::ErrorAction, NCMBTest::TextAction)>& make) {
    Answer out;
    // The callbacks are handed in here so that each request writes to its own answer.
    engine::start_routine(caller, observe(make([&out] { ++out.errors; },
                                               [&out](const std::string& text) {
                                                 ++out.actions;
                                                 out.text = text;
                                               }),
                                          &out));
    EXPECT_TRUE(run_until([&] { return out.finished; }));
    // A request that did not finish must have called back not at all, so a timeout is not reported
    // a second time as a missing callback.
    EXPECT_EQ(out.errors + out.actions, out.finished ? 1 : 0) << "exactly one callback per request";
    return out;
  }

  // A new record has no id yet, so the id is empty.
  Answer post(const nlohmann::ordered_json& r) {
    return call([&](auto error, auto action) {
      return client->SetData(RequestType::POST, "", "bongaro_user", r, error, action);
    });
  }
  Answer put(const std::string& id, const nlohmann::ordered_json& r) {
    return call([&](auto error, auto action) {
      return client->SetData(RequestType::PUT, id, "bongaro_user", r, error, action);
    });
  }
  Answer get(const std::string& id, int limit, const std::string& order, const std::string& where) {
    return call([&](auto error, auto action) {
      return client->GetData(id, "bongaro_user", limit, 0, order, error, action, where);
    });
  }

  NCMBTest* client = nullptr;
  engine::Object* caller = nullptr;
};

// Follows one record through its life: the id in the creation's answer addresses both the update
// and the read. The score and day start at 0, so reading 850 and 123 proves that the update was
// stored.
TEST_F(NCMBBackendTest, CreateUpdateAndReadBackARecord) {
  const Answer created = post(record("ゴリラ1", 0, 0));
  ASSERT_TRUE(created.result) << created.text;
  const auto id = ncmb::parse_data(created.text);
  ASSERT_TRUE(id);
  // Without an id the update and the read below would have no record to name.
  ASSERT_FALSE(id->objectId.empty());

  const Answer updated = put(id->objectId, record("ゴリラ1", 850, 123));
  ASSERT_TRUE(updated.result);
  EXPECT_FALSE(ncmb::parse_data(updated.text)->updateDate.empty());

  const Answer read = get(id->objectId, 1, "", "{}");
  ASSERT_TRUE(read.result);
  const auto object = ncmb::parse_object(read.text);
  ASSERT_TRUE(object);
  EXPECT_EQ(ncmb::string_member(*object, "objectId"), id->objectId);
  EXPECT_EQ(ncmb::string_member(*object, "name"), "ゴリラ1");
  EXPECT_EQ(ncmb::int_member(*object, "score4"), 850);
  EXPECT_EQ(ncmb::int_member(*object, "day4"), 123);
}

// The four records differ in just what the conditions test: c has the highest score but day 116,
// seven less than 123, so its score must not leak into festival 123.
TEST_F(NCMBBackendTest, QueriesCountAndOrderAcrossRecords) {
  // Festival 123 in slot 4: two of three records, and one record of another festival in that slot.
  for (const auto& [name, score, day] : {std::tuple{"a", 850, 123}, {"b", 900, 123}, {"c", 990, 116}, {"d", 700, 123}}) {
    ASSERT_TRUE(post(record(name, score, day)).result);
  }
  // The limit is 1 but the count is 4: it covers all matches, not just the records returned.
  const Answer all = get("", 1, "name", "{}");
  ASSERT_TRUE(all.result);
  EXPECT_EQ(ncmb::parse_datas(all.text)->count, 4);

  // The rank condition carries a space, sent as "+" in the URL and in the signed text.
  const Answer rank = get("", 0, "-score4", "{\"score4\":{ \"$gte\":850},\"day4\":123}");
  ASSERT_TRUE(rank.result) << rank.text;
  EXPECT_EQ(ncmb::parse_datas(rank.text)->count, 2);

  // The minus sign sorts from high to low: 900, 850, 700, hence b, a, d.
  const Answer list = get("", 500, "-score4", "{\"day4\":123}");
  ASSERT_TRUE(list.result);
  const auto object = ncmb::parse_object(list.text);
  ASSERT_TRUE(object);
  const auto names = ncmb::list_member<std::string>(
      *object, "results", [](const nlohmann::json& r) { return ncmb::string_member(r, "name"); });
  EXPECT_EQ(names, (std::vector<std::string>{"b", "a", "d"}));
}

TEST_F(NCMBBackendTest, MissingObjectIsAnErrorNeverAnAnswer) {
  // Set up before the first request, so that the log lines of both failures are captured.
  engine::log::Capture log;
  const Answer missing = get("NoSuchObject01", 1, "", "{}");
  EXPECT_FALSE(missing.result);
  EXPECT_EQ(missing.errors, 1);
  EXPECT_EQ(missing.actions, 0);
  EXPECT_TRUE(log.contains("HTTP/1.1 404")) << "a missing object, not a refused signature";

  // Updating an unknown id must fail too, rather than create the record.
  const Answer update = put("NoSuchObject01", record("x", 1, 1));
  EXPECT_FALSE(update.result);
  EXPECT_EQ(update.errors, 1);
  // Failed requests are logged, and none of those lines may contain the client key.
  for (const auto& line : log.lines()) EXPECT_EQ(line.find(backend.client_key()), std::string::npos) << line;
}

}  // namespace
}  // namespace bongaro
