#pragma once
// Errors a request can end in. Every one reaches the client as {"code":"E…","error":"…"}
// with the HTTP status taken from the middle three digits of the code.

#include <cstddef>
#include <stdexcept>
#include <string>

namespace server {

class ApiError : public std::runtime_error {
 public:
  // code is "E" followed by six digits; the first three are the HTTP status.
  ApiError(std::string code, const std::string& message);

  const std::string& code() const { return code_; }
  int status() const { return status_; }

 private:
  std::string code_;
  int status_;
};

// The JSON body of an error answer.
std::string error_body(const std::string& code, const std::string& message);

namespace errors {
ApiError bad_json(const std::string& detail);             // 400 E400001
ApiError bad_request(const std::string& detail);          // 400 E400001 (bad query parameters)
ApiError bad_timestamp(const std::string& detail);        // 401 E401001
ApiError bad_session();                                   // 401 E401001
ApiError no_access();                                     // 403 E403001
ApiError bad_signature();                                 // 403 E403002
ApiError reserved_member(const std::string& member);      // 403 E403005
ApiError no_data();                                       // 404 E404001
ApiError no_such_path();                                  // 404 E404002
ApiError no_such_application();                           // 404 E404005
ApiError method_not_allowed();                            // 405 E405001
ApiError too_large();                                     // 413 E413001
ApiError too_many_requests();                             // 429 E429001
ApiError internal();                                      // 500 E500001
ApiError storage_full();                                  // 503 E503001
ApiError query_too_long();                                // 503 E503002
ApiError storage_busy();                                  // 503 E503003
ApiError too_many_storage_requests();                     // 429 E429001
ApiError class_not_open(const std::string& class_name);   // 403 E403001
ApiError object_too_large(std::size_t limit);             // 413 E413001
}  // namespace errors

}  // namespace server
