/*
 * Runs the HTTP client against a server on the loopback interface. A test sends a request, then
 * polls until the callback has stored the answer, as callbacks come from poll() and not from
 * send(). The cases cover what goes over the wire, failures and timeouts, parsed JSON, cancelling
 * and what reaches the log. Server handlers run on other threads, so the counts they share with
 * the tests are atomic.
 */
#include "engine/platform/http.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "tests/support/server_thread.h"

namespace engine::http {
namespace {

using namespace std::chrono_literals;

// A local server: /echo answers with the method, the body and the request's headers; /status/N
// answers N; /slow answers after a second (or ?ms=); /big answers two megabytes.
class LocalServer {
 public:
  // Registers the routes first and starts listening last.
  LocalServer() {
    server_.Get("/echo", [](const httplib::Request& req, httplib::Response& res) { echo(req, res); });
    server_.Post("/echo", [](const httplib::Request& req, httplib::Response& res) { echo(req, res); });
    server_.Put("/echo", [](const httplib::Request& req, httplib::Response& res) { echo(req, res); });
    server_.Delete("/echo", [](const httplib::Request& req, httplib::Response& res) { echo(req, res); });
    auto status = [](const httplib::Request& req, httplib::Response& res) {
      // The digits in the path become the status: /status/503 answers 503.
      res.status = std::stoi(req.matches[1]);
      res.set_content("status page", "text/plain");
    };
    server_.Get(R"(/status/(\d+))", status);
    server_.Post(R"(/status/(\d+))", status);
    server_.Get("/slow", [this](const httplib::Request& req, httplib::Response& res) {
      // Counted before the sleep, so a test can tell that a request has arrived long before its
      // answer.
      ++slow_started_;
      int ms = req.has_param("ms") ? std::stoi(req.get_param_value("ms")) : 1000;
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      res.set_content("finally", "text/plain");
    });
    server_.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      // 2 MiB, twice the limit that the size test sets.
      res.set_content(std::string(2u << 20, 'x'), "application/octet-stream");
    });
    server_.Post("/json", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.body, "application/json");
    });
    // Told once an answer has been written.
    server_.set_logger([this](const httplib::Request& req, const httplib::Response&) {
      if (req.path == "/slow") ++slow_answered_;
    });
    server_.set_tcp_nodelay(true);  // else each answer waits for a delayed ACK
    listening_.emplace(server_);
  }
  std::string url(const std::string& path) const { return "http://" + listening_->host() + path; }
  // Requests for /slow that have arrived, and those answered.
  int slow_started() const { return slow_started_; }
  int slow_answered() const { return slow_answered_; }

 private:
  static void echo(const httplib::Request& req, httplib::Response& res) {
    res.set_header("X-Method", req.method);
    res.set_header("X-Body-Length", std::to_string(req.body.size()));
    // Sends the request's own headers back under a prefix: "X-First" returns as "X-Got-X-First".
    // Names outside these two groups, such as Host, are left out. The headers are a multimap, so a
    // name sent twice comes back twice.
    for (const auto& [name, value] : req.headers) {
      if (name.rfind("X-", 0) == 0 || name == "Content-Type") res.headers.emplace("X-Got-" + name, value);
    }
    res.set_content(req.body, "application/octet-stream");
  }

  httplib::Server server_;
  std::atomic<int> slow_started_{0};
  std::atomic<int> slow_answered_{0};
  std::optional<bongaro::testing::ServerThread> listening_;  // stops first: the handlers count above
};

// Polls until `done` holds or 10 s pass, the way the frame loop would.
template <class Pred>
bool drive(Client& client, Pred done) {
  // Real time, independent of any clock a test gives the client.
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    client.poll();
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Finds the first header with exactly this name, case included. The marker tells a missing header
// from one with an empty value.
std::string header(const Response& r, const std::string& name) {
  for (const auto& [n, v] : r.headers) {
    if (n == name) return v;
  }
  return "<absent>";
}

Request to(std::string url) {
  Request r;
  r.url = std::move(url);
  return r;
}

// Lets a test build and adjust a request inside a single expression.
template <class Edit>
Request to(std::string url, Edit edit) {
  Request r = to(std::move(url));
  edit(r);
  return r;
}

// Finds a port that refuses connections: binding to port 0 makes the system pick a free one,
// getsockname() tells which, and closing the socket frees it again.
int refused_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);  // nothing listens there now
  return ntohs(addr.sin_port);
}

class HttpTest : public ::testing::Test {
 protected:
  // Sends one request and polls until its answer arrives.
  Response fetch(Request request) {
    std::optional<Response> got;
    client_.send(std::move(request), [&](const Response& r) { got = r; });
    EXPECT_TRUE(drive(client_, [&] { return got.has_value(); })) << "no answer";
    // Without an answer the test is marked as failed but goes on with a blank response, so its
    // later checks can still run.
    return got.value_or(Response{});
  }

  LocalServer server_;
  // Declared after the server and so destroyed before it.
  Client client_;
};

TEST_F(HttpTest, EachMethodSendsItsHeadersAndBody) {
  // The length is given because the text holds NUL bytes, at which a plain C string would end. The
  // ten characters and the literal's closing NUL make the 11 bytes expected below.
  const std::string body("a\0b\0\xff\r\nend", 11);
  for (Method m : {Method::Get, Method::Post, Method::Put, Method::Delete}) {
    SCOPED_TRACE(method_name(m));
    Request req;
    req.method = m;
    req.url = server_.url("/echo");
    req.headers = {{"X-First", "1"}, {"X-Dup", "a"}, {"X-Dup", "b"}, {"Content-Type", "application/json"}};
    if (m != Method::Get) req.body = body;
    Response r = fetch(req);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(header(r, "X-Method"), method_name(m));
    EXPECT_EQ(header(r, "X-Got-X-First"), "1");
    EXPECT_EQ(header(r, "X-Got-Content-Type"), "application/json");
    int dups = 0;
    // Counts the two values one by one. Had they been merged into a single "a, b", the count would
    // be 0.
    for (const auto& [n, v] : r.headers) dups += n == "X-Got-X-Dup" && (v == "a" || v == "b");
    EXPECT_EQ(dups, 2);
    EXPECT_EQ(r.body, m == Method::Get ? std::string() : body);
    EXPECT_EQ(header(r, "X-Body-Length"), m == Method::Get ? "0" : "11");
  }
}

// The body looks like form data on purpose: it must still go out as plain bytes.
TEST_F(HttpTest, ABodyWithoutAContentTypeIsNotSentAsAForm) {
  Request req;
  req.method = Method::Post;
  req.url = server_.url("/echo");
  req.body = "k=v";
  Response r = fetch(req);
  EXPECT_EQ(header(r, "X-Got-Content-Type"), "application/octet-stream");
  EXPECT_EQ(r.body, "k=v");
}

TEST_F(HttpTest, FailuresCarryAnErrorTextAndTheStatus) {
  // The status is 0 where no HTTP answer came. Parts such as "onnect" leave out the first letter,
  // so they match with or without a capital.
  struct Case {
    const char* name;
    Request request;
    int status;
    std::string error_part;
  };
  Request not_found = to(server_.url("/status/404"));
  Request server_error = to(server_.url("/status/503"));
  // The client gives up after 0.2 s, well before the server's 0.6 s.
  Request timeout = to(server_.url("/slow?ms=600"), [](Request& r) { r.timeout_seconds = 0.2; });
  Request refused = to("http://127.0.0.1:" + std::to_string(refused_port()) + "/");
  // The .invalid domain is reserved and never resolves.
  Request unknown_host = to("http://no-such-host.invalid/", [](Request& r) { r.timeout_seconds = 5; });
  // The limit is 1 MiB and the body 2 MiB. The status line arrives before the limit is passed, so
  // the case expects 200 along with the failure.
  Request too_big = to(server_.url("/big"), [](Request& r) { r.max_response_bytes = 1u << 20; });
  Request file_scheme = to("file:///etc/passwd");
  // The line break would start a second header on the wire, so the value is refused and nothing is
  // sent.
  Request bad_header = to(server_.url("/echo"), [](Request& r) { r.headers = {{"X-A", "v\r\nX-Injected: 1"}}; });
  Request get_with_body = to(server_.url("/echo"), [](Request& r) { r.body = "x"; });
  const Case cases[] = {
      {"404", not_found, 404, "404"},
      {"503", server_error, 503, "503"},
      {"timeout", timeout, 0, "timed out"},
      {"refused", refused, 0, "onnect"},
      {"unknown host", unknown_host, 0, "resolve"},
      {"too big", too_big, 200, "larger than"},
      {"file scheme", file_scheme, 0, "rotocol"},
      {"header injection", bad_header, 0, "invalid value for header"},
      {"GET with a body", get_with_body, 0, "cannot carry a body"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Response r = fetch(c.request);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.error.find(c.error_part), std::string::npos) << r.error;
  }
  // An error status gives the server's status line as the error text and keeps the body.
  EXPECT_EQ(fetch(not_found).error, "HTTP/1.1 404 Not Found");
  EXPECT_EQ(fetch(not_found).body, "status page");
}

TEST_F(HttpTest, TimeoutsRunOnTheClientsClock) {
  std::atomic<int> elapsed_ms{0};
  // The test moves this clock by hand, so three seconds pass without waiting. It is set before the
  // first send, as deadlines are reckoned from it.
  client_.set_clock([&] { return std::chrono::steady_clock::time_point{} + std::chrono::milliseconds(elapsed_ms.load()); });
  std::optional<Response> late, in_time;
  client_.send(to(server_.url("/slow?ms=300"), [](Request& r) { r.timeout_seconds = 3; }), [&](const Response& r) { late = r; });
  // The first request was sent at 0 and is due at 3000 ms; the second is sent at 2900 and due at
  // 5900. So at 3000 the first fails while the second has used 100 ms, and the clock then stands
  // still until its answer comes.
  elapsed_ms = 2900;
  client_.send(to(server_.url("/slow?ms=300"), [](Request& r) { r.timeout_seconds = 3; }),
               [&](const Response& r) { in_time = r; });
  client_.poll();
  EXPECT_FALSE(late.has_value()) << "2.9 s of its 3";
  elapsed_ms = 3000;
  client_.poll();
  ASSERT_TRUE(late.has_value()) << "failed at its deadline, without waiting for the server";
  EXPECT_FALSE(late->ok);
  EXPECT_EQ(late->error, "timed out after 3 s");
  ASSERT_TRUE(drive(client_, [&] { return in_time.has_value(); }));
  EXPECT_TRUE(in_time->ok) << in_time->error << ": 0.1 s of its 3";
  EXPECT_EQ(in_time->body, "finally");
}

// A frame loop calls send() and poll(), so neither may block while a server takes its time.
TEST_F(HttpTest, SendAndPollNeverWaitForTheServer) {
  bool done = false;
  client_.send(to(server_.url("/slow")), [&](const Response&) { done = true; });
  EXPECT_FALSE(done) << "the callback ran inside send()";
  int polls = 0;
  auto longest = std::chrono::steady_clock::duration::zero();
  // The condition polls by itself to time each call; drive() polls once more between the checks,
  // outside the measurement.
  ASSERT_TRUE(drive(client_, [&] {
    auto start = std::chrono::steady_clock::now();
    client_.poll();
    longest = std::max(longest, std::chrono::steady_clock::now() - start);
    ++polls;
    return done;
  }));
  // The server sleeps a whole second: a poll that waited for it would take about that long.
  EXPECT_LT(longest, 300ms);
  // Shows that the loop kept turning during the server's second.
  EXPECT_GT(polls, 20);

  // Invalid requests also answer from a later poll, never from inside send().
  bool failed = false;
  // A space isn't allowed in a header name, so the request fails without any network, yet its
  // callback still waits for poll().
  client_.send(to("http://127.0.0.1/", [](Request& r) { r.headers = {{"Bad Name", "x"}}; }), [&](const Response& r) {
    failed = !r.ok;
  });
  EXPECT_FALSE(failed);
  client_.poll();
  EXPECT_TRUE(failed);
}

TEST_F(HttpTest, JsonAnswersArriveParsedWithinTheirBounds) {
  struct Case {
    const char* name;
    std::string body;
    std::size_t max_values;
    bool parsed;
    const char* error;
  };
  // The brackets inside the strings of the first case must not count as nesting. Forty open
  // brackets go past the depth of 32. The first three cases pass 0 as the number of values and are
  // not held to a limit of zero.
  const Case cases[] = {
      {"an object", R"({"count":2,"results":[{"a":"[[[["},{"b":"\"]"}]})", 0, true, ""},
      {"not JSON", "<html>busy</html>", 0, false, "not JSON"},
      {"too deep", std::string(40, '[') + std::string(40, ']'), 0, false, "deeper than 32"},
      {"too many values", "[1,2,3]", 4, false, "more than 4 values"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Response r = fetch(to(server_.url("/json"), [&](Request& q) {
      q.method = Method::Post;
      q.body = c.body;
      q.parse_json = true;
      q.max_json_values = c.max_values;
    }));
    // A body that can't be parsed doesn't fail the request: `ok` speaks for the transfer,
    // json_error for the parsing.
    EXPECT_TRUE(r.ok) << "the transfer itself succeeded";
    EXPECT_EQ(r.body, c.body) << "the text comes along";
    ASSERT_EQ(r.json != nullptr, c.parsed) << r.json_error;
    if (c.parsed) {
      EXPECT_EQ(*r.json, nlohmann::json::parse(c.body));
    }
    EXPECT_NE(r.json_error.find(c.error), std::string::npos) << r.json_error;
  }
}

// Cancels requests in three states: not yet started, already failed but not delivered, and under
// way at the server.
TEST_F(HttpTest, CancelledRequestsNeverCallBack) {
  int calls = 0;
  auto count = [&](const Response&) { ++calls; };
  RequestId slow = client_.send(to(server_.url("/slow?ms=300")), count);
  RequestId invalid = client_.send(to(server_.url("/echo"), [](Request& r) { r.body = "x"; }), count);
  client_.send(to(server_.url("/slow?ms=300")), count);
  // The invalid request counts as pending too, until its callback has run or it is cancelled.
  EXPECT_EQ(client_.pending(), 3u);
  EXPECT_TRUE(client_.cancel(slow));
  EXPECT_TRUE(client_.cancel(invalid));
  // The id is gone after the first cancel, so the second returns false.
  EXPECT_FALSE(client_.cancel(slow));
  // Polls until the third request has reached the server, so that cancel_all() meets a transfer
  // under way.
  ASSERT_TRUE(drive(client_, [&] { return server_.slow_started() >= 1; })) << "the third went out";
  client_.cancel_all();
  EXPECT_EQ(client_.pending(), 0u);
  // Its answer has been written, and a later request's answer has come in after it.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (server_.slow_answered() < 1 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(server_.slow_answered(), 1);
  // Polling for a newer answer gives a stray callback of the cancelled ones its chance to show up
  // in the count.
  EXPECT_TRUE(fetch(to(server_.url("/echo"))).ok);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(server_.slow_started(), 1) << "the request cancelled before it started never went out";

  // A callback may cancel another request that is ready in the same poll.
  RequestId second = 0;
  auto invalid_request = to("http://127.0.0.1/", [](Request& r) { r.headers = {{"", "x"}}; });
  // Captures `second` by reference, because its id is assigned on the next line, before the poll
  // that runs this callback.
  client_.send(invalid_request, [&](const Response&) { ++calls; EXPECT_TRUE(client_.cancel(second)); });
  second = client_.send(invalid_request, count);
  client_.poll();
  // The one call is the first callback's own; the second request was ready in the same poll but
  // had been cancelled by then.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(client_.pending(), 0u);
}

// A file that may be absent (the version file) fails as before but is not warned about.
TEST_F(HttpTest, AnExpectedErrorStatusFailsWithoutAWarning) {
  // Both rounds fail with 404; the difference is whether the warning appears in the log.
  for (const bool expected : {false, true}) {
    log::Capture capture;
    Response r = fetch(to(server_.url("/status/404"), [&](Request& q) {
      if (expected) q.expected_statuses = {404};
    }));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(capture.contains("failed: "), !expected) << "expected " << expected;
  }
  log::Capture capture;
  Response other = fetch(to(server_.url("/status/500"), [](Request& q) { q.expected_statuses = {404}; }));
  EXPECT_FALSE(other.ok);
  EXPECT_TRUE(capture.contains("failed: ")) << "other statuses are still warned about";
}

// Puts secrets in three headers and in the query of the address, and uses a failing status so that
// there is something in the log to search.
TEST_F(HttpTest, SecretHeaderValuesNeverReachTheLog) {
  log::Capture capture;
  Response r = fetch(to(server_.url("/status/401?token=query-secret"), [](Request& q) {
    q.method = Method::Post;
    q.headers = {{"X-NCMB-Application-Key", "app-key-value"},
                 {"X-NCMB-Signature", "signature-value"},
                 {"Authorization", "Bearer auth-value"},
                 {"X-Plain", "plain-value"}};
    q.body = "{}";
  }));
  EXPECT_FALSE(r.ok);
  ASSERT_FALSE(capture.lines().empty());
  for (const char* secret : {"app-key-value", "signature-value", "auth-value", "query-secret"}) {
    EXPECT_FALSE(capture.contains(secret)) << secret;
  }
  // Proves that header values do get logged, so the missing secrets above were left out and not
  // just unlogged along with everything else.
  EXPECT_TRUE(capture.contains("plain-value")) << "headers are logged at debug level";
  // Given in lower case, since HTTP header names don't depend on case.
  EXPECT_TRUE(is_secret_header("x-api-key"));
  EXPECT_FALSE(is_secret_header("Content-Type"));
}

}  // namespace
}  // namespace engine::http
