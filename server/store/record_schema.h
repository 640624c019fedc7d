#pragma once
// What a class's objects may hold: members and their types, ranges and lengths. Writes to a
// class with a schema are refused, naming the member, when a member breaks it; nothing is
// stored then. Classes without a schema stay schemaless.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <string>

namespace server {

struct MemberRule {
  enum class Type { string, integer, number, boolean } type = Type::string;
  std::int64_t min = 0;          // integer
  std::int64_t max = 0;          // integer
  std::size_t max_length = 0;    // string: characters (code points); 0 for no bound
};

class RecordSchema {
 public:
  // No schema for any class.
  RecordSchema() = default;

  // The game's record: the twenty members of "bongaro_user" and nothing else.
  static RecordSchema game_default();

  // {"class": {"member": {"type": "integer", "min": 0, "max": 9}, ...}, ...}; "type" is one of
  // string (with "max_length"), integer (with "min" and "max"), number, boolean. Throws
  // std::invalid_argument naming what is wrong.
  static RecordSchema from_json(const nlohmann::json& description);

  // Throws ApiError E400001 naming the first member that breaks the class's schema. "acl" is
  // always allowed (the body check has seen to its shape).
  void check(const std::string& class_name, const nlohmann::json& body) const;

  bool has(const std::string& class_name) const { return classes_.count(class_name) != 0; }
  // Whether classes it does not list are closed to writes (the game's and a described
  // schema); a schema of no class ("none") leaves every class open.
  bool lists_classes() const { return lists_classes_; }

 private:
  bool lists_classes_ = false;
  std::map<std::string, std::map<std::string, MemberRule>> classes_;
};

}  // namespace server
