/*
 * Imports one JSON object per line into a class within a single write transaction, which is
 * committed only after the whole input has been read, so a bad line ends the import before
 * anything is committed.
 */
#include "server/record_import.h"

#include "server/api_error.h"
#include "server/json_input.h"
#include "server/random.h"

#include <stdexcept>

namespace server {

std::int64_t import_json_lines(Storage& storage, const std::string& class_name, std::istream& in,
                               Clock::time_point now) {
  const std::string date = format_timestamp(now);
  auto txn = storage.begin_write();
  std::int64_t imported = 0;
  std::int64_t line_number = 0;
  std::string line;
  StoredObject object{class_name, {}, date, date, {}};
  while (std::getline(in, line)) {
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    try {
      nlohmann::json members = parse_json_limited(line);
      check_members_body(members);
      if (!members.contains("acl")) members["acl"] = nlohmann::json::object();
      object.members = members.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (const ApiError& e) {
      throw std::runtime_error("line " + std::to_string(line_number) + ": " + e.what() + "; nothing was imported");
    }
    // insert returns false when it did not take the object, and a new random id is drawn until it
    // does.
    do {
      object.object_id = random_object_id();
    } while (!txn->insert(object));
    txn->loading_in_bulk(++imported);
  }
  // getline ends the loop on a read error just as at the end of input; without this check a partly
  // read file would be committed.
  if (in.bad()) throw std::runtime_error("reading failed after line " + std::to_string(line_number) + "; nothing was imported");
  txn->commit();
  return imported;
}

}  // namespace server
