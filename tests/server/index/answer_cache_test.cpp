#include "server/index/answer_cache.h"

#include "tests/server/support.h"

#include <algorithm>
#include <random>
#include <thread>

namespace server {
namespace {

using nlohmann::json;
using std::chrono::steady_clock;

Query make_query(const std::string& where, const std::string& order, std::int64_t limit = kDefaultLimit,
                 std::int64_t skip = 0) {
  Query q;
  q.class_name = "bongaro_user";
  q.where = parse_where(where);
  q.order = parse_order(order);
  q.limit = limit;
  q.skip = skip;
  return q;
}

// What storage itself answers, in the answer's form.
std::string storage_results(Storage& storage, const Query& q) {
  std::string out;
  bool first = true;
  storage.find(q, [&](const ObjectView& o) {
    if (!first) out += ',';
    first = false;
    append_object_json(out, o);
  });
  return out;
}

std::string results_in(const std::string& text) {
  const auto answer = json::parse(text);
  std::string out;
  for (const auto& r : answer["results"]) out += (out.empty() ? "" : ",") + r.dump();
  return out;
}

std::string results_of(DataStore& store, const Query& q) { return results_in(store.query_json(q)); }

std::string normalised(const std::string& results) {
  return results.empty() ? "" : json::parse("[" + results + "]").dump();
}

// The queries the cache answers, and a few it leaves to storage, each asked three times (the
// first wants a list, the second reads it, the third is answered from it).
struct Asked {
  const char* where;
  const char* order;
  std::int64_t limit;
  std::int64_t skip;
};
const Asked kQueries[] = {
    {R"({"score4":{ "$gte":V},"day4":123})", "-score4", 100, 0},  // the game's rank query
    {R"({"score4":{ "$gte":V},"day4":123})", "-score4", 3, 0},
    {R"({"day4":123})", "-score4", 500, 0},                       // its ranking list
    {R"({"day4":123})", "-score4", 3, 4},                         // a page at the list's end
    {R"({"day4":123})", "-score4", 1, 7},                         // its last object
    {R"({"day4":123,"score4":{"$gt":V,"$lte":700}})", "-score4", 2, 1},
    {R"({"day4":123,"score4":V})", "-score4", 100, 0},
    {R"({"day4":"123"})", "-score4", 100, 0},                     // a string festival is another list
    {R"({"day4":122})", "-score4", 100, 0},                       // a festival the list holds whole
    {R"({"day4":123,"score4":{"$gt":V}})", "", 1, 0},             // the count alone: the newest match
    {R"({"day4":122,"score4":{"$lt":V}})", "", 2, 0},
    {R"({"day4":123,"score4":{"$ne":V}})", "-score4", 100, 0},    // storage's
    {R"({"day4":123})", "score4", 100, 0},                        // storage's
};

class AnswerCacheOnBoth : public testing::BothStores {
 protected:
  std::unique_ptr<DataStore> open_cached_store() {
    DataStoreOptions options;
    // Lists shorter than the festival, so that objects move in and out of them.
    options.answer_cache = AnswerCacheOptions{8, 4, 64};
    return std::make_unique<DataStore>(open_storage(), options);
  }
};
BONGARO_ON_BOTH_STORES(AnswerCacheOnBoth);

TEST_P(AnswerCacheOnBoth, AnswersWhatStorageAnswersThroughWritesThatMoveObjectsInAndOut) {
  auto store = open_cached_store();
  std::mt19937 rng(7);
  std::vector<std::string> ids;
  int tie = 0;  // a score held at the end of the festival's list
  int from_memory = 0;
  for (int i = 0; i < 30; ++i) {
    json r{{"name", "ゴリラ" + std::to_string(i)}, {"day4", i % 5 == 0 ? 122 : 123}, {"score4", rng() % 1000}};
    if (i == 3) r["score4"] = "900";  // strings sort above every number
    if (i == 4) r.erase("score4");
    if (i == 5) r["score4"] = 500;  // ties go by insertion order
    if (i == 6) r["score4"] = 500;
    ids.push_back(store->create("bongaro_user", r).object_id);
  }
  const std::function<void()> writes[] = {
      [&] { store->update("bongaro_user", ids[7], json{{"score4", 5000}}); },      // into the top
      [&] { store->update("bongaro_user", ids[7], json{{"score4", 1}}); },         // and out again
      [&] { store->update("bongaro_user", ids[8], json{{"name", "改名"}}); },       // a listed object's text
      [&] { store->update("bongaro_user", ids[9], json{{"day4", 122}}); },         // to another festival
      [&] { ids.push_back(store->create("bongaro_user", json{{"day4", 123}, {"score4", 999}}).object_id); },
      [&] { store->update("bongaro_user", ids.back(), json{{"name", "最新"}}); },  // the newest object's text
      [&] { ids.push_back(store->create("bongaro_user", json{{"day4", 123}, {"score4", 0}}).object_id); },
      [&] { store->set_member_where("bongaro_user", "name", "ゴリラ10", "mask", 1); },
      [&] {
        // A tie with the list's last object: the later write sorts first and takes its place.
        const auto festival = make_query(R"({"day4":123})", "-score4", 8);
        const auto listed = json::parse("[" + storage_results(store->storage(), festival) + "]");
        tie = listed.back()["score4"].get<int>();
        store->update("bongaro_user", ids.back(), json{{"score4", tie}});  // from below every list
      },
  };
  auto check = [&](const std::string& after) {
    for (const auto& asked : kQueries) {
      for (int v : {0, 500, 900, 5000, tie}) {
        std::string where = asked.where;
        if (const auto at = where.find('V'); at != std::string::npos) where.replace(at, 1, std::to_string(v));
        const Query q = make_query(where, asked.order, asked.limit, asked.skip);
        const auto truth = normalised(storage_results(store->storage(), q));
        for (int time = 0; time < 3; ++time) {
          EXPECT_EQ(normalised(results_of(*store, q)), truth) << where << " " << asked.order << " after " << after;
        }
        // What memory alone answers (on the I/O threads) is the same answer, or none.
        if (const auto held = store->query_json_from_memory(q)) {
          ++from_memory;
          EXPECT_EQ(normalised(results_in(*held)), truth) << where << " " << asked.order << " after " << after;
        }
      }
    }
  };
  check("the creates");
  EXPECT_GT(store->answer_cache().lists(), 0u);
  EXPECT_GT(from_memory, 0);
  for (std::size_t i = 0; i < std::size(writes); ++i) {
    writes[i]();
    check("write " + std::to_string(i));
  }
}

// A list read from storage while a change that concerns it arrives is not kept.
TEST(AnswerCache, KeepsNoListThatAChangeOvertook) {
  AnswerCache cache(default_rank_pairs(), AnswerCacheOptions{10, 10, 64});
  int reads = 0;
  bool overtake = false;
  std::string stored_name = "old";
  const AnswerCache::Reader read = [&](const Query&, const ObjectVisitor& visit) {
    ++reads;
    const std::string members = json{{"day4", 123}, {"score4", 10}, {"name", stored_name}}.dump();
    if (overtake) {
      // The object's new name commits and is announced while the old one is on its way here.
      overtake = false;
      stored_name = "new";
      cache.changed(Change{"bongaro_user", json::parse(members), json{{"day4", 123}, {"score4", 10}}, "a"});
    }
    visit(ObjectView{"a", "2024-05-01T12:00:00.000Z", "2024-05-01T12:00:00.000Z", members});
  };
  const Query q = make_query(R"({"day4":123})", "-score4");
  auto answer = [&] {
    std::string out;
    return cache.append_results(q, out, read) ? out : std::string("(storage)");
  };

  EXPECT_EQ(answer(), "(storage)");  // wanted once: not read yet
  EXPECT_EQ(reads, 0);
  overtake = true;
  EXPECT_NE(answer().find("\"old\""), std::string::npos);  // what storage held when it read
  EXPECT_EQ(cache.lists(), 0u);
  EXPECT_NE(answer().find("\"new\""), std::string::npos);  // read again
  EXPECT_EQ(reads, 2);
  EXPECT_NE(answer().find("\"new\""), std::string::npos);  // and kept
  EXPECT_EQ(reads, 2);

  // A change far below the list's last object leaves it; one that reaches it drops it.
  cache.changed(Change{"bongaro_user", std::nullopt, json{{"day4", 122}, {"score4", 99}}, "b"});
  EXPECT_EQ(cache.lists(), 1u);
  cache.changed(Change{"bongaro_user", std::nullopt, json{{"day4", 123}, {"score4", 1}}, "c"});
  EXPECT_EQ(cache.lists(), 0u);  // the list held the whole festival: every newcomer belongs in it
  answer();
  EXPECT_EQ(cache.lists(), 1u);
  cache.clear();
  EXPECT_EQ(cache.lists(), 0u);
}

// A count with a high score bound, asked without an order: the newest objects hold none of its
// matches, but the festival's ranking list holds them all, unless equal creation dates leave
// their order to storage.
TEST(AnswerCache, AnswersTheNewestMatchesFromTheRankingListWhenItHoldsThemAll) {
  struct Stored {
    std::string id;
    std::string date;
    int score;
  };
  for (const bool tie : {false, true}) {
    // The two newest score low; the ranking list (3) holds the top three.
    std::vector<Stored> stored = {{"a", "2024-05-01T12:00:01.000Z", 60}, {"b", "2024-05-01T12:00:02.000Z", 50},
                                  {"c", "2024-05-01T12:00:03.000Z", 40}, {"d", "2024-05-01T12:00:04.000Z", 30},
                                  {"e", "2024-05-01T12:00:05.000Z", 20}, {"f", "2024-05-01T12:00:06.000Z", 10}};
    if (tie) stored[0].date = stored[1].date;
    AnswerCache cache(default_rank_pairs(), AnswerCacheOptions{3, 2, 64});
    int reads = 0;
    const AnswerCache::Reader read = [&](const Query& q, const ObjectVisitor& visit) {
      ++reads;
      auto rows = stored;
      std::sort(rows.begin(), rows.end(), [&](const Stored& x, const Stored& y) {
        return q.order.empty() ? x.date > y.date : x.score > y.score;
      });
      rows.resize(std::min(rows.size(), static_cast<std::size_t>(q.limit)));
      for (const auto& r : rows) visit(ObjectView{r.id, r.date, r.date, json{{"day4", 123}, {"score4", r.score}}.dump()});
    };
    auto answer = [&](std::int64_t limit, std::int64_t skip) {
      std::string out;
      const Query q = make_query(R"({"day4":123,"score4":{"$gt":45}})", "", limit, skip);
      if (!cache.append_results(q, out, read)) return std::string("(storage)");
      std::string ids;
      for (const auto& o : json::parse("[" + out + "]")) ids += o["objectId"].get<std::string>();
      return ids;
    };
    for (int time = 0; time < 3; ++time) answer(1, 0);  // both lists wanted, then read
    EXPECT_EQ(reads, 2) << tie;
    EXPECT_EQ(answer(1, 0), tie ? "(storage)" : "b") << tie;
    EXPECT_EQ(answer(2, 0), tie ? "(storage)" : "ba") << tie;
    EXPECT_EQ(answer(5, 1), tie ? "(storage)" : "a") << tie;
    EXPECT_EQ(reads, 2) << tie;
    // A bound the ranking list does not reach is storage's.
    std::string out;
    EXPECT_FALSE(cache.append_results(make_query(R"({"day4":123,"score4":{"$gt":35}})", "", 1), out, read));
  }
}

// Lists are bounded in number: a stream of festivals asked once each reads none of them.
TEST(AnswerCache, ReadsNothingForQueriesAskedOnceAndHoldsBoundedLists) {
  AnswerCache cache(default_rank_pairs(), AnswerCacheOptions{10, 10, 4});
  int reads = 0;
  const AnswerCache::Reader read = [&](const Query&, const ObjectVisitor&) { ++reads; };
  std::string out;
  for (int day = 1; day <= 100; ++day) {
    EXPECT_FALSE(cache.append_results(make_query("{\"day4\":" + std::to_string(day) + "}", "-score4"), out, read));
  }
  EXPECT_EQ(reads, 0);
  for (int time = 0; time < 3; ++time) {
    for (int day = 1; day <= 4; ++day) {
      cache.append_results(make_query("{\"day4\":" + std::to_string(day) + "}", "-score4"), out, read);
    }
  }
  EXPECT_EQ(reads, 4);
  EXPECT_EQ(cache.lists(), 4u);
  EXPECT_EQ(out, "");  // empty festivals
}

// Several processes on one database: another process's write reaches this one's cached
// answers no later than its counts.
class AnswerCacheShared : public testing::SharedPostgres {
 protected:
  std::unique_ptr<DataStore> open_store() const {
    DataStoreOptions options;
    options.answer_cache = AnswerCacheOptions{5, 5, 64};
    return SharedPostgres::open_store(options);
  }
};

TEST_F(AnswerCacheShared, AnotherProcesssWriteReachesTheCachedAnswersWithItsCount) {
  auto reading = open_store();
  auto writing = open_store();
  std::vector<std::string> ids;
  for (int i = 0; i < 20; ++i) {
    ids.push_back(writing->create("bongaro_user", json{{"day4", 123}, {"score4", i * 10}}).object_id);
  }
  const Query rank = make_query(R"({"score4":{ "$gte":50},"day4":123})", "-score4");
  const Query newest = make_query(R"({"day4":123,"score4":{"$gt":50}})", "", 1);
  auto counted = [&](const std::string& where, std::int64_t n) {
    const auto deadline = steady_clock::now() + std::chrono::seconds(5);
    while (reading->rank_index().try_count(make_query(where, "")) != n) {
      if (steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  };
  ASSERT_TRUE(counted(R"({"day4":123})", 20));
  for (int time = 0; time < 3; ++time) {
    EXPECT_EQ(normalised(results_of(*reading, rank)), normalised(storage_results(reading->storage(), rank)));
    EXPECT_EQ(normalised(results_of(*reading, newest)), normalised(storage_results(reading->storage(), newest)));
  }
  ASSERT_EQ(reading->answer_cache().lists(), 2u);

  const std::function<void()> writes[] = {
      [&] { writing->update("bongaro_user", ids[0], json{{"score4", 10000}}); },
      [&] { writing->update("bongaro_user", ids[0], json{{"name", "改名"}, {"score4", 10001}}); },
      [&] { writing->create("bongaro_user", json{{"day4", 123}, {"score4", 65}}); },
  };
  const char* counts[] = {R"({"day4":123,"score4":10000})", R"({"day4":123,"score4":10001})",
                          R"({"day4":123,"score4":65})"};
  for (std::size_t i = 0; i < std::size(writes); ++i) {
    writes[i]();
    ASSERT_TRUE(counted(counts[i], 1)) << i;
    // Counted here: the cached answers hold it too.
    EXPECT_EQ(normalised(results_of(*reading, rank)), normalised(storage_results(reading->storage(), rank))) << i;
    EXPECT_EQ(normalised(results_of(*reading, newest)), normalised(storage_results(reading->storage(), newest))) << i;
  }
}

}  // namespace
}  // namespace server
