#pragma once
// The answer shapes of the players' records. Members are read leniently (absent or mistyped
// gives 0 or empty), but an answer whose frame is wrong (not an object, a count that is missing
// or negative, results that are not a list of objects) is refused with a reason, so that a broken
// answer never passes for an empty ranking or a rank of 0.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "src/state/key.h"

namespace bongaro {

struct UserData {
  std::string objectId;
  std::string createDate;
  std::string updateDate;
  std::string name;
  std::string first;
  int kingCnt = 0;
  int straightwins = 0;
  int skin = 0;
  int totalScore = 0;
  std::array<int, Key::kHistoryLength> score{};  // score1 ... score7
  std::array<int, Key::kHistoryLength> day{};    // day1 ... day7
};

struct UserDatas {
  int count = 0;
  std::vector<UserData> results;
};

// The members of a record that the operators maintain: 1 in `mask` hides the name in lists.
struct UserData_force {
  int mask = 0;
  std::string name;
};

struct UserDatas_force {
  int count = 0;
  std::vector<UserData_force> results;
};

namespace online {

UserData read_user(const nlohmann::json& object);
UserData_force read_user_force(const nlohmann::json& object);

// The answer to a count query: its "count", a whole number of 0 or more.
std::optional<int> parse_count(std::string_view text, std::string* error = nullptr);
// One record (a read by id).
std::optional<UserData> parse_user(std::string_view text, std::string* error = nullptr);
// A created object's id; refused when it is empty or could not name the object in a later path.
std::optional<std::string> parse_created_id(std::string_view text, std::string* error = nullptr);

// A list query read with both shapes, entry i of each describing the same record.
struct RankingAnswer {
  UserDatas users;
  UserDatas_force force;
};
// More than a read can give (ncmb::kMaxRecordsPerRead) is refused too.
std::optional<RankingAnswer> parse_ranking(std::string_view text, std::string* error = nullptr);

// The same readings of an answer parsed already: null when it could not be, `why_not` saying why.
std::optional<int> count_answer(const nlohmann::json* value, std::string_view why_not, std::string* error = nullptr);
std::optional<UserData> user_answer(const nlohmann::json* value, std::string_view why_not, std::string* error = nullptr);
std::optional<RankingAnswer> ranking_answer(const nlohmann::json* value, std::string_view why_not,
                                            std::string* error = nullptr);

}  // namespace online
}  // namespace bongaro
