/*
 * Turns the text parameters of a request into a Query that storage can evaluate. parse_query
 * drives it: parse_where reads the JSON condition into one FieldCondition per member, and
 * parse_order splits the key list. Each operand passes through make_predicate, which checks its
 * type against the operator, so code that evaluates a parsed Predicate can rely on the operand
 * types listed in the header. Input that breaks a rule ends in an exception, and no partly filled
 * Query is returned.
 */
#include "server/store/query.h"

#include "server/base/api_error.h"
#include "server/base/json_input.h"

#include <charconv>

namespace server {

namespace {
constexpr int kMaxWhereDepth = 16;
constexpr std::size_t kMaxOrderKeys = 16;
constexpr std::size_t kMaxWhereMembers = 64;

// Leaves op untouched when the name is unknown. There is no "$eq" entry: equality is written as a
// plain value, so {"$eq": 1} is refused as an unknown operator.
bool op_from_name(std::string_view name, Op& op) {
  static const std::pair<std::string_view, Op> ops[] = {
      {"$ne", Op::ne}, {"$gt", Op::gt}, {"$gte", Op::gte}, {"$lt", Op::lt},         {"$lte", Op::lte},
      {"$in", Op::in}, {"$nin", Op::nin}, {"$exists", Op::exists}};
  for (const auto& [n, o] : ops) {
    if (n == name) {
      op = o;
      return true;
    }
  }
  return false;
}

// {"__type":"Date","iso":"..."} is how clients name an instant; the built-in dates compare as text.
const nlohmann::json* date_iso(const nlohmann::json& v) {
  // The size must be exactly 2, so an object with a further key stays an ordinary value. The
  // pointer returned points into v and lives no longer than v does.
  if (!v.is_object() || v.size() != 2) return nullptr;
  auto type = v.find("__type");
  auto iso = v.find("iso");
  if (type == v.end() || iso == v.end() || *type != "Date" || !iso->is_string()) return nullptr;
  return &*iso;
}

nlohmann::json normalise_operand(const std::string& member, const nlohmann::json& v) {
  // Unwrapping here is what lets a Date object pass the range check in make_predicate, since it
  // becomes a string. On any other member it stays an object, so $gt with a Date is refused there.
  if (is_builtin_member(member)) {
    if (const auto* iso = date_iso(v)) return *iso;
  }
  return v;
}

Predicate make_predicate(const std::string& member, Op op, const nlohmann::json& raw) {
  nlohmann::json operand = normalise_operand(member, raw);
  switch (op) {
    case Op::gt:
    case Op::gte:
    case Op::lt:
    case Op::lte:
      if (!operand.is_number() && !operand.is_string()) {
        throw errors::bad_request("a range operator needs a number or a string");
      }
      break;
    case Op::in:
    case Op::nin:
      if (!operand.is_array()) throw errors::bad_request("$in and $nin need an array");
      if (operand.size() > kMaxInList) throw errors::bad_request("$in and $nin take at most 1000 values");
      // The list length is checked before this walk. Dates inside the list are unwrapped one by
      // one, because the call above saw only the array as a whole.
      for (auto& element : operand) element = normalise_operand(member, element);
      break;
    case Op::exists:
      if (!operand.is_boolean()) throw errors::bad_request("$exists needs true or false");
      break;
    case Op::eq:
    case Op::ne: break;
  }
  return Predicate{op, std::move(operand)};
}

// One key starting with "$" makes the whole object a set of operators, so {"$gt": 1, "a": 2} fails
// on "a" as an unknown operator. An object without such a key, {} and a Date included, is a value
// to compare for equality.
bool has_operator_keys(const nlohmann::json& v) {
  if (!v.is_object()) return false;
  for (const auto& item : v.items()) {
    if (!item.key().empty() && item.key()[0] == '$') return true;
  }
  return false;
}

std::int64_t parse_integer(const std::string& text, const char* what) {
  std::int64_t value = 0;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(begin, end, value);
  // from_chars stops at the first character it can't use, so "12x" is caught by ptr != end; a
  // value beyond 64 bits is caught by ec. Leading spaces and "+" are refused too, while "-5"
  // parses and is left to the caller's range check.
  if (text.empty() || ec != std::errc{} || ptr != end) {
    throw errors::bad_request(std::string(what) + " must be an integer");
  }
  return value;
}
}  // namespace

bool is_builtin_member(std::string_view name) {
  return name == "objectId" || name == "createDate" || name == "updateDate";
}

std::vector<FieldCondition> parse_where(std::string_view text) {
  std::vector<FieldCondition> where;
  if (text.empty()) return where;
  const nlohmann::json doc = parse_json_limited(text, kMaxWhereDepth);
  if (!doc.is_object()) throw errors::bad_json("where must be a JSON object");
  if (doc.size() > kMaxWhereMembers) throw errors::bad_request("where takes at most 64 members");
  for (const auto& [member, value] : doc.items()) {
    if (!is_valid_name(member)) throw errors::bad_request("invalid member name in where");
    // {"score1": {"$gte": 10, "$lt": 20}} becomes one condition with two predicates, both of which
    // must hold.
    FieldCondition condition{member, {}};
    if (has_operator_keys(value)) {
      for (const auto& [op_name, operand] : value.items()) {
        Op op{};
        if (!op_from_name(op_name, op)) throw errors::bad_request("unknown operator in where");
        condition.predicates.push_back(make_predicate(member, op, operand));
      }
    } else {
      condition.predicates.push_back(make_predicate(member, Op::eq, value));
    }
    where.push_back(std::move(condition));
  }
  return where;
}

std::vector<OrderKey> parse_order(std::string_view text) {
  std::vector<OrderKey> order;
  if (text.empty()) return order;
  while (true) {
    const auto comma = text.find(',');
    // Without a comma, find gives npos and substr takes the rest of the text. For "-score1,name"
    // the first pass yields score1 descending, the second name ascending. A trailing comma leaves
    // an empty last key, which goes through the name check like the others.
    std::string_view key = text.substr(0, comma);
    OrderKey k;
    if (!key.empty() && key[0] == '-') {
      k.descending = true;
      key.remove_prefix(1);
    }
    if (!is_valid_name(key)) throw errors::bad_request("invalid key in order");
    k.member = std::string(key);
    order.push_back(std::move(k));
    // Checked inside the loop so that a long list stops at its 17th key instead of being read to
    // its end.
    if (order.size() > kMaxOrderKeys) throw errors::bad_request("order takes at most 16 keys");
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return order;
}

// A parameter that is absent keeps the default from Query. An empty text is accepted for where,
// order and count, but not for limit or skip, where parse_integer refuses it.
Query parse_query(std::string class_name, const std::map<std::string, std::string>& params) {
  Query q;
  q.class_name = std::move(class_name);
  if (auto it = params.find("where"); it != params.end()) q.where = parse_where(it->second);
  if (auto it = params.find("order"); it != params.end()) q.order = parse_order(it->second);
  if (auto it = params.find("limit"); it != params.end()) {
    q.limit = parse_integer(it->second, "limit");
    if (q.limit < 1 || q.limit > kMaxLimit) throw errors::bad_request("limit must be between 1 and 1000");
  }
  if (auto it = params.find("skip"); it != params.end()) {
    q.skip = parse_integer(it->second, "skip");
    if (q.skip < 0) throw errors::bad_request("skip must be 0 or more");
    // Every skipped object is read and dropped: a deep skip costs as much as its answer.
    if (q.skip > kMaxSkip) throw errors::bad_request("skip must be at most " + std::to_string(kMaxSkip));
  }
  if (auto it = params.find("count"); it != params.end()) {
    if (it->second == "1") {
      q.count = true;
    } else if (it->second != "0" && !it->second.empty()) {
      throw errors::bad_request("count must be 1");
    }
  }
  return q;
}

}  // namespace server
