/*
 * Checks a DataStore from the outside: tests open one, write through create() and update(), and
 * compare the JSON of query_json() and get_json() with what was written. The TEST_P cases run on
 * both stores, while the plain TESTs use SQLite alone because they read its query plans. A count
 * can come from the rank index or from storage, so several tests ask both and demand the same
 * number, also after a restart and after writes from many threads. One test goes below the store
 * and drives a storage transaction directly through read-ahead, savepoints and commit.
 */
#include "server/base/api_error.h"
#include "server/base/json_input.h"
#include "tests/server/support.h"

#include <algorithm>
#include <random>
#include <set>
#include <thread>

namespace server {
namespace {

using nlohmann::json;
using testing::open_store;
using testing::TempDir;

// Takes conditions and order as text and parses them, so the tests cover the parsers as well. The
// answer holds "results" and, unless count is false, "count", which is the number of all matches
// and not the size of the page.
json query(DataStore& store, const std::string& class_name, const std::string& where, const std::string& order = "",
           std::int64_t limit = 100, std::int64_t skip = 0, bool count = true) {
  Query q;
  q.class_name = class_name;
  q.where = parse_where(where);
  q.order = parse_order(order);
  q.limit = limit;
  q.skip = skip;
  q.count = count;
  return json::parse(store.query_json(q));
}

// Keeps the order of the results. Every object in the answer must carry a string "t"; a const json
// is not to be indexed with a missing key.
std::vector<std::string> tags(const json& answer) {
  std::vector<std::string> out;
  for (const auto& r : answer["results"]) out.push_back(r["t"].get<std::string>());
  return out;
}

class DataStoreOnBoth : public testing::BothStores {};
BONGARO_ON_BOTH_STORES(DataStoreOnBoth);

TEST_P(DataStoreOnBoth, CreatesReadsAndUpdatesOnlyTheMembersAWriteCarries) {
  Clock::time_point now = testing::test_now();
  // The clock reads now by reference, so changing the variable moves the store's time. now is
  // declared first and therefore outlives the store.
  auto store = open_store(default_rank_pairs(), [&now] { return now; });
  const auto created = store->create("bongaro_user", json{{"name", "ゴリラ1"}, {"score4", 10}, {"skin", 2}});
  EXPECT_EQ(created.object_id.size(), 16u);
  EXPECT_TRUE(is_valid_object_id(created.object_id));
  EXPECT_EQ(created.create_date, "2024-05-01T12:00:00.000Z");

  auto object = json::parse(*store->get_json("bongaro_user", created.object_id));
  EXPECT_EQ(object["objectId"], created.object_id);
  EXPECT_EQ(object["createDate"], created.create_date);
  EXPECT_EQ(object["updateDate"], created.create_date);
  EXPECT_EQ(object["acl"], json::object());
  EXPECT_EQ(object["name"], "ゴリラ1");

  // One millisecond is the smallest step the date format shows, enough to tell updateDate from
  // createDate.
  now += std::chrono::milliseconds(1);
  const auto updated = store->update("bongaro_user", created.object_id, json{{"score4", 20}, {"mask", 1}});
  object = json::parse(*store->get_json("bongaro_user", created.object_id));
  EXPECT_EQ(object["score4"], 20);
  EXPECT_EQ(object["mask"], 1);
  EXPECT_EQ(object["name"], "ゴリラ1");  // not carried, kept
  EXPECT_EQ(object["skin"], 2);
  EXPECT_EQ(object["updateDate"], updated);
  EXPECT_EQ(object["createDate"], created.create_date);
  EXPECT_EQ(updated, "2024-05-01T12:00:00.001Z");

  EXPECT_FALSE(store->get_json("bongaro_user", "nosuchobject0000").has_value());
  // The class is part of the key: an id that exists in one class is not found through another.
  EXPECT_FALSE(store->get_json("other_class", created.object_id).has_value());
  try {
    store->update("bongaro_user", "nosuchobject0000", json{{"a", 1}});
    ADD_FAILURE() << "updated a missing object";
  } catch (const ApiError& e) {
    EXPECT_EQ(e.code(), "E404001");
  }
}

TEST_P(DataStoreOnBoth, KeepsEverythingAcrossARestart) {
  std::string id;
  {
    // The inner scope destroys this store before the next one opens on the same data.
    auto store = open_store();
    id = store->create("bongaro_user", json{{"day4", 123}, {"score4", 5}}).object_id;
    store->create("bongaro_user", json{{"day4", 123}, {"score4", 9}});
    store->update("bongaro_user", id, json{{"score4", 7}});
  }
  auto store = open_store();
  EXPECT_EQ(json::parse(*store->get_json("bongaro_user", id))["score4"], 7);
  // The scores are now 7 and 9, so $gte 7 finds both and $gt 7 only the second. Had the update
  // from 5 to 7 been lost, the first count would be 1.
  EXPECT_EQ(query(*store, "bongaro_user", R"({"day4":123,"score4":{"$gte":7}})")["count"], 2);
  EXPECT_EQ(query(*store, "bongaro_user", R"({"day4":123,"score4":{"$gt":7}})")["count"], 1);
  EXPECT_EQ(store->class_counts().at("bongaro_user"), 2);
}

// One member "v" holding every kind of JSON value; "t" names the object.
class ValueSemantics : public testing::BothStores {
 protected:
  void SetUp() override {
    BothStores::SetUp();
    // A skip or a fatal failure in the base SetUp() only returns from that function, so it has to
    // be checked here before a store is opened.
    if (IsSkipped() || HasFatalFailure()) return;
    store_ = open_store();
    // int1 and float1 are equal as numbers though written differently. big is 2^53 + 1, the first
    // whole number a double cannot hold: rounded to 9007199254740992 it would no longer match the
    // $gt condition with that bound.
    const std::pair<const char*, json> objects[] = {
        {"int1", 1},     {"float1", 1.0},        {"neg", -3},         {"half", 2.5},  {"big", 9007199254740993LL},
        {"str1", "1"},   {"strb", "b"},          {"strB", "B"},       {"true", true}, {"false", false},
        {"null", nullptr}, {"arr", json::array({1, 2})}, {"obj", json{{"a", 1}}},
    };
    for (const auto& [tag, value] : objects) store_->create("c", json{{"t", tag}, {"v", value}});
    // Has no "v" at all, to tell an absent member from one that holds null.
    store_->create("c", json{{"t", "missing"}});
  }
  // Gives a set, so the cases check which objects match and not their order. The limit of 1000 is
  // far above the 14 objects, so no match is cut off.
  std::set<std::string> match(const std::string& where) {
    const auto v = tags(query(*store_, "c", where, "t", 1000));
    return {v.begin(), v.end()};
  }
  std::unique_ptr<DataStore> store_;
};
BONGARO_ON_BOTH_STORES(ValueSemantics);

TEST_P(ValueSemantics, ComparesLikeJsonValues) {
  using S = std::set<std::string>;
  // Range conditions compare within one type: a number bound finds only numbers and a string bound
  // only strings, by bytes, so "b" is greater than "B". true is not 1. A condition on null does
  // not find an object without the member, while $ne and $nin do.
  const std::pair<const char*, S> cases[] = {
      {R"({"v":1})", S{"int1", "float1"}},
      {R"({"v":1.0})", S{"int1", "float1"}},
      {R"({"v":"1"})", S{"str1"}},
      {R"({"v":true})", S{"true"}},
      {R"({"v":false})", S{"false"}},
      {R"({"v":null})", S{"null"}},
      {R"({"v":[1,2]})", S{"arr"}},
      {R"({"v":{"a":1}})", S{"obj"}},
      {R"({"v":{"$gt":1}})", S{"half", "big"}},
      {R"({"v":{"$gte":1}})", S{"int1", "float1", "half", "big"}},
      {R"({"v":{"$lt":1}})", S{"neg"}},
      {R"({"v":{"$lte":2.5}})", S{"int1", "float1", "neg", "half"}},
      {R"({"v":{"$gt":9007199254740992}})", S{"big"}},
      {R"({"v":{"$gt":"B"}})", S{"strb"}},
      {R"({"v":{"$gte":""}})", S{"str1", "strb", "strB"}},
      {R"({"v":{"$lt":"b"}})", S{"str1", "strB"}},
      {R"({"v":{"$gt":0,"$lt":2}})", S{"int1", "float1"}},
      {R"({"v":{"$ne":1}})", S{"neg", "half", "big", "str1", "strb", "strB", "true", "false", "null", "arr", "obj",
                               "missing"}},
      {R"({"v":{"$in":[1,"b",true]}})", S{"int1", "float1", "strb", "true"}},
      {R"({"v":{"$in":[]}})", S{}},
      {R"({"v":{"$nin":[1,"b",null,-3,2.5,9007199254740993,"1","B",false,true,[1,2]]}})", S{"obj", "missing"}},
      {R"({"v":{"$exists":false}})", S{"missing"}},
      {R"({"v":{"$exists":true},"t":{"$in":["null","missing"]}})", S{"null"}},
      {R"({"t":"int1","v":1})", S{"int1"}},
      {R"({"t":"int1","v":2})", S{}},
      {R"({"nothere":1})", S{}},
  };
  for (const auto& [where, expected] : cases) {
    EXPECT_EQ(match(where), expected) << where;
    // The count asks storage (or the rank index) separately; it must agree with the results.
    EXPECT_EQ(query(*store_, "c", where)["count"], expected.size()) << where;
  }
}

TEST_P(ValueSemantics, TakesTheLongestListsAndConditions) {
  // 1000 values of every kind, and 64 conditions: all in one statement that SQLite accepts.
  json list = json::array();
  // Even steps give the numbers 1000, 1002 up to 1994 and odd steps the arrays [1], [3] up to
  // [995]. None equals a stored value, so only the four values added next can match; they bring
  // the list to 1000.
  for (int i = 0; i < 996; ++i) list.push_back(i % 2 ? json(json::array({i})) : json(i + 1000));
  for (const json& v : {json(1), json(true), json::array({1, 2}), json{{"a", 1}}}) list.push_back(v);
  // Five objects match for four values, because 1 finds both int1 and float1.
  EXPECT_EQ(match(json{{"v", {{"$in", list}}}}.dump()), (std::set<std::string>{"int1", "float1", "true", "arr", "obj"}));
  // The other 9 of the 14 objects, including the one without "v".
  EXPECT_EQ(match(json{{"v", {{"$nin", list}}}}.dump()).size(), 9u);
  json many = {{"t", "int1"}};
  // None of these members exists, so all 63 conditions hold for every object and "t" alone
  // decides. Together with it they make 64.
  for (int i = 0; i < 63; ++i) many["m" + std::to_string(i)] = {{"$exists", false}};
  EXPECT_EQ(match(many.dump()), (std::set<std::string>{"int1"}));
}

TEST_P(ValueSemantics, SortsNumbersBeforeStringsAndEverythingElseFirst) {
  // The $exists condition leaves out the object without "v". The second key settles ties: 1 and
  // 1.0 are equal, so float1 comes before int1 by "t".
  const auto order = tags(query(*store_, "c", "{\"v\":{\"$exists\":true}}", "v,t", 1000));
  // Values without a sort key (true, false, null, array, object) come first, by "t";
  // then numbers, then strings by their bytes.
  const std::vector<std::string> expected = {"arr",  "false", "null", "obj",  "true", "neg", "float1",
                                             "int1", "half",  "big",  "str1", "strB", "strb"};
  EXPECT_EQ(order, expected);
}

TEST_P(DataStoreOnBoth, OrdersLimitsAndSkips) {
  auto store = open_store();
  // The score 9 appears at positions 1, 3 and 6, which makes the tie rule visible: "-s" gives 6,
  // 3, 1 and "s" gives 1, 3, 6.
  const int scores[] = {5, 9, 1, 9, 7, 3, 9, 2};
  for (int i = 0; i < 8; ++i) store->create("c", json{{"t", std::to_string(i)}, {"s", scores[i]}});

  // Default order: newest first.
  EXPECT_EQ(tags(query(*store, "c", "{}")), (std::vector<std::string>{"7", "6", "5", "4", "3", "2", "1", "0"}));
  // Ties follow insertion order in the direction of the last key.
  EXPECT_EQ(tags(query(*store, "c", "{}", "-s")), (std::vector<std::string>{"6", "3", "1", "4", "0", "5", "7", "2"}));
  EXPECT_EQ(tags(query(*store, "c", "{}", "s")), (std::vector<std::string>{"2", "7", "5", "0", "4", "1", "3", "6"}));
  // Here the last key is "t", ascending, so the three 9s come as 1, 3, 6 although the scores
  // descend.
  EXPECT_EQ(tags(query(*store, "c", "{}", "-s,t")), (std::vector<std::string>{"1", "3", "6", "4", "0", "5", "7", "2"}));
  // Objects created within one millisecond share a createDate; the tie rule still has to put the
  // newest first.
  EXPECT_EQ(tags(query(*store, "c", "{}", "-createDate", 3)), (std::vector<std::string>{"7", "6", "5"}));

  // Pages of a query never overlap and together give every object once.
  std::vector<std::string> paged;
  // Skips of 0, 3 and 6 give pages of 3, 3 and 2 objects, while the count stays 8 on each.
  for (int skip = 0; skip < 8; skip += 3) {
    auto page = query(*store, "c", "{}", "-s", 3, skip);
    EXPECT_EQ(page["count"], 8);
    for (const auto& t : tags(page)) paged.push_back(t);
  }
  EXPECT_EQ(paged, tags(query(*store, "c", "{}", "-s")));
  // Adding the limit to this skip would overflow a signed 64-bit integer; the answer has to be an
  // empty page.
  EXPECT_TRUE(query(*store, "c", "{}", "-s", 10, INT64_MAX)["results"].empty());
  EXPECT_FALSE(query(*store, "c", "{}", "", 100, 0, false).contains("count"));
}

TEST_P(DataStoreOnBoth, RankIndexCountsAgreeWithStorageCounts) {
  auto store = open_store();
  // A fixed seed makes mt19937 give the same numbers on each run, so a mismatch can be reproduced.
  std::mt19937 rng(11);
  std::vector<std::string> ids;
  auto random_record = [&]() {
    json r;
    for (int k = 1; k <= 7; ++k) {
      // One draw from 0 to 19 decides what is odd about a pair: 0 and 1 alter the day, 2 drops the
      // score, 3 to 5 alter the score. The other 14 leave a day from 120 to 123 and a score from 0
      // to 999.
      const int kind = static_cast<int>(rng() % 20);
      // Mostly numbers, some of the odd values players' records should never hold.
      const std::string day = "day" + std::to_string(k), score = "score" + std::to_string(k);
      // The string "123" must not count as day 123, while 122.0 must count as day 122.
      r[day] = kind == 0 ? json("123") : kind == 1 ? json(122.0) : json(120 + static_cast<int>(rng() % 4));
      // In an update, a score that is not carried stays as it was while the day changes, so the
      // index has to move the record by its day alone.
      if (kind == 2) continue;  // no score
      r[score] = kind == 3 ? json("900") : kind == 4 ? json(true) : kind == 5 ? json(500.5) : json(rng() % 1000);
    }
    return r;
  };
  for (int i = 0; i < 300; ++i) ids.push_back(store->create("bongaro_user", random_record()).object_id);
  for (int i = 0; i < 200; ++i) store->update("bongaro_user", ids[rng() % ids.size()], random_record());
  // After these two writes the first record belongs to no day in "day4". The second still counts
  // for its day but for no range of "score4".
  store->update("bongaro_user", ids[0], json{{"day4", nullptr}});
  store->update("bongaro_user", ids[1], json{{"score4", json::object()}});

  // Compares the index with storage for one store. It is called before and after the restart, so
  // it tests both the index kept up to date by writes and the one built on opening.
  auto check = [&](DataStore& s) {
    const std::string templates[] = {
        R"({"score4":{ "$gte":V},"day4":D})", R"({"day4":D,"score4":{"$gt":V}})",
        R"({"day4":D,"score4":{"$lt":V}})",   R"({"day4":D,"score4":{"$gt":V,"$lte":700}})",
        R"({"day4":D,"score4":V})",           R"({"score2":{"$gte":V},"day2":D})",
    };
    // V and D are the only such capitals in the templates, so replacing the first of each is
    // enough. The numbers include both ends of the whole scores and 1000, which lies above them
    // all.
    for (const auto& t : templates) {
      for (int v : {0, 1, 250, 500, 999, 1000}) {
        for (int day : {120, 122, 123}) {
          std::string where = t;
          where.replace(where.find('V'), 1, std::to_string(v));
          where.replace(where.find('D'), 1, std::to_string(day));
          Query q;
          q.class_name = "bongaro_user";
          q.where = parse_where(where);
          // Asserted before the value is read: an empty optional means the index does not answer
          // this query, and dereferencing it would be undefined.
          ASSERT_TRUE(s.rank_index().try_count(q).has_value()) << where;
          EXPECT_EQ(*s.rank_index().try_count(q), s.storage().count(q)) << where;
        }
      }
    }
    for (const char* where : {R"({"day4":123})", R"({"day4":"123"})", R"({"day7":122})", "{}"}) {
      Query q;
      q.class_name = "bongaro_user";
      q.where = parse_where(where);
      ASSERT_TRUE(s.rank_index().try_count(q).has_value()) << where;
      EXPECT_EQ(*s.rank_index().try_count(q), s.storage().count(q)) << where;
    }
    // Not the index's shape: storage counts it.
    Query q;
    q.class_name = "bongaro_user";
    q.where = parse_where(R"({"day4":123,"score4":{"$ne":5}})");
    EXPECT_FALSE(s.rank_index().try_count(q).has_value());
  };
  // An ASSERT inside the lambda only leaves the lambda; this wrapper ends the test as well.
  ASSERT_NO_FATAL_FAILURE(check(*store));
  // The first store has to be gone before another opens on the same data.
  store.reset();
  auto reopened = open_store();  // rebuilt from storage
  ASSERT_NO_FATAL_FAILURE(check(*reopened));
}

TEST(DataStore, RankingQueriesUseTheirIndexes) {
  TempDir dir;
  auto storage = std::make_shared<SqliteStorage>(dir.path() / "db.sqlite3", SqliteOptions{.indexes = default_sqlite_indexes()});
  // Returns SQLite's description of how it would run the query.
  auto plan = [&](const std::string& where, const std::string& order, std::int64_t limit) {
    Query q;
    q.class_name = "bongaro_user";
    q.where = parse_where(where);
    q.order = parse_order(order);
    q.limit = limit;
    return storage->explain(q);
  };
  // SQLite names a TEMP B-TREE when it has to sort the rows itself. Its absence shows that the
  // index supplies the order as well as the filter.
  for (const auto& p : {plan(R"({"score4":{ "$gte":850},"day4":123})", "-score4", 100),
                        plan(R"({"day4":123})", "-score4", 500)}) {
    EXPECT_NE(p.find("objects_by_day4_score4"), std::string::npos) << p;
    EXPECT_EQ(p.find("TEMP B-TREE"), std::string::npos) << p;
  }
  const auto total = plan("{}", "name", 1);
  EXPECT_NE(total.find("objects_by_name"), std::string::npos) << total;
  EXPECT_EQ(total.find("TEMP B-TREE"), std::string::npos) << total;
}

TEST(DataStore, ChoosesTheOrderIndexForCommonConditionsAndAnswersAlike) {
  TempDir dir;
  auto store = open_store(dir.path());
  std::mt19937 rng(5);
  // Every tenth object gets day 116, so 30 have that day and 270 have 123.
  for (int i = 0; i < 300; ++i) {
    store->create("bongaro_user", json{{"day4", i % 10 == 0 ? 116 : 123}, {"score4", static_cast<int>(rng() % 5000)},
                                       {"name", "p" + std::to_string(rng() % 50)}});
  }
  // explain() is called on the SQLite type. The cast to a reference throws std::bad_cast if the
  // store runs on another storage.
  auto& storage = dynamic_cast<SqliteStorage&>(store->storage());
  Query q;
  q.class_name = "bongaro_user";
  q.where = parse_where(R"({"day4":123,"score4":{"$gt":100}})");
  q.limit = 3;
  // With 260 of 300 matching, a page of 3 takes about 4 steps along the date index. With 4 of 300,
  // as in the next hint, it would take about 225, so filtering first is cheaper.
  q.hint = PlanHint{260, 300};  // most objects match: walking the date index finds a page at once
  EXPECT_NE(storage.explain(q).find("objects_by_create_date"), std::string::npos) << storage.explain(q);
  q.hint = PlanHint{4, 300};  // few match: filter by the pair index, then sort
  EXPECT_NE(storage.explain(q).find("objects_by_day4_score4"), std::string::npos) << storage.explain(q);
  q.order = parse_order("name");
  q.hint = PlanHint{260, 300};
  EXPECT_NE(storage.explain(q).find("objects_by_name"), std::string::npos) << storage.explain(q);

  // Whatever the plan, the answers are those of storage left to itself.
  for (const char* where : {R"({"day4":123,"score4":{"$gt":100}})", R"({"day4":123,"score4":{"$gt":4900}})",
                            R"({"day4":116})"}) {
    // There are at most 50 names for 300 objects, so ordering by name has many ties, and these
    // must fall the same way under either plan.
    for (const char* order : {"", "name", "-createDate"}) {
      for (std::int64_t skip : {0, 7}) {
        const auto answer = query(*store, "bongaro_user", where, order, 5, skip);
        // This query carries no hint and goes straight to storage, which gives the order to
        // compare with.
        Query plain;
        plain.class_name = "bongaro_user";
        plain.where = parse_where(where);
        plain.order = parse_order(order);
        plain.limit = 5;
        plain.skip = skip;
        std::vector<std::string> expected;
        for (const auto& o : storage.find(plain)) expected.push_back(o.object_id);
        std::vector<std::string> got;
        for (const auto& r : answer["results"]) got.push_back(r["objectId"]);
        EXPECT_EQ(got, expected) << where << " order " << order << " skip " << skip;
      }
    }
  }
}

TEST_P(DataStoreOnBoth, ConcurrentWritersToOneRecordLoseNoUpdate) {
  auto store = open_store();
  // All threads write into this one object, each to a member of its own. An update has to merge
  // into the latest stored state: one that started from an older copy would wipe out another
  // thread's member or set it back.
  const auto id = store->create("c", json::object()).object_id;
  constexpr int kThreads = 8, kWrites = 25;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    // t is copied because the loop goes on changing it; the rest is used by reference, which holds
    // because the threads are joined before the test ends.
    writers.emplace_back([&, t] {
      for (int i = 1; i <= kWrites; ++i) store->update("c", id, json{{"m" + std::to_string(t), i}});
    });
  }
  for (auto& w : writers) w.join();
  const auto object = json::parse(*store->get_json("c", id));
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(object["m" + std::to_string(t)], kWrites) << t;
}

// Objects read ahead for a batch must show each write of the transaction, and lose it again
// when the write is undone to its savepoint, whether its statements went out or not yet.
TEST_P(DataStoreOnBoth, ObjectsReadAheadFollowTheirTransactionsWritesAndUndos) {
  auto storage = open_storage();
  const std::string date = "2024-05-01T12:00:00.000Z";
  auto object = [&](const std::string& id, int v) {
    return StoredObject{"c", id, date, date, json{{"v", v}}.dump()};
  };
  // Reads through the transaction, so it sees writes that are not committed yet. -1 stands for an
  // object that is not there.
  auto members = [](WriteTransaction& txn, const std::string& id) {
    const auto o = txn.get("c", id);
    return o ? json::parse(o->members)["v"].get<int>() : -1;
  };
  {
    auto txn = storage->begin_write();
    ASSERT_TRUE(txn->insert(object("aaaaaaaaaaaaaaaa", 1)));
    ASSERT_TRUE(txn->insert(object("bbbbbbbbbbbbbbbb", 1)));
    txn->commit();
  }
  {
    auto txn = storage->begin_write();
    // The keys are out of order and include an unknown id and a class without objects; reading
    // ahead must not make those two appear to exist.
    const std::vector<std::pair<std::string, std::string>> keys = {
        {"c", "bbbbbbbbbbbbbbbb"}, {"c", "aaaaaaaaaaaaaaaa"}, {"c", "nosuchobject0000"}, {"other", "aaaaaaaaaaaaaaaa"}};
    txn->prefetch(keys);
    EXPECT_EQ(members(*txn, "aaaaaaaaaaaaaaaa"), 1);
    EXPECT_FALSE(txn->get("c", "nosuchobject0000").has_value());
    EXPECT_FALSE(txn->get("other", "aaaaaaaaaaaaaaaa").has_value());

    txn->savepoint();
    txn->replace(object("aaaaaaaaaaaaaaaa", 2));
    txn->release_savepoint();
    EXPECT_EQ(members(*txn, "aaaaaaaaaaaaaaaa"), 2);

    // Undone before anything of it was sent.
    txn->savepoint();
    txn->replace(object("aaaaaaaaaaaaaaaa", 3));
    // A second write to the same object within one savepoint: undoing has to return to 2, the
    // value before the savepoint, and not to 3.
    txn->replace(object("aaaaaaaaaaaaaaaa", 4));
    txn->replace(object("bbbbbbbbbbbbbbbb", 3));
    txn->rollback_to_savepoint();
    EXPECT_EQ(members(*txn, "aaaaaaaaaaaaaaaa"), 2);
    EXPECT_EQ(members(*txn, "bbbbbbbbbbbbbbbb"), 1);

    // Undone after an insert sent it.
    txn->savepoint();
    txn->replace(object("bbbbbbbbbbbbbbbb", 5));
    ASSERT_TRUE(txn->insert(object("cccccccccccccccc", 5)));
    // Comes after the insert, so the undo meets both kinds at once: the write of b has already
    // gone out, while this one may still be waiting.
    txn->replace(object("aaaaaaaaaaaaaaaa", 5));
    txn->rollback_to_savepoint();
    // The 2 comes from the savepoint released earlier. A release keeps its writes in the
    // transaction, and later undos do not reach back to it.
    EXPECT_EQ(members(*txn, "aaaaaaaaaaaaaaaa"), 2);
    EXPECT_EQ(members(*txn, "bbbbbbbbbbbbbbbb"), 1);
    EXPECT_EQ(members(*txn, "cccccccccccccccc"), -1);

    // Several writes of one object in a row: the last one stays.
    txn->savepoint();
    // The object written first is written again after another one, so the writes must not be
    // applied in an order that leaves 6 as its final value.
    txn->replace(object("aaaaaaaaaaaaaaaa", 6));
    txn->replace(object("bbbbbbbbbbbbbbbb", 6));
    txn->replace(object("aaaaaaaaaaaaaaaa", 7));
    txn->release_savepoint();
    txn->commit();
  }
  // Read from storage after the commit, so these are the stored values and not those the
  // transaction remembered.
  for (const auto& [id, v] : {std::pair{"aaaaaaaaaaaaaaaa", 7}, {"bbbbbbbbbbbbbbbb", 6}}) {
    const auto o = storage->get("c", id);
    ASSERT_TRUE(o.has_value()) << id;
    EXPECT_EQ(json::parse(o->members)["v"], v) << id;
  }
  EXPECT_FALSE(storage->get("c", "cccccccccccccccc").has_value());
}

TEST_P(DataStoreOnBoth, ConcurrentCreatesKeepTheRankIndexExact) {
  auto store = open_store();
  std::vector<std::thread> writers;
  for (int t = 0; t < 6; ++t) {
    writers.emplace_back([&, t] {
      // Thread t writes the scores t * 100 to t * 100 + 29, so no two threads share a score. At
      // 300 and above are threads 3, 4 and 5 with 30 each, which makes 90 of the 180.
      for (int i = 0; i < 30; ++i) store->create("bongaro_user", json{{"day4", 123}, {"score4", t * 100 + i}});
    });
  }
  for (auto& w : writers) w.join();
  EXPECT_EQ(query(*store, "bongaro_user", R"({"day4":123,"score4":{"$gte":300}})")["count"], 90);
  EXPECT_EQ(query(*store, "bongaro_user", R"({"day4":123})")["count"], 180);
  EXPECT_EQ(store->class_counts().at("bongaro_user"), 180);
}

// Writes that move the same few records, from many threads at once: on shared storage they
// commit side by side, and the rank index must still hear every move in the order it happened.
TEST_P(DataStoreOnBoth, ConcurrentUpdatesOfTheSameRecordsKeepTheRankIndexExact) {
  auto store = open_store();
  std::vector<std::string> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(store->create("bongaro_user", json{{"day4", 123}, {"score4", 0}}).object_id);
  std::vector<std::thread> writers;
  for (int t = 0; t < 8; ++t) {
    writers.emplace_back([&, t] {
      // Each thread has its own generator, since one shared by all would be a data race.
      std::mt19937 rng(static_cast<unsigned>(t));
      for (int i = 0; i < 40; ++i) {
        store->update("bongaro_user", ids[rng() % ids.size()], json{{"score4", static_cast<int>(rng() % 100)}});
      }
    });
  }
  for (auto& w : writers) w.join();
  for (int v : {0, 25, 50, 75, 99}) {
    Query q;
    q.class_name = "bongaro_user";
    q.where = parse_where(R"({"day4":123,"score4":{"$gte":)" + std::to_string(v) + "}}");
    ASSERT_TRUE(store->rank_index().try_count(q).has_value());
    // The final scores depend on how the threads interleave, so storage gives the expected number.
    EXPECT_EQ(*store->rank_index().try_count(q), store->storage().count(q)) << v;
  }
  Query all;
  all.class_name = "bongaro_user";
  all.where = parse_where(R"({"day4":123})");
  // Moves change scores but never the number of records. An old entry left behind would give more
  // than 5, and an empty optional would not equal 5 either.
  EXPECT_EQ(store->rank_index().try_count(all), 5);
}

TEST_P(DataStoreOnBoth, StoresHostileTextAsPlainData) {
  auto store = open_store();
  // The texts carry the quotes, comment marks and path endings that would change an SQL statement
  // or a JSON path if they were pasted into it.
  const std::string hostile[] = {"'; DROP TABLE objects; --", "\" OR 1=1 --", "quote ' and \" both",
                                 "$.name') OR 1=1 --", "\\\"\\'"};
  std::vector<std::string> ids;
  for (const auto& text : hostile) ids.push_back(store->create("c", json{{"name", text}, {"t", text}}).object_id);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const auto object = json::parse(*store->get_json("c", ids[i]));
    EXPECT_EQ(object["name"].get<std::string>(), hostile[i]);
    // dump() escapes the text for JSON, so the parsed condition holds exactly the stored string.
    // The texts all differ, hence one match each.
    const auto found = query(*store, "c", json{{"name", hostile[i]}}.dump());
    ASSERT_EQ(found["count"], 1) << i;
    EXPECT_EQ(found["results"][0]["objectId"], ids[i]);
  }
  EXPECT_EQ(store->class_counts().at("c"), 5);
}

TEST_P(DataStoreOnBoth, RefusesAnAnswerLargerThanItsBound) {
  auto storage = open_storage();
  DataStoreOptions options;
  options.max_answer_bytes = 64 * 1024;
  DataStore store(storage, options);
  // Ten objects of a little over 10 KiB each: five make about 50 KiB and fit within the 64 KiB
  // bound, while all ten make about 100 KiB and do not.
  for (int i = 0; i < 10; ++i) store.create("c", json{{"blob", std::string(10 * 1024, 'x')}});
  EXPECT_EQ(query(store, "c", "{}", "", 5)["results"].size(), 5u);
  try {
    query(store, "c", "{}", "", 10);
    ADD_FAILURE() << "answered more than the bound";
  } catch (const ApiError& e) {
    EXPECT_EQ(e.code(), "E400001");
  }
  EXPECT_EQ(query(store, "c", "{}", "", 5, 5)["results"].size(), 5u);  // still answering
}

TEST_P(DataStoreOnBoth, SetsAMemberOnEveryRecordWithAName) {
  auto store = open_store();
  for (const char* name : {"bad", "good", "bad"}) store->create("bongaro_user", json{{"name", name}});
  // Returns how many records it wrote. None had the member before, so it is added and not merely
  // changed.
  EXPECT_EQ(store->set_member_where("bongaro_user", "name", "bad", "mask", 1), 2);
  EXPECT_EQ(query(*store, "bongaro_user", R"({"mask":1})")["count"], 2);
  // Records are chosen by name and not by their present mask, so the same two are found again.
  EXPECT_EQ(store->set_member_where("bongaro_user", "name", "bad", "mask", 0), 2);
  EXPECT_EQ(query(*store, "bongaro_user", R"({"mask":1})")["count"], 0);
  // A name nobody has is no error: the result is 0.
  EXPECT_EQ(store->set_member_where("bongaro_user", "name", "nobody", "mask", 1), 0);
}

}  // namespace
}  // namespace server
