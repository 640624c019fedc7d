#pragma once
// The SQL of the SQLite storage: a query as SQL text and its bound values, and the reads
// that both the storage and its write transactions run.

#include "server/store/query.h"
#include "server/store/sqlite_connection.h"
#include "server/store/storage.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace server {

// Translates a query into SQL text and its parameters.
class SqlBuilder {
 public:
  explicit SqlBuilder(const std::vector<std::string>& indexed_members) : indexed_(indexed_members) {}

  // The sort key of a member: its number or string value, NULL for anything else.
  std::string key(const std::string& member);
  std::string where(const Query& q);
  std::string order(const Query& q);
  std::string bind(SqliteBind value);
  const std::vector<SqliteBind>& binds() const { return binds_; }

 private:
  // A literal path for a configured member (so that the expression matches its index), a
  // bound one for any other.
  std::string path(const std::string& member);
  std::string type_of(const std::string& member) { return "json_type(data," + path(member) + ")"; }

  static bool is_builtin(const std::string& member) { return is_builtin_member(member); }

  std::string bind_json_scalar(const nlohmann::json& v);
  std::string equals(const std::string& member, const nlohmann::json& v);

  // Every kind of value goes into one IN list of its own, so that the expression stays shallow
  // however long the list (SQLite refuses expressions nested 1000 deep, as OR chains are).
  std::string in_list(const std::string& member, const nlohmann::json& list);
  std::string range(const std::string& member, const char* op, bool upward, const nlohmann::json& v);
  std::string predicate_sql(const std::string& member, const Predicate& p);
  const std::vector<std::string>& indexed_;
  std::unordered_map<std::string, std::string> paths_;
  std::vector<SqliteBind> binds_;
};

// SELECT object_id, create_date, update_date, data FROM `from` ... for the query's page.
std::string find_sql(SqlBuilder& b, const Query& q, const std::string& from);

void run_find(SqliteConnection& c, const std::vector<std::string>& indexed, const Query& q, const std::string& from,
              const ObjectVisitor& visit);
std::optional<StoredObject> run_get(SqliteConnection& c, const std::string& class_name, const std::string& id);

}  // namespace server
