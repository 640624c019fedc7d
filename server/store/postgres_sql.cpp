/*
 * Writes a Query as SQL text with numbered parameters, and turns the rows that come back into
 * objects. A PgSql gathers parameters while its fragments are written, so text and parameters
 * belong together and must come from the same instance. Filters, sort orders and index definitions
 * share the kind, number and string expressions, because PostgreSQL uses an expression index only
 * where the query repeats its expression.
 */
#include "server/store/postgres_sql.h"

#include "server/store/postgres_connection.h"

#include <algorithm>
#include <functional>

namespace server {

// Invalid UTF-8 is replaced rather than thrown on, which is dump's default.
std::string dump_json(const nlohmann::json& j) {
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Numbers follow the order of the calls, not the place in the text: the first value is $1.
std::string PgSql::param(std::string value) {
  params_.push_back(std::move(value));
  return "$" + std::to_string(params_.size());
}

// Sorts mixed values by type: numbers before strings when ascending, and everything else, a
// missing member included, ahead of both.
std::string PgSql::kind(const std::string& m) {
  return "(CASE jsonb_typeof" + json_of(m) + " WHEN 'number' THEN 1 WHEN 'string' THEN 2 ELSE 0 END)";
}
// The CASE keeps the cast away from other types, where text such as "abc" would fail the whole
// statement; they give NULL instead.
std::string PgSql::number(const std::string& m) {
  return "(CASE WHEN jsonb_typeof" + json_of(m) + " = 'number' THEN " + text_of(m) + "::numeric END)";
}
// The "C" collation compares bytes, so the order does not depend on the database's locale.
std::string PgSql::string(const std::string& m) {
  return "((CASE WHEN jsonb_typeof" + json_of(m) + " = 'string' THEN " + text_of(m) + " END) COLLATE \"C\")";
}

// Call only after is_builtin_member: any name but the first two falls through to update_date.
std::string PgSql::builtin_column(const std::string& member) {
  if (member == "objectId") return "object_id";
  if (member == "createDate") return "create_date";
  return "update_date";
}

std::string PgSql::where(const Query& q) {
  std::string sql = "class = " + param(q.class_name);
  for (const auto& condition : q.where) {
    for (const auto& predicate : condition.predicates) sql += " AND " + predicate_sql(condition.member, predicate);
  }
  return sql;
}

// A member sorts by type, then as a number, then as a string. The closing id breaks ties, so pages
// cut by LIMIT and OFFSET have a definite order; it follows the last key's direction, which lets
// one index serve both when read backwards.
std::string PgSql::order(const Query& q) {
  if (q.order.empty()) return "create_date DESC, id DESC";
  std::string sql;
  for (const auto& k : q.order) {
    const char* dir = k.descending ? " DESC, " : " ASC, ";
    if (is_builtin_member(k.member)) {
      sql += builtin_column(k.member) + dir;
    } else {
      sql += kind(k.member) + dir + number(k.member) + dir + string(k.member) + dir;
    }
  }
  sql += q.order.back().descending ? "id DESC" : "id ASC";
  return sql;
}

// For level and score: class, number(level), then kind, number and string of score, then id.
// Leading members are held as numbers only, so they serve numeric equality; the last one matches
// what order() writes. The list must not be empty.
std::string PgSql::index_columns(const std::vector<std::string>& members) {
  std::string sql = "class";
  for (std::size_t i = 0; i + 1 < members.size(); ++i) sql += ", " + number(members[i]);
  const auto& last = members.back();
  sql += ", " + kind(last) + ", " + number(last) + ", " + string(last) + ", id";
  return sql;
}

// Indexed names are written as literals, since a placeholder would not match the index's
// expression; the binary search needs indexed_ sorted. Another name gets one placeholder, reused
// wherever it occurs again.
std::string PgSql::name(const std::string& member) {
  if (std::binary_search(indexed_.begin(), indexed_.end(), member)) return "'" + member + "'";
  if (auto it = names_.find(member); it != names_.end()) return it->second;
  std::string placeholder = param(member);
  names_.emplace(member, placeholder);
  return placeholder;
}

// A number is compared as numeric, so 1 equals 1.0. A builtin column holds text, so any other
// operand matches nothing.
std::string PgSql::equals(const std::string& member, const nlohmann::json& v) {
  if (is_builtin_member(member)) {
    return v.is_string() ? builtin_column(member) + " = " + param(v.get<std::string>()) : "false";
  }
  if (v.is_number()) return number(member) + " = " + param(v.dump()) + "::numeric";
  if (v.is_string()) return string(member) + " = " + param(v.get<std::string>());
  return json_of(member) + " = " + param(v.dump()) + "::jsonb";
}

// Splits the list by type so that each value meets the expression equals() would use: [1, "a",
// null] becomes three terms joined by OR. Each type takes one parameter however long the list is,
// which keeps the text, and so the prepared statement, the same. An empty list matches nothing.
std::string PgSql::in_list(const std::string& member, const nlohmann::json& list) {
  nlohmann::json numbers = nlohmann::json::array(), strings = nlohmann::json::array(),
                 others = nlohmann::json::array();
  for (const auto& v : list) {
    if (v.is_number()) {
      numbers.push_back(v);
    } else if (v.is_string()) {
      strings.push_back(v);
    } else {
      others.push_back(v);
    }
  }
  if (is_builtin_member(member)) {
    if (strings.empty()) return "false";
    return builtin_column(member) + " IN (SELECT jsonb_array_elements_text(" + param(strings.dump()) + "::jsonb))";
  }
  std::vector<std::string> terms;
  if (!numbers.empty()) {
    terms.push_back(number(member) + " IN (SELECT jsonb_array_elements_text(" + param(numbers.dump()) +
                    "::jsonb)::numeric)");
  }
  if (!strings.empty()) {
    terms.push_back(string(member) + " IN (SELECT jsonb_array_elements_text(" + param(strings.dump()) + "::jsonb))");
  }
  if (!others.empty()) {
    terms.push_back(json_of(member) + " IN (SELECT jsonb_array_elements(" + param(others.dump()) + "::jsonb))");
  }
  if (terms.empty()) return "false";
  std::string sql = "(";
  for (std::size_t i = 0; i < terms.size(); ++i) sql += (i ? " OR " : "") + terms[i];
  return sql + ")";
}

// Values of another type than the operand give NULL and do not match. For a member that is not
// builtin the operand must be a number or a string; get throws on others.
std::string PgSql::range(const std::string& member, const char* op, const nlohmann::json& v) {
  if (is_builtin_member(member)) {
    return v.is_string() ? builtin_column(member) + op + param(v.get<std::string>()) : "false";
  }
  if (v.is_number()) return number(member) + op + param(v.dump()) + "::numeric";
  return string(member) + op + param(v.get<std::string>());
}

std::string PgSql::predicate_sql(const std::string& member, const Predicate& p) {
  switch (p.op) {
    case Op::eq: return equals(member, p.operand);
    // Comparing a string member with 5 gives NULL, and NOT NULL would drop the row. The coalesce
    // makes it false first, so the row counts as different; nin does the same.
    case Op::ne: return "NOT coalesce(" + equals(member, p.operand) + ", false)";
    case Op::gt: return range(member, " > ", p.operand);
    case Op::gte: return range(member, " >= ", p.operand);
    case Op::lt: return range(member, " < ", p.operand);
    case Op::lte: return range(member, " <= ", p.operand);
    case Op::in: return in_list(member, p.operand);
    case Op::nin: return "NOT coalesce(" + in_list(member, p.operand) + ", false)";
    case Op::exists:
      if (is_builtin_member(member)) return p.operand.get<bool>() ? "true" : "false";
      return std::string(p.operand.get<bool>() ? "" : "NOT ") + "(data ? " + param(member) + ")";
  }
  return "false";
}

std::string find_sql(PgSql& b, const Query& q) {
  // visit_rows reads these four columns by position, so their order must not change.
  std::string sql = "SELECT object_id, create_date, update_date, doc FROM objects WHERE " + b.where(q);
  sql += " ORDER BY " + b.order(q);
  sql += " LIMIT " + b.param(std::to_string(q.limit)) + "::bigint OFFSET " + b.param(std::to_string(q.skip)) + "::bigint";
  return sql;
}

// The views point into r, so a visitor must copy what it keeps beyond the result's life, as
// stored_objects does.
void visit_rows(PGresult* r, const ObjectVisitor& visit) {
  const int rows = PQntuples(r);
  for (int i = 0; i < rows; ++i) {
    visit(ObjectView{value_at(r, i, 0), value_at(r, i, 1), value_at(r, i, 2), value_at(r, i, 3)});
  }
}

std::vector<StoredObject> stored_objects(PGresult* r, const std::string& class_name) {
  std::vector<StoredObject> out;
  visit_rows(r, [&](const ObjectView& o) {
    out.push_back(StoredObject{class_name, std::string(o.object_id), std::string(o.create_date),
                               std::string(o.update_date), std::string(o.members)});
  });
  return out;
}

// For level and score this is objects_by_level_score. A long name keeps 44 bytes, an underscore
// and at most 15 digits, 60 in all.
std::string index_name(const std::vector<std::string>& members) {
  std::string name = "objects_by";
  for (const auto& m : members) name += "_" + m;
  if (name.size() <= 60) return name;
  // PostgreSQL cuts names at 63 bytes; keep long ones apart by a hash of the whole.
  return name.substr(0, 44) + "_" + std::to_string(std::hash<std::string>{}(name) % 1000000000000000ull);
}

}  // namespace server
