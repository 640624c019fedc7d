#pragma once
// The player's backend record and the texts of the ranking queries, apart from any transport.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace bongaro::online {

// The data-store class of the players' records.
inline constexpr const char* kUserClass = "bongaro_user";
// Most entries a ranking list asks for.
inline constexpr int kRankingLimit = 500;

// History slot of festival `festival`: (festival - 1) mod 7 with truncating division, so it is
// negative for festival numbers below 1; callers check the number first.
int day_slot(int festival);
// The slot's suffix in member names: "score" + k, "day" + k, k = slot + 1.
inline int day_key(int festival) { return day_slot(festival) + 1; }

// Records of festival n in slot k with a score of at least v:
// {"scoreK":{ "$gte":V},"dayK":N}
std::string rank_where(int k, int v, int n);
// Records of festival n in slot k: {"dayK":N}
std::string ranking_where(int k, int n);

// The twenty members of a write, in the backend's order, from the player state. A registration
// sends the fourteen slot members as 0 (`with_history` false); an upload sends the history.
nlohmann::ordered_json player_record(bool with_history);

// Length of a UTF-8 text in UTF-16 units (a character beyond U+FFFF counts 2; each byte of a
// broken sequence counts 1, as its replacement character would).
int utf16_length(std::string_view utf8);
// One "□" per UTF-16 unit of `name`.
std::string masked_name(std::string_view name);

}  // namespace bongaro::online
