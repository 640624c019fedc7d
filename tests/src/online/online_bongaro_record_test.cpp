// The record, the query texts, masking and the reading of answers, without any transport.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/platform/preference_store.h"
#include "src/online/online_bongaro_answer.h"
#include "src/online/online_bongaro_record.h"
#include "src/state/key.h"

namespace bongaro {
namespace {

TEST(OnlineBongaroRecord, SlotsAndQueryTexts) {
  struct Case {
    int festival;
    int key;
  };
  for (const Case c : {Case{1, 1}, {7, 7}, {8, 1}, {123, 4}, {124, 5}}) {
    EXPECT_EQ(online::day_key(c.festival), c.key) << c.festival;
  }
  // The exact bytes matter: the backend parses them, and the signature covers them.
  EXPECT_EQ(online::rank_where(4, 850, 123), R"({"score4":{ "$gte":850},"day4":123})");
  EXPECT_EQ(online::rank_where(1, 0, 8), R"({"score1":{ "$gte":0},"day1":8})");
  EXPECT_EQ(online::ranking_where(4, 123), R"({"day4":123})");
}

TEST(OnlineBongaroRecord, TwentyMembersInOrderFromThePlayerState) {
  engine::PreferenceStore store;
  engine::set_preferences(&store);
  Key::Init();
  Key::SaveName("ゴリラ7");
  Key::SaveFirstTime("2023-01-01 10:00:00Z");
  Key::SaveKingCnt(3);
  Key::SaveStraightwins(2);
  Key::SaveSkinID(5);
  Key::SaveSkin(1, 2, 3);  // not the selected skin: must not be sent as "skin"
  Key::SaveToday(123);
  Key::SaveAddHistory(850, 0, 123);
  Key::SaveAddHistory(40, 2, 122);

  const auto upload = online::player_record(true);
  std::vector<std::string> names;
  for (const auto& [name, value] : upload.items()) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"name", "first", "kingCnt", "straightwins", "skin", "totalScore",
                                             "score1", "score2", "score3", "score4", "score5", "score6", "score7",
                                             "day1", "day2", "day3", "day4", "day5", "day6", "day7"}));
  EXPECT_EQ(upload.dump(),
            R"({"name":"ゴリラ7","first":"2023-01-01 10:00:00Z","kingCnt":3,"straightwins":2,"skin":5,)"
            R"("totalScore":0,"score1":0,"score2":0,"score3":40,"score4":850,"score5":0,"score6":0,"score7":0,)"
            R"("day1":0,"day2":0,"day3":122,"day4":123,"day5":0,"day6":0,"day7":0})");

  // A registration carries the same members with the slots at 0.
  const auto registration = online::player_record(false);
  EXPECT_EQ(registration.size(), 20u);
  EXPECT_EQ(registration["score4"], 0);
  EXPECT_EQ(registration["day4"], 0);
  EXPECT_EQ(registration["kingCnt"], 3);
  engine::set_preferences(nullptr);
}

TEST(OnlineBongaroRecord, MaskCountsUtf16Units) {
  struct Case {
    std::string name;
    int units;
  };
  const std::vector<Case> cases = {
      {"", 0},
      {"abcde", 5},
      {"ゴリラ12", 5},
      {"𠮷野家", 4},        // a character beyond U+FFFF is two units
      {"a\xff" "b", 3},     // a stray byte stands for one replacement character
      {"\xe3\x82", 2},      // a cut sequence: each byte
      {"\xc0\xaf", 2},      // an overlong form is no character
  };
  for (const Case& c : cases) {
    EXPECT_EQ(online::utf16_length(c.name), c.units) << c.name;
    std::string expected;
    for (int i = 0; i < c.units; ++i) expected += "□";
    EXPECT_EQ(online::masked_name(c.name), expected) << c.name;
  }
}

TEST(OnlineBongaroAnswer, CountMustBeAWholeNumberOfZeroOrMore) {
  struct Case {
    const char* text;
    std::optional<int> count;
  };
  const std::vector<Case> cases = {
      {R"({"count":2,"results":[]})", 2},
      {R"({"count":0})", 0},
      {R"({"count":3.0})", 3},
      {R"({"results":[]})", std::nullopt},  // no count is no rank, not rank 0
      {R"({"count":-1})", std::nullopt},
      {R"({"count":"2"})", std::nullopt},
      {R"({"count":2.5})", std::nullopt},
      {R"([1,2])", std::nullopt},
      {"<html>busy</html>", std::nullopt},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(online::parse_count(c.text, &why), c.count) << c.text;
    EXPECT_EQ(why.empty(), c.count.has_value()) << c.text;
  }
}

TEST(OnlineBongaroAnswer, CreatedIdMustBeUsableInAPath) {
  EXPECT_EQ(online::parse_created_id(R"({"objectId":"aB3_x-9","createDate":"2023-01-01T10:00:00.000Z"})"), "aB3_x-9");
  for (const char* bad : {R"({"createDate":"x"})", R"({"objectId":""})", R"({"objectId":"../classes"})",
                          R"({"objectId":"a?where=1"})", R"({"objectId":7})", "null"}) {
    std::string why;
    EXPECT_FALSE(online::parse_created_id(bad, &why)) << bad;
    EXPECT_FALSE(why.empty()) << bad;
  }
}

TEST(OnlineBongaroAnswer, RankingReadsBothShapesOfEveryEntry) {
  const auto ranking = online::parse_ranking(
      R"({"count":2,"results":[)"
      R"({"objectId":"a","name":"ゴリラ1","skin":3,"score4":900,"day4":123,"mask":1,"extra":[1]},)"
      R"({"objectId":"b","name":"ゴリラ2","score4":"oops"}]})");
  ASSERT_TRUE(ranking);
  ASSERT_EQ(ranking->users.results.size(), 2u);
  ASSERT_EQ(ranking->force.results.size(), 2u);
  EXPECT_EQ(ranking->users.results[0].objectId, "a");
  EXPECT_EQ(ranking->users.results[0].skin, 3);
  EXPECT_EQ(ranking->users.results[0].score[3], 900);
  EXPECT_EQ(ranking->users.results[0].day[3], 123);
  EXPECT_EQ(ranking->force.results[0].mask, 1);
  EXPECT_EQ(ranking->force.results[0].name, "ゴリラ1");
  // Members are lenient: a mistyped one reads as 0.
  EXPECT_EQ(ranking->users.results[1].score[3], 0);
  EXPECT_EQ(ranking->force.results[1].mask, 0);

  // The frame is not: these must not pass for an empty list.
  for (const char* bad : {R"({"count":0})", R"({"results":{}})", R"({"results":[{"name":"a"},3]})", "[]", ""}) {
    std::string why;
    EXPECT_FALSE(online::parse_ranking(bad, &why)) << bad;
    EXPECT_FALSE(why.empty()) << bad;
  }
  // No read answers more records than the backend's largest page, nor nests deeper than records do.
  auto list_of = [](std::size_t n) {
    std::string text = R"({"count":1,"results":[)";
    for (std::size_t i = 0; i < n; ++i) text += i ? ",{}" : "{}";
    return text + "]}";
  };
  EXPECT_TRUE(online::parse_ranking(list_of(1000)));
  std::string why;
  EXPECT_FALSE(online::parse_ranking(list_of(1001), &why));
  EXPECT_NE(why.find("more records"), std::string::npos);
  const std::string deep = R"({"count":1,"results":[{"name":)" + std::string(20, '[') + std::string(20, ']') + "}]}";
  EXPECT_FALSE(online::parse_ranking(deep, &why));
  EXPECT_NE(why.find("deeper"), std::string::npos);
}

}  // namespace
}  // namespace bongaro
