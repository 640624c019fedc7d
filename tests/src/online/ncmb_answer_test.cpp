/*
 * Checks how answer text from the backend becomes plain structs. parse_data reads a single record,
 * parse_datas a count with a list of records, and int_member one integer out of a parsed object.
 * Two levels of failure are kept apart: text that is not a JSON object gives no value at all,
 * while a wrong or absent member inside a good object only falls back to its default.
 */
#include "src/online/ncmb_answer.h"

#include <gtest/gtest.h>

#include <string>

#include "src/online/ncmb_json.h"

namespace bongaro {
namespace {

TEST(NCMBAnswer, CreateAnswerGivesTheObjectId) {
  const auto data = ncmb::parse_data(R"({"createDate":"2024-01-05T07:03:09.005Z","objectId":"Ab12cd34"})");
  ASSERT_TRUE(data);
  EXPECT_EQ(data->objectId, "Ab12cd34");
  EXPECT_EQ(data->createDate, "2024-01-05T07:03:09.005Z");
  EXPECT_EQ(data->updateDate, "");
}

TEST(NCMBAnswer, QueryAnswerKeepsCountAndResultsInOrderIgnoringOtherMembers) {
  const auto datas = ncmb::parse_datas(R"({"results":[
      {"objectId":"a1","name":"x","score4":9,"createDate":"c1","updateDate":"u1"},
      {"objectId":"b2","mask":1}],
    "count":37,"extra":{"deep":[1,2,3]}})");
  ASSERT_TRUE(datas);
  EXPECT_EQ(datas->count, 37);
  ASSERT_EQ(datas->results.size(), 2u);
  EXPECT_EQ(datas->results[0].objectId, "a1");
  EXPECT_EQ(datas->results[0].updateDate, "u1");
  EXPECT_EQ(datas->results[1].objectId, "b2");
  EXPECT_EQ(datas->results[1].createDate, "");
}

// A wrong type is not converted: the string "12" leaves count at 0, and an object in place of the
// results array gives an empty list.
TEST(NCMBAnswer, WrongTypesAndAbsentMembersReadAsDefaults) {
  const auto datas = ncmb::parse_datas(R"({"count":"12","results":{"objectId":"x"}})");
  ASSERT_TRUE(datas);
  EXPECT_EQ(datas->count, 0);
  EXPECT_TRUE(datas->results.empty());

  // An element that is no object still takes its place, so positions match the answer.
  const auto mixed = ncmb::parse_datas(R"({"results":[7,{"objectId":5},null,{"objectId":"z"}]})");
  ASSERT_TRUE(mixed);
  EXPECT_EQ(mixed->count, 0);
  ASSERT_EQ(mixed->results.size(), 4u);
  EXPECT_EQ(mixed->results[0].objectId, "");
  EXPECT_EQ(mixed->results[1].objectId, "");
  EXPECT_EQ(mixed->results[3].objectId, "z");
}

TEST(NCMBAnswer, IntegerMembersOnlyTakeWholeNumbersThatFit) {
  // The default passed below is -1, so -1 here means the member was refused. The limits of a
  // 32-bit int are accepted and one step beyond either is not. 3.0 counts as whole, 3.5 does not,
  // and neither a string nor a bool is turned into a number.
  const std::pair<const char*, int> cases[] = {
      {R"({"n":42})", 42},
      {R"({"n":-2147483648})", -2147483648},
      {R"({"n":2147483647})", 2147483647},
      {R"({"n":2147483648})", -1},
      {R"({"n":-2147483649})", -1},
      {R"({"n":18446744073709551615})", -1},
      {R"({"n":3.0})", 3},
      {R"({"n":3.5})", -1},
      {R"({"n":1e300})", -1},
      {R"({"n":"3"})", -1},
      {R"({"n":true})", -1},
      {R"({"n":null})", -1},
      {R"({"n":[3]})", -1},
      {R"({"m":3})", -1},
  };
  for (const auto& [text, expected] : cases) {
    const auto object = ncmb::parse_object(text);
    ASSERT_TRUE(object) << text;
    EXPECT_EQ(ncmb::int_member(*object, "n", -1), expected) << text;
  }
}

TEST(NCMBAnswer, TextThatIsNoJsonObjectFailsWithAReason) {
  // Balanced brackets nested 100000 deep: the parser has to come back with an error here too.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // Among these, one object is followed by a surplus brace, one sits inside an array, and one
  // holds the byte 0xFF, which never occurs in valid UTF-8.
  const std::string cases[] = {
      "", "   ", "not json", "{\"count\":", "{\"count\":1}}", "[{\"count\":1}]", "null", "42", "\"text\"",
      "<html><body>502 Bad Gateway</body></html>", std::string("{\"a\":\"\xff\"}"), deep,
  };
  for (const auto& text : cases) {
    std::string error;
    // The messages show only 40 characters, so the deeply nested text does not flood the output.
    EXPECT_FALSE(ncmb::parse_datas(text, &error)) << text.substr(0, 40);
    EXPECT_FALSE(error.empty()) << text.substr(0, 40);
    // The error argument may be left out.
    EXPECT_FALSE(ncmb::parse_data(text)) << text.substr(0, 40);
  }
}

}  // namespace
}  // namespace bongaro
