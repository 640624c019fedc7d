/*
 * Turns JSON answers of the backend into plain structs, a count or an id. The parse_ functions
 * start from raw text, the _answer functions from a value parsed earlier, and where both exist
 * they share the same reading code. A refusal is an empty optional plus a reason written to the
 * caller's string, while odd members inside a sound record fall back to defaults in read_user and
 * read_user_force.
 */
#include "src/online/online_bongaro_answer.h"

#include "src/online/ncmb_json.h"
#include "src/online/ncmb_request.h"

#include <utility>

namespace bongaro::online {
namespace {

// Callers that pass no string simply lose the reason; the refusal itself does not depend on it.
void set_error(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// "count" of a query answer; -1 when absent, not a whole number that fits, or negative.
int count_of(const nlohmann::json& object) {
  // The fallback must be negative: with 0, an answer lacking the member would pass for a real
  // count of nobody.
  const int count = ncmb::int_member(object, "count", -1);
  return count >= 0 ? count : -1;
}

}  // namespace

UserData read_user(const nlohmann::json& o) {
  UserData u;
  u.objectId = ncmb::string_member(o, "objectId");
  u.createDate = ncmb::string_member(o, "createDate");
  u.updateDate = ncmb::string_member(o, "updateDate");
  u.name = ncmb::string_member(o, "name");
  u.first = ncmb::string_member(o, "first");
  u.kingCnt = ncmb::int_member(o, "kingCnt");
  u.straightwins = ncmb::int_member(o, "straightwins");
  u.skin = ncmb::int_member(o, "skin");
  u.totalScore = ncmb::int_member(o, "totalScore");
  // Member names count from 1 and the arrays from 0, so "score1" lands in score[0] and "score7" in
  // score[6]. GetRanking relies on this shift when it reads index k - 1.
  for (std::size_t i = 0; i < u.score.size(); ++i) {
    u.score[i] = ncmb::int_member(o, "score" + std::to_string(i + 1));
    u.day[i] = ncmb::int_member(o, "day" + std::to_string(i + 1));
  }
  return u;
}

UserData_force read_user_force(const nlohmann::json& o) {
  return {ncmb::int_member(o, "mask"), ncmb::string_member(o, "name")};
}

std::optional<int> parse_count(std::string_view text, std::string* error) {
  auto object = ncmb::parse_object(text, error);
  if (!object) return std::nullopt;
  // The reason argument is empty because the pointer is never null here. The parsed object
  // outlives the call, and the result is a plain int.
  return count_answer(&*object, {}, error);
}

std::optional<int> count_answer(const nlohmann::json* value, std::string_view why_not, std::string* error) {
  const nlohmann::json* object = ncmb::object_of(value, why_not, error);
  if (!object) return std::nullopt;
  const int count = count_of(*object);
  if (count < 0) {
    set_error(error, "the answer has no count of 0 or more");
    return std::nullopt;
  }
  return count;
}

std::optional<UserData> parse_user(std::string_view text, std::string* error) {
  auto object = ncmb::parse_object(text, error);
  if (!object) return std::nullopt;
  return read_user(*object);
}

std::optional<UserData> user_answer(const nlohmann::json* value, std::string_view why_not, std::string* error) {
  const nlohmann::json* object = ncmb::object_of(value, why_not, error);
  if (!object) return std::nullopt;
  return read_user(*object);
}

std::optional<std::string> parse_created_id(std::string_view text, std::string* error) {
  auto object = ncmb::parse_object(text, error);
  if (!object) return std::nullopt;
  std::string id = ncmb::string_member(*object, "objectId");
  // An absent objectId reads as empty, so the first test catches it as well.
  if (id.empty() || !ncmb::is_safe_path_segment(id)) {
    set_error(error, "the answer has no usable objectId");
    return std::nullopt;
  }
  return id;
}

std::optional<RankingAnswer> parse_ranking(std::string_view text, std::string* error) {
  auto object = ncmb::parse_object(text, error);
  if (!object) return std::nullopt;
  return ranking_answer(&*object, {}, error);
}

std::optional<RankingAnswer> ranking_answer(const nlohmann::json* value, std::string_view why_not, std::string* error) {
  const nlohmann::json* object = ncmb::object_of(value, why_not, error);
  if (!object) return std::nullopt;
  const auto results = object->find("results");
  // An empty list passes and gives a ranking without entries; only a missing or mistyped one is
  // refused.
  if (results == object->end() || !results->is_array()) {
    set_error(error, "the answer has no list of results");
    return std::nullopt;
  }
  // Checked before the reserves, so the limit also bounds the memory taken for both lists. Exactly
  // the limit is still accepted.
  if (results->size() > ncmb::kMaxRecordsPerRead) {
    set_error(error, "the answer lists more records than a read can give");
    return std::nullopt;
  }
  RankingAnswer answer;
  // Unlike in count_answer, a missing count is no failure here: it becomes 0, and GetRanking works
  // from the results alone.
  answer.users.count = answer.force.count = ncmb::int_member(*object, "count");
  answer.users.results.reserve(results->size());
  answer.force.results.reserve(results->size());
  for (const auto& entry : *results) {
    // One bad entry refuses the whole answer, because skipping it would move every later record up
    // a place.
    if (!entry.is_object()) {
      set_error(error, "an entry of the results is not an object");
      return std::nullopt;
    }
    answer.users.results.push_back(read_user(entry));
    answer.force.results.push_back(read_user_force(entry));
  }
  return answer;
}

}  // namespace bongaro::online
