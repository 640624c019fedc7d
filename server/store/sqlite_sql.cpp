/*
 * Turns a query into SQL text with numbered placeholders and runs the reads on a SQLite
 * connection. One builder serves one statement: as the filter, sort and page clauses are written,
 * each value joins a shared list and leaves its number in the text. That list must therefore be
 * bound only after the whole text is built, as the find path does. Rows come back in a fixed
 * column order that the readers address by position.
 */
#include "server/store/sqlite_sql.h"

#include <algorithm>

namespace server {

namespace {
StoredObject read_object(const SqliteStatement& s, const std::string& class_name) {
  return StoredObject{class_name, s.text(0), s.text(1), s.text(2), s.text(3)};
}
}  // namespace

// Booleans, nulls, arrays, objects and absent members fall through the CASE to NULL. The storage
// creates its member indexes from this same text under names that don't depend on it, so after a
// change here an existing file keeps its old indexes and queries stop matching them.
std::string SqlBuilder::key(const std::string& member) {
  if (member == "objectId") return "object_id";
  if (member == "createDate") return "create_date";
  if (member == "updateDate") return "update_date";
  const std::string p = path(member);
  return "(CASE json_type(data," + p + ") WHEN 'integer' THEN json_extract(data," + p +
         ") WHEN 'real' THEN json_extract(data," + p + ") WHEN 'text' THEN json_extract(data," + p + ") END)";
}

std::string SqlBuilder::where(const Query& q) {
  std::string sql = "class = " + bind(q.class_name);
  for (const auto& condition : q.where) {
    for (const auto& predicate : condition.predicates) {
      sql += " AND " + predicate_sql(condition.member, predicate);
    }
  }
  return sql;
}

std::string SqlBuilder::order(const Query& q) {
  if (q.order.empty()) return "create_date DESC, id DESC";
  std::string sql;
  for (const auto& k : q.order) {
    sql += key(k.member) + (k.descending ? " DESC, " : " ASC, ");
  }
  // The row id breaks ties, so pages stay stable among equal keys. It follows the last key's
  // direction: createDate ascending gives "create_date ASC, id ASC", which one forward walk of an
  // index ending in the row id can deliver.
  sql += q.order.back().descending ? "id DESC" : "id ASC";
  return sql;
}

std::string SqlBuilder::bind(SqliteBind value) {
  binds_.push_back(std::move(value));
  // SQLite counts parameters from 1, so the size after the push is this value's number. As the
  // number is part of the text, the order in which the pieces are joined doesn't matter.
  return "?" + std::to_string(binds_.size());
}

std::string SqlBuilder::path(const std::string& member) {
  // The binary search needs the configured members sorted. Any other member binds its path once
  // and reuses that placeholder wherever it recurs.
  if (std::binary_search(indexed_.begin(), indexed_.end(), member)) return "'$." + member + "'";
  if (auto it = paths_.find(member); it != paths_.end()) return it->second;
  std::string placeholder = bind("$." + member);
  paths_.emplace(member, placeholder);
  return placeholder;
}

std::string SqlBuilder::bind_json_scalar(const nlohmann::json& v) {
  // The JSON library also reports unsigned values as integers, hence the second test.
  if (v.is_number_integer() && !v.is_number_unsigned()) return bind(v.get<std::int64_t>());
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(INT64_MAX)) return bind(static_cast<std::int64_t>(u));
    // SQLite integers are signed 64-bit, so 9223372036854775808 (2^63) is bound as a double.
    return bind(static_cast<double>(u));
  }
  if (v.is_number()) return bind(v.get<double>());
  return bind(v.get<std::string>());
}

std::string SqlBuilder::equals(const std::string& member, const nlohmann::json& v) {
  if (is_builtin(member)) return v.is_string() ? key(member) + " = " + bind(v.get<std::string>()) : "0";
  if (v.is_number() || v.is_string()) return key(member) + " = " + bind_json_scalar(v);
  if (v.is_boolean()) return type_of(member) + (v.get<bool>() ? " = 'true'" : " = 'false'");
  // An absent member has the SQL type NULL, not 'null', so only a stored null matches.
  if (v.is_null()) return type_of(member) + " = 'null'";
  // Arrays and objects: the same JSON value, compared in the compact form both sides share.
  const std::string kind = v.is_array() ? "'array'" : "'object'";
  // The type test keeps a string member holding the text [1] from equalling the array [1].
  return "(" + type_of(member) + " = " + kind + " AND json_extract(data," + path(member) + ") = " +
         bind(v.dump()) + ")";
}

std::string SqlBuilder::in_list(const std::string& member, const nlohmann::json& list) {
  std::vector<const nlohmann::json*> scalars, composites;
  std::vector<std::string> kinds;  // json_type names of true, false and null
  for (const auto& v : list) {
    if (v.is_number() || v.is_string()) {
      scalars.push_back(&v);
    } else if (v.is_boolean()) {
      kinds.push_back(v.get<bool>() ? "'true'" : "'false'");
    } else if (v.is_null()) {
      kinds.push_back("'null'");
    } else {
      composites.push_back(&v);
    }
  }
  // Built-in columns hold text, so list entries other than strings are skipped; with none left the
  // condition is false.
  if (is_builtin(member)) {
    std::string sql = key(member) + " IN (";
    bool first = true;
    for (const auto* v : scalars) {
      if (!v->is_string()) continue;
      sql += (first ? "" : ",") + bind(v->get<std::string>());
      first = false;
    }
    return first ? "0" : sql + ")";
  }
  std::vector<std::string> terms;
  if (!scalars.empty()) {
    std::string sql = key(member) + " IN (";
    for (std::size_t i = 0; i < scalars.size(); ++i) sql += (i ? "," : "") + bind_json_scalar(*scalars[i]);
    terms.push_back(sql + ")");
  }
  if (!kinds.empty()) {
    std::string sql = type_of(member) + " IN (";
    for (std::size_t i = 0; i < kinds.size(); ++i) sql += (i ? "," : "") + kinds[i];
    terms.push_back(sql + ")");
  }
  if (!composites.empty()) {
    std::string sql = "(" + type_of(member) + " IN ('array','object') AND json_extract(data," + path(member) + ") IN (";
    for (std::size_t i = 0; i < composites.size(); ++i) sql += (i ? "," : "") + bind(composites[i]->dump());
    terms.push_back(sql + "))");
  }
  // An empty list matches nothing, which makes its negation match every object of the class.
  if (terms.empty()) return "0";
  std::string sql = "(";
  for (std::size_t i = 0; i < terms.size(); ++i) sql += (i ? " OR " : "") + terms[i];
  return sql + ")";
}

std::string SqlBuilder::range(const std::string& member, const char* op, bool upward, const nlohmann::json& v) {
  const std::string k = key(member);
  if (is_builtin(member)) return v.is_string() ? k + op + bind(v.get<std::string>()) : "0";
  if (v.is_number()) {
    // Numbers sort below every string: bound the range above by the smallest string.
    return upward ? "(" + k + op + bind_json_scalar(v) + " AND " + k + " < '')" : k + op + bind_json_scalar(v);
  }
  // Below a string such as 'm' SQLite also sorts every number, so the second bound keeps numbers
  // out.
  return upward ? k + op + bind_json_scalar(v) : "(" + k + op + bind_json_scalar(v) + " AND " + k + " >= '')";
}

std::string SqlBuilder::predicate_sql(const std::string& member, const Predicate& p) {
  switch (p.op) {
    case Op::eq: return equals(member, p.operand);
    // With the member absent, comparing its NULL key to 5 yields NULL; coalesce turns that into 0,
    // so the object counts as not equal.
    case Op::ne: return "coalesce(" + equals(member, p.operand) + ", 0) = 0";
    case Op::gt: return range(member, " > ", true, p.operand);
    case Op::gte: return range(member, " >= ", true, p.operand);
    case Op::lt: return range(member, " < ", false, p.operand);
    case Op::lte: return range(member, " <= ", false, p.operand);
    case Op::in: return in_list(member, p.operand);
    case Op::nin: return "coalesce(" + in_list(member, p.operand) + ", 0) = 0";
    case Op::exists:
      if (is_builtin(member)) return p.operand.get<bool>() ? "1" : "0";
      // A member stored as null still has a type, so it exists.
      return type_of(member) + (p.operand.get<bool>() ? " IS NOT NULL" : " IS NULL");
  }
  return "0";
}
std::string find_sql(SqlBuilder& b, const Query& q, const std::string& from) {
  std::string sql = "SELECT object_id, create_date, update_date, data FROM " + from + " WHERE " + b.where(q);
  sql += " ORDER BY " + b.order(q);
  // The page limits are bound last, after the filter and sort have added their values.
  sql += " LIMIT " + b.bind(q.limit) + " OFFSET " + b.bind(q.skip);
  return sql;
}

void run_find(SqliteConnection& c, const std::vector<std::string>& indexed, const Query& q, const std::string& from,
              const ObjectVisitor& visit) {
  SqlBuilder b(indexed);
  const std::string sql = find_sql(b, q, from);
  SqliteStatement s(c, sql);
  s.bind(b.binds());
  while (s.step()) {
    // The visitor gets views of the current row, which the next step invalidates, so it must copy
    // what it keeps.
    visit(ObjectView{column_view(s.raw(), 0), column_view(s.raw(), 1), column_view(s.raw(), 2), column_view(s.raw(), 3)});
  }
}

std::optional<StoredObject> run_get(SqliteConnection& c, const std::string& class_name, const std::string& id) {
  SqliteStatement s(c, "SELECT object_id, create_date, update_date, data FROM objects WHERE class = ?1 AND object_id = ?2");
  s.bind({class_name, id});
  // The table's unique (class, object_id) pair allows one row at most, so a single step settles
  // it.
  if (!s.step()) return std::nullopt;
  return read_object(s, class_name);
}

}  // namespace server
