#pragma once
// The REST interface, apart from the transport: authenticates a request, routes it to the
// data store and builds the answer. Every failure becomes a JSON error answer.

#include "server/base/api_error.h"
#include "server/data/data_store.h"
#include "server/api/rate_limit.h"
#include "server/store/record_schema.h"
#include "server/api/users.h"
#include "server/base/timestamp.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace server {

class AdsApi;

inline constexpr const char* kApiPrefix = "/2013-09-01/classes/";
inline constexpr const char* kUsersPath = "/2013-09-01/users";
inline constexpr const char* kVersionFilePath = "/bongaro/version_and.txt";

struct ApiRequest {
  std::string method;
  std::string target;  // the request target as received: raw path, then "?" and the raw query
  std::string host;    // the Host header
  std::optional<std::string> app_key;    // X-NCMB-Application-Key
  std::optional<std::string> timestamp;  // X-NCMB-Timestamp
  std::optional<std::string> signature;  // X-NCMB-Signature
  std::string body;
  std::string remote_address;                  // the peer's address, without its port
  std::optional<std::string> session_token;    // X-NCMB-Apps-Session-Token
};

struct ApiResponse {
  int status = 200;
  std::string body;
  // With a charset parameter: the HTTP layer compresses "application/json" answers, which
  // costs more time than it saves on the short distances this server is reached over.
  std::string content_type = "application/json; charset=utf-8";
  std::vector<std::pair<std::string, std::string>> headers;
};

// Requests a source address and a session may make: far above what a player's game sends
// (a few requests a minute, a burst of some ten when a ranking opens), also for many players
// behind one address. Each process counts its own requests.
struct RateLimits {
  bool enabled = true;
  RateLimit per_address{50, 500};
  RateLimit per_session{5, 100};
};

// What writes may take: which classes, how large an object, how many a source address makes an
// hour, and the disk room that is never used, so that the database can still commit.
struct WriteLimits {
  // Classes written without a schema, besides those the schema lists (whose writes it checks).
  std::vector<std::string> open_classes;
  std::size_t object_bytes = 4096;             // an object of a class of the schema
  std::size_t open_object_bytes = 64 * 1024;   // an object of an open class
  // Per source address, of which a sixth may come at once; 0: no quota.
  double creates_per_hour = 500;
  double sign_ups_per_hour = 500;
  // Writes are refused with 503 once the disk under `disk_path` has less free room than this.
  std::filesystem::path disk_path;             // empty: not watched
  std::uint64_t disk_reserve_bytes = std::uint64_t{256} << 20;
  std::function<std::uint64_t(const std::filesystem::path&)> free_bytes;  // empty: statvfs
};

struct ApiSettings {
  std::string app_key;
  std::string client_key;
  std::chrono::seconds timestamp_window{15 * 60};
  std::size_t max_body_bytes = 1 << 20;
  std::filesystem::path version_file;  // served at kVersionFilePath without a signature
  std::function<Clock::time_point()> clock;  // empty: the system clock
  RecordSchema schema = RecordSchema::game_default();
  RateLimits rate_limits;
  std::function<RateLimiter::Clock::time_point()> steady_clock;  // empty: the system's
  WriteLimits writes;
  SessionLimits sessions;
};

class Api {
 public:
  Api(DataStore& store, ApiSettings settings);
  ~Api();

  // Serves the house ads of `folder` under /bongaro/ads/ (see ads_api.h), writing the default
  // creatives there first if it does not exist. Call before the first request.
  void serve_ads(const std::filesystem::path& folder);

  // Reads the house ads again (the version file is read at every request anyway).
  void reload_ads();

  // Never throws: every failure is an error answer.
  ApiResponse handle(const ApiRequest& request) const;
  // handle() in two steps, so that work reaching storage can run on threads of its own: the
  // answer when memory gives it (the version file, the ads, refusals, and the queries the
  // rank index and the answer cache hold), else empty, and then handle_storage() for the
  // rest. The first step takes the request's place in its address's rate limit; the second
  // does not take it again.
  std::optional<ApiResponse> answer_from_memory(const ApiRequest& request) const;
  ApiResponse handle_storage(const ApiRequest& request) const;

  // What the rate limiters' tables hold, in bytes.
  std::size_t rate_limiter_bytes() const;

 private:
  void authenticate(const ApiRequest& request, std::string_view raw_path, std::string_view raw_query) const;
  ApiResponse version_file(const ApiRequest& request) const;
  std::optional<ApiResponse> serve(const ApiRequest& request, bool memory_only, bool rate_limit) const;
  std::optional<ApiResponse> query_from_memory(const ApiRequest& request, std::string_view raw_path,
                                               std::string_view raw_query) const;
  ApiResponse route(const ApiRequest& request, std::string_view raw_path, std::string_view raw_query,
                    const std::optional<std::string>& user) const;
  ApiResponse sign_in(const ApiRequest& request) const;
  std::optional<ApiResponse> rate_limited(const ApiRequest& request) const;
  std::optional<ApiResponse> session_rate_limited(const std::string& session_id) const;
  nlohmann::json read_body(const ApiRequest& request) const;
  // Throws what refuses a write of this kind from this request before it is tried.
  void admit_write(const ApiRequest& request, RateLimiter* quota, const char* what) const;
  void check_class_write(const std::string& class_name, const nlohmann::json& body) const;
  void check_object_size(const std::string& class_name, const nlohmann::json& members) const;
  ApiResponse storage_full(const std::exception& e) const;

  DataStore& store_;
  ApiSettings settings_;
  std::unique_ptr<AdsApi> ads_;
  Users users_;
  std::unique_ptr<RateLimiter> address_limiter_;
  std::unique_ptr<RateLimiter> session_limiter_;
  std::unique_ptr<RateLimiter> create_quota_;
  std::unique_ptr<RateLimiter> sign_up_quota_;
  // The free room last seen, and when (steady nanoseconds), read again at most once a second.
  mutable std::atomic<std::uint64_t> free_bytes_{UINT64_MAX};
  mutable std::atomic<std::int64_t> free_checked_{0};  // 0: never
};

ApiResponse error_response(const ApiError& error);

// Percent-decoding of a query component; "+" stands for a space. Empty on a broken escape.
std::optional<std::string> decode_query_component(std::string_view text);

// Decoded query parameters. Throws ApiError E400001 on broken escapes or repeated names.
std::map<std::string, std::string> decode_query(std::string_view raw_query);

// A timestamp header with its colons sent plainly and as "%3A" (one form when it has none).
std::vector<std::string> timestamp_forms(std::string_view stamp);

// The host without its port: "localhost:8443" -> "localhost", "[::1]:8443" -> "[::1]".
std::string host_without_port(std::string_view host);

}  // namespace server
