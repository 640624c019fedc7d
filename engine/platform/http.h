#pragma once
// HTTP requests over libcurl's multi interface, driven from the frame loop: send() only queues,
// poll() moves every transfer on without blocking and calls the callbacks of finished ones on the
// calling thread. Transport errors and statuses of 400 and above are failures with an error text.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace engine::http {

// Capitalised: system headers define GET- and DELETE-like macros.
enum class Method { Get, Post, Put, Delete };
const char* method_name(Method m);

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
  Method method = Method::Get;
  std::string url;             // http:// or https:// only
  Headers headers;             // sent in this order
  std::string body;            // raw bytes, sent as they are (not allowed on GET)
  double timeout_seconds = 0;  // whole transfer, on the client's clock; 0 = no limit
  // Certificates to trust instead of the system's (e.g. a local server's own certificate).
  // Peer and host name are always verified.
  std::optional<std::filesystem::path> ca_file;
  std::size_t max_response_bytes = 16u << 20;  // a longer answer is a failure
  // Error statuses the caller expects (a file that may be absent): still failures, but
  // logged at debug level rather than as warnings.
  std::vector<int> expected_statuses;
  // Parse a successful answer as JSON away from the calling thread, so that a large one costs the
  // frame loop nothing; the callback then finds the value in Response::json. Text that nests
  // deeper or holds more values than these bounds is refused before parsing.
  bool parse_json = false;
  std::size_t max_json_depth = 32;
  std::size_t max_json_values = 0;  // 0: no bound
};

struct Response {
  int status = 0;       // 0 when no HTTP answer arrived
  std::string body;
  Headers headers;      // of the final answer, in arrival order
  std::string error;    // empty when ok
  bool ok = false;      // an answer with a status below 400
  // With Request::parse_json, on success: the parsed answer, or null and why in json_error.
  std::shared_ptr<const nlohmann::json> json;
  std::string json_error;
};

using Callback = std::function<void(const Response&)>;
using RequestId = std::uint64_t;
using Clock = std::function<std::chrono::steady_clock::time_point()>;

// One multi handle and its transfers. Single-threaded: call everything from one thread.
class Client {
 public:
  Client();
  ~Client();  // cancels what is still pending, without callbacks
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Starts a request and returns at once. The callback runs from a later poll(), never from
  // inside send(); a request that is invalid fails that way too.
  RequestId send(Request request, Callback on_done);
  // Moves transfers on without waiting and delivers those that finished.
  void poll();
  // Moves transfers on without waiting; those that finish wait for a later poll() to be delivered
  // (while the app is away, its transfers go on, but their answers reach it when it runs again).
  void transfer();
  // Drops a pending request; its callback never runs. False if it is not pending.
  bool cancel(RequestId id);
  void cancel_all();
  std::size_t pending() const;
  // Transfers still under way (pending() less the finished ones waiting for delivery).
  std::size_t in_flight() const;
  // What the timeouts are measured on; empty: the steady clock. Requests already sent keep
  // the deadlines they were given.
  void set_clock(Clock clock);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The client the game uses (driven by the frame loop once installed).
Client& client();
inline RequestId send(Request request, Callback on_done) { return client().send(std::move(request), std::move(on_done)); }
inline void poll() { client().poll(); }
inline void transfer() { client().transfer(); }
inline bool cancel(RequestId id) { return client().cancel(id); }
inline void cancel_all() { client().cancel_all(); }

// True for header names whose values must never reach a log (keys, signatures, tokens, ...).
bool is_secret_header(std::string_view name);

}  // namespace engine::http
