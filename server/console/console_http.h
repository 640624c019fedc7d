#pragma once
// The web console's requests and answers, apart from the transport that carries them.

#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace server::console {

struct ConsoleRequest {
  std::string method;
  std::string target;                         // raw path, then "?" and the raw query
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string remote_address;

  const std::string* header(const std::string& lower_name) const {
    auto it = headers.find(lower_name);
    return it == headers.end() ? nullptr : &it->second;
  }
};

struct ConsoleResponse {
  int status = 200;
  std::string content_type = "text/html; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

}  // namespace server::console
