#pragma once
// The SQL of the PostgreSQL storage: a query as SQL text and its parameters, and the rows
// that answer it.
//
// A member's sort key is three expressions: its kind (absent or other 0, number 1, string 2),
// its number and its string (byte order). A configured member's name is a literal (so that
// the expression matches its index); any other member's name is a parameter.

#include "server/store/query.h"
#include "server/store/storage.h"

#include <libpq-fe.h>
#include <nlohmann/json.hpp>

#include <string>
#include <unordered_map>
#include <vector>

namespace server {

// The channel every write transaction announces its changes on.
inline constexpr const char* kChangesChannel = "bongaro_changes";

std::string dump_json(const nlohmann::json& j);

class PgSql {
 public:
  explicit PgSql(const std::vector<std::string>& indexed_members) : indexed_(indexed_members) {}

  std::string param(std::string value);
  const std::vector<std::string>& params() const { return params_; }

  // The member's JSON value and its text.
  std::string json_of(const std::string& member) { return "(data->" + name(member) + ")"; }
  std::string text_of(const std::string& member) { return "(data->>" + name(member) + ")"; }

  std::string kind(const std::string& m);
  std::string number(const std::string& m);
  std::string string(const std::string& m);

  std::string where(const Query& q);
  std::string order(const Query& q);

  // The columns of an index over (class, members...): the numbers of every member but the
  // last (the equality members of the ranking), then the last member's whole sort key.
  std::string index_columns(const std::vector<std::string>& members);

 private:
  static std::string builtin_column(const std::string& member);
  std::string name(const std::string& member);
  std::string equals(const std::string& member, const nlohmann::json& v);
  std::string in_list(const std::string& member, const nlohmann::json& list);
  std::string range(const std::string& member, const char* op, const nlohmann::json& v);
  std::string predicate_sql(const std::string& member, const Predicate& p);

  const std::vector<std::string>& indexed_;
  std::unordered_map<std::string, std::string> names_;
  std::vector<std::string> params_;
};

// SELECT object_id, create_date, update_date, doc ... for the query's page.
std::string find_sql(PgSql& b, const Query& q);

// The rows of find_sql's columns.
void visit_rows(PGresult* r, const ObjectVisitor& visit);
std::vector<StoredObject> stored_objects(PGresult* r, const std::string& class_name);

// The name of the index over these members, within PostgreSQL's length for names.
std::string index_name(const std::vector<std::string>& members);

}  // namespace server
