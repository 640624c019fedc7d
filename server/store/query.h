#pragma once
// A query of the data store, independent of how storage evaluates it.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server {

enum class Op { eq, ne, gt, gte, lt, lte, in, nin, exists };

struct Predicate {
  Op op;
  nlohmann::json operand;  // eq/ne: any value; ranges: number or string; in/nin: array; exists: bool
};

// All predicates on one member; members of a condition are joined by AND.
struct FieldCondition {
  std::string member;
  std::vector<Predicate> predicates;
};

struct OrderKey {
  std::string member;
  bool descending = false;
};

inline constexpr std::int64_t kDefaultLimit = 100;
inline constexpr std::int64_t kMaxLimit = 1000;
inline constexpr std::int64_t kMaxSkip = 10000;
inline constexpr std::size_t kMaxInList = 1000;

// What the caller already knows of a query's size, which storage may use to choose a plan.
struct PlanHint {
  std::int64_t matches = 0;     // objects the condition matches
  std::int64_t class_size = 0;  // objects of the class
};

struct Query {
  std::string class_name;
  std::vector<FieldCondition> where;  // one entry per member, in name order
  std::vector<OrderKey> order;        // empty: createDate descending
  std::int64_t limit = kDefaultLimit;
  std::int64_t skip = 0;
  bool count = false;
  std::optional<PlanHint> hint;
};

// objectId, createDate and updateDate: kept by the server beside the members.
bool is_builtin_member(std::string_view name);

// Parses a `where` text. Throws ApiError E400001.
std::vector<FieldCondition> parse_where(std::string_view text);

// Parses an `order` text: comma-separated keys, "-" before a key for descending.
std::vector<OrderKey> parse_order(std::string_view text);

// Builds a query from decoded query parameters (where, order, limit, skip, count; others are
// ignored). Throws ApiError E400001.
Query parse_query(std::string class_name, const std::map<std::string, std::string>& params);

}  // namespace server
