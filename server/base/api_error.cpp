/*
 * Builds the errors that end a request and the JSON text that reports them. Each function in
 * errors fixes a code and a message, and the ApiError constructor works out the HTTP status from
 * that code, so the two cannot disagree. error_body needs only the code and message, not the
 * exception.
 */
#include "server/base/api_error.h"

#include <nlohmann/json.hpp>

namespace server {

namespace {
// Reads the three digits after the "E": "E403005" goes through 4 and 40 to 403. A wrong length,
// another first letter or a non-digit among those three gives 500; the last three characters are
// not checked.
int status_of(const std::string& code) {
  if (code.size() != 7 || code[0] != 'E') return 500;
  int status = 0;
  for (int i = 1; i <= 3; ++i) {
    if (code[i] < '0' || code[i] > '9') return 500;
    status = status * 10 + (code[i] - '0');
  }
  return status;
}
}  // namespace

// status_of reads the member code_, not the parameter, which has been moved from by then. This
// relies on code_ being declared before status_ in the class.
ApiError::ApiError(std::string code, const std::string& message)
    : std::runtime_error(message), code_(std::move(code)), status_(status_of(code_)) {}

std::string error_body(const std::string& code, const std::string& message) {
  nlohmann::json body = {{"code", code}, {"error", message}};
  // A message never carries request text, but replace rather than throw if one ever does.
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace errors {
ApiError bad_json(const std::string& detail) { return {"E400001", "JSON is invalid: " + detail}; }
// Shares its code with bad_json, so only the message tells the two apart.
ApiError bad_request(const std::string& detail) { return {"E400001", detail}; }
ApiError bad_timestamp(const std::string& detail) { return {"E401001", "Authentication error by header incorrect: " + detail}; }
ApiError bad_session() { return {"E401001", "Authentication error by header incorrect: the session token is not valid."}; }
ApiError no_access() { return {"E403001", "No access with ACL."}; }
ApiError bad_signature() { return {"E403002", "Unauthorized operations for signature."}; }
ApiError reserved_member(const std::string& member) {
  return {"E403005", "Unauthorized operations for reserved member " + member + "."};
}
ApiError no_data() { return {"E404001", "No data available."}; }
ApiError no_such_path() { return {"E404002", "No such path."}; }
ApiError no_such_application() { return {"E404005", "No such application."}; }
ApiError method_not_allowed() { return {"E405001", "Method not allowed."}; }
ApiError too_large() { return {"E413001", "Request body is too large."}; }
ApiError too_many_requests() { return {"E429001", "Too many requests."}; }
ApiError internal() { return {"E500001", "Internal server error."}; }
ApiError query_too_long() { return {"E503002", "The query took too long; ask for less, or try again later."}; }
ApiError storage_busy() { return {"E503003", "The database is busy or does not answer; try again shortly."}; }
// Same code and status as too_many_requests; the message alone names the database as the cause.
ApiError too_many_storage_requests() {
  return {"E429001", "Too many requests from this address are waiting for the database."};
}
ApiError storage_full() { return {"E503001", "Storage is full; try again later."}; }
ApiError class_not_open(const std::string& class_name) {
  return {"E403001", "Objects of class " + class_name + " cannot be written here."};
}
ApiError object_too_large(std::size_t limit) {
  return {"E413001", "The object would be larger than " + std::to_string(limit) + " bytes."};
}
}  // namespace errors

}  // namespace server
