/*
 * Checks how request text becomes a query: conditions written as JSON, a comma-separated order,
 * and string parameters for limit, skip and count. The accepting tests look inside the parsed
 * result, where a condition is a member name with its list of predicates, each an operator and an
 * operand. The rejecting tests run tables of malformed text and expect ApiError. No storage is
 * opened and no state is shared, so the tests can run in any order.
 */
#include "server/base/api_error.h"
#include "server/store/query.h"

#include <gtest/gtest.h>

namespace server {
namespace {

TEST(Query, ParsesTheConditionsOfTheRankingQueries) {
  const auto where = parse_where("{\"score4\":{ \"$gte\":850},\"day4\":123}");
  ASSERT_EQ(where.size(), 2u);
  // The text names score4 first, but conditions come back in member name order, so day4 is at
  // index 0.
  EXPECT_EQ(where[0].member, "day4");
  ASSERT_EQ(where[0].predicates.size(), 1u);
  EXPECT_EQ(where[0].predicates[0].op, Op::eq);
  EXPECT_EQ(where[0].predicates[0].operand, 123);
  EXPECT_EQ(where[1].member, "score4");
  EXPECT_EQ(where[1].predicates[0].op, Op::gte);
  EXPECT_EQ(where[1].predicates[0].operand, 850);
  EXPECT_TRUE(parse_where("{}").empty());
  EXPECT_TRUE(parse_where("").empty());
}

TEST(Query, ReadsEveryOperator) {
  const auto where = parse_where(
      R"({"a":{"$gt":1,"$gte":2,"$lt":3,"$lte":4,"$ne":5,"$in":[6],"$nin":["x"],"$exists":true},"b":{"c":1}})");
  ASSERT_EQ(where.size(), 2u);
  // Eight operators on one member stay together as eight predicates of a single condition.
  EXPECT_EQ(where[0].predicates.size(), 8u);
  // An object without operators is an equality with that object.
  ASSERT_EQ(where[1].predicates.size(), 1u);
  EXPECT_EQ(where[1].predicates[0].op, Op::eq);
  EXPECT_EQ(where[1].predicates[0].operand, nlohmann::json({{"c", 1}}));
}

TEST(Query, TurnsDateObjectsOnBuiltInDatesIntoText) {
  const auto where = parse_where(R"({"createDate":{"$gte":{"__type":"Date","iso":"2024-01-01T00:00:00.000Z"}}})");
  ASSERT_EQ(where.size(), 1u);
  // The operand is the bare iso text, without its wrapping object. Dates of this fixed width sort
  // as text in time order.
  EXPECT_EQ(where[0].predicates[0].operand, "2024-01-01T00:00:00.000Z");
}

TEST(Query, RejectsBadConditions) {
  const char* bad[] = {
      "[]",
      "1",
      "{\"a\":",
      "{\"a\":1}x",
      "{\"a; DROP TABLE objects\":1}",
      "{\"a'\":1}",
      "{\"\":1}",
      "{\"$or\":[{\"a\":1}]}",
      "{\"a\":{\"$gt\":true}}",
      "{\"a\":{\"$gt\":[1]}}",
      "{\"a\":{\"$in\":1}}",
      "{\"a\":{\"$exists\":1}}",
      "{\"a\":{\"$regex\":\"x\"}}",
      "{\"a\":{\"$gt\":1,\"b\":2}}",
      "{\"a\":\"\xff\"}",
      "{\"a\":1e999}",
  };
  // The explicit try lets the code and status be checked as well as the throw. An entry that
  // parses is reported and the loop goes on to the next.
  for (const char* text : bad) {
    try {
      parse_where(text);
      ADD_FAILURE() << "accepted " << text;
    } catch (const ApiError& e) {
      EXPECT_EQ(e.code(), "E400001") << text;
      EXPECT_EQ(e.status(), 400);
    }
  }
  // Deeply nested conditions are refused before parsing.
  std::string deep = "{\"a\":" + std::string(10000, '[') + std::string(10000, ']') + "}";
  EXPECT_THROW(parse_where(deep), ApiError);
  std::string in_list = "{\"a\":{\"$in\":[";
  for (int i = 0; i < 1001; ++i) in_list += (i ? ",1" : "1");
  EXPECT_THROW(parse_where(in_list + "]}}"), ApiError);
  std::string many = "{";
  // The names m0 to m64 differ on purpose: repeated keys would collapse into one member and never
  // reach 65.
  for (int i = 0; i < 65; ++i) many += (i ? ",\"m" : "\"m") + std::to_string(i) + "\":1";
  EXPECT_THROW(parse_where(many + "}"), ApiError);
}

TEST(Query, ParsesOrderKeys) {
  const auto order = parse_order("-score4,name,createDate");
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0].member, "score4");
  EXPECT_TRUE(order[0].descending);
  EXPECT_EQ(order[1].member, "name");
  EXPECT_FALSE(order[1].descending);
  EXPECT_TRUE(parse_order("").empty());
  for (const char* bad : {"-", "a,,b", "a,", "a b", "a;DROP TABLE objects", "--a", "a)"}) {
    EXPECT_THROW(parse_order(bad), ApiError) << bad;
  }
}

TEST(Query, ChecksLimitSkipAndCount) {
  // An empty order means no order, and a parameter the parser does not know is ignored.
  const auto q = parse_query("c", {{"limit", "500"}, {"skip", "20"}, {"count", "1"}, {"order", ""}, {"extra", "x"}});
  EXPECT_EQ(q.limit, 500);
  EXPECT_EQ(q.skip, 20);
  EXPECT_TRUE(q.count);
  EXPECT_TRUE(q.order.empty());
  const auto defaults = parse_query("c", {});
  EXPECT_EQ(defaults.limit, 100);
  EXPECT_EQ(defaults.skip, 0);
  EXPECT_FALSE(defaults.count);
  EXPECT_EQ(parse_query("c", {{"skip", "10000"}}).skip, 10000);

  // Together with the accepted skip of 10000, the entry 10001 pins the upper bound. The
  // twenty-digit values do not fit in 64 bits and must be refused, not wrapped.
  const std::map<std::string, std::string> bad[] = {
      {{"limit", "0"}},      {{"limit", "1001"}}, {{"limit", "99999999999999999999"}}, {{"limit", "-1"}},
      {{"limit", "1x"}},     {{"limit", ""}},     {{"skip", "-1"}},                    {{"skip", "1e3"}},
      {{"skip", "99999999999999999999"}},         {{"count", "yes"}},   {{"skip", "10001"}},
  };
  for (const auto& params : bad) {
    EXPECT_THROW(parse_query("c", params), ApiError) << params.begin()->first << "=" << params.begin()->second;
  }
}

}  // namespace
}  // namespace server
