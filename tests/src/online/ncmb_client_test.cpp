/*
 * Drives the client's coroutine requests over real TLS against a scripted local backend and checks
 * both what arrives there and which callbacks come back. A test starts a call on the caller object
 * through run, which wraps it so that its result lands in the shared Outcome, and then steps
 * engine frames until the routine has finished. Holding the backend's answers back gives the tests
 * a request in flight, which they let time out, dispose of, or leave running while the client
 * component is destroyed. The captured log is checked as well, for the messages it must contain
 * and the secrets it must not.
 */
#include "src/online/ncmb_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/platform/http.h"
#include "engine/platform/platform.h"
#include "server/api/signature.h"
#include "tests/src/online/ncmb_fake_backend.h"
#include "tests/support/step_until.h"

namespace bongaro {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// Signs the requests and is also the text searched for in the captured log lines, so it must not
// occur in a log line for some other reason.
constexpr const char* kClientKey = "client-secret-0123456789abcdef";

// A loopback port with nothing listening on it.
int closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0, which asks the kernel for a free one; getsockname then reads back which one
  // it picked.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  // The port is stored in network byte order and has to be turned round before it is printed into
  // a host:port text.
  return ntohs(addr.sin_port);
}

// What one call did. Callbacks are counted and collected, not just flagged, so a second call of
// either would show. A false result means failure only once finished is true, because both start
// out false.
struct Outcome {
  int errors = 0;
  std::vector<std::string> actions;
  bool finished = false;
  bool result = false;
};

// Takes the routine by value, so the coroutine frame owns it while it waits. The result is stored
// before finished is set, so whoever sees finished may read result. If the routine is disposed of
// during the wait, neither line runs and finished stays false. The Outcome is written through a
// pointer and must outlive the routine.
engine::Routine observe(engine::Routine call, Outcome* out) {
  out->result = co_await call;
  out->finished = true;
}

class NCMBClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::platform::install(engine);
    client = &engine::Object::create("online")->add<NCMBTest>();
    // The backend's certificate is self-signed, so the client has to be given that same file as
    // its CA file or the TLS handshake fails.
    client->settings = {"app-key-1", kClientKey, backend.host(), backend.cert_file().string(), {}};
    // A separate object from the client's, so that a test can destroy either one and keep the
    // other.
    caller = engine::Object::create("caller");
  }
  // Drops requests that a test left pending while the members their callbacks refer to still
  // exist.
  void TearDown() override { engine::http::cancel_all(); }

  // Both callbacks write into the fixture's out, not into a copy per call. Setting out = {}
  // therefore starts a new case, and a late callback from an earlier case would show up in the
  // next one.
  NCMBTest::ErrorAction on_error() {
    return [this] { ++out.errors; };
  }
  NCMBTest::TextAction on_action() {
    return [this](const std::string& text) { out.actions.push_back(text); };
  }
  // The routine is started on the caller, so it is the caller's life that decides whether the call
  // goes on.
  engine::RoutineHandle run(engine::Routine call) { return engine::start_routine(caller, observe(std::move(call), &out)); }

  // Frames until `done` holds; false after a few seconds of real time.
  bool step_until(const std::function<bool()>& done) { return bongaro::testing::step_until(engine, done); }

  // Runs a request made after the others to its answer: whatever the earlier ones would have
  // sent or called back has happened by then. Its class is "later".
  void run_a_later_request() {
    // Has an Outcome and an owner of its own, so the shared out keeps what the earlier call left
    // there, and it works even when the caller is gone.
    Outcome later;
    engine::Object* owner = engine::Object::create("later");
    engine::start_routine(owner, observe(client->GetData("", "later", 0, 0, "", [] {}, [](const std::string&) {}, "{}"),
                                         &later));
    // A fatal assertion returns from this helper only, which is why the tests wrap the call in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(step_until([&] { return later.finished; }));
    EXPECT_TRUE(later.result);
  }

  bool logged_line_starting(const std::string& text) const {
    for (const auto& line : log.lines())
      if (line.rfind(text, 0) == 0) return true;
    return false;
  }
  void expect_client_key_never_logged() {
    for (const auto& line : log.lines()) EXPECT_EQ(line.find(kClientKey), std::string::npos) << line;
  }

  // Declared first and so destroyed last: the engine is gone before the server is shut down.
  testing::FakeBackend backend;
  engine::Engine engine;
  engine::log::Capture log;
  NCMBTest* client = nullptr;
  engine::Object* caller = nullptr;
  Outcome out;
};

TEST_F(NCMBClientTest, ReadSendsTheSignedRequestAndHandsOverTheWholeAnswer) {
  const std::string answer = R"({"count":2,"results":[{"objectId":"a1","name":"ゴリラ7"},{"objectId":"b2"}]})";
  backend.answer(200, answer);
  // The 5 ms must come out as .005, padded to three digits.
  engine::set_simulated_utc(sys_days{2024y / 1 / 5} + 7h + 3min + 9s + 5ms);
  run(client->GetData("", "bongaro_user", 0, 0, "-score3", on_error(), on_action(), "{}"));
  ASSERT_TRUE(step_until([&] { return out.finished; }));

  EXPECT_TRUE(out.result);
  EXPECT_EQ(out.errors, 0);
  EXPECT_EQ(out.actions, std::vector<std::string>{answer});

  const auto seen = backend.seen();
  ASSERT_EQ(seen.size(), 1u);
  const auto& r = seen[0];
  EXPECT_EQ(r.method, "GET");
  const std::string path = "/2013-09-01/classes/bongaro_user";
  // A limit of 0 leaves the limit parameter out altogether, and {} is escaped with lowercase hex
  // digits. The signature below is computed from this exact text.
  const std::string query = "count=1&order=-score3&skip=0&where=%7b%7d";
  EXPECT_EQ(r.target, path + "?" + query);
  EXPECT_EQ(r.header("Host"), backend.host());
  EXPECT_EQ(r.header("X-NCMB-Application-Key"), "app-key-1");
  EXPECT_EQ(r.header("Content-Type"), "application/json");
  // Taken from the engine's clock when the routine started.
  EXPECT_EQ(r.timestamp_as_sent(), "2024-01-05T07%3A03%3A09.005Z");
  const std::string signature = r.header("X-NCMB-Signature");
  // Recomputed with the server's own code from the path without its query and the query as sent. A
  // difference in order or escaping between the signed text and the sent one would make the two
  // signatures differ.
  EXPECT_EQ(signature, server::compute_signature("GET", backend.host(), path, "2024-01-05T07%3A03%3A09.005Z",
                                                 "app-key-1", server::split_raw_query(query), kClientKey));
  EXPECT_TRUE(r.body.empty());

  EXPECT_TRUE(log.contains("https://" + backend.host() + path + "?" + query));
  EXPECT_TRUE(log.contains("2024-01-05T07%3A03%3A09.005Z"));
  EXPECT_TRUE(log.contains(answer));
  for (const auto& line : log.lines()) EXPECT_EQ(line.find(signature), std::string::npos) << line;
  expect_client_key_never_logged();
}

TEST_F(NCMBClientTest, WritesSendTheRecordAsCompactJsonInMemberOrder) {
  // The ordered type keeps the members as they were inserted; plain nlohmann::json sorts its keys
  // and would put day1 first.
  nlohmann::ordered_json record;
  record["name"] = "ゴリラ1";
  record["first"] = "2024-01-05 07:00:00Z";
  record["kingCnt"] = 0;
  record["skin"] = 3;
  record["day1"] = 123;
  const std::string body = R"({"name":"ゴリラ1","first":"2024-01-05 07:00:00Z","kingCnt":0,"skin":3,"day1":123})";
  struct Case {
    RequestType type;
    const char* method;
    const char* target;
  };
  // Both cases pass the same object id, but only the PUT puts it in its address.
  const Case cases[] = {
      {RequestType::POST, "POST", "/2013-09-01/classes/bongaro_user"},
      {RequestType::PUT, "PUT", "/2013-09-01/classes/bongaro_user/Ab12cd34"},
  };
  backend.answer(201, R"({"objectId":"Ab12cd34","createDate":"2024-01-05T07:00:00.000Z"})");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    out = {};
    run(client->SetData(cases[i].type, "Ab12cd34", "bongaro_user", record, on_error(), on_action()));
    ASSERT_TRUE(step_until([&] { return out.finished; }));
    EXPECT_TRUE(out.result);
    EXPECT_EQ(out.actions.size(), 1u);
    // The backend keeps the requests of earlier cases too, so case i made request i.
    const auto r = backend.seen().at(i);
    EXPECT_EQ(r.method, cases[i].method);
    EXPECT_EQ(r.target, cases[i].target);
    EXPECT_EQ(r.body, body);
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    // The clock is not fixed in this test, so the timestamp is taken from the request itself. The
    // query list is empty because a write signs none.
    EXPECT_EQ(r.header("X-NCMB-Signature"),
              server::compute_signature(cases[i].method, backend.host(), cases[i].target, r.timestamp_as_sent(),
                                        "app-key-1", {}, kClientKey));
  }
  EXPECT_TRUE(log.contains(body));
  expect_client_key_never_logged();
}

TEST_F(NCMBClientTest, FailuresCallErrorAndNeverAction) {
  struct Case {
    const char* name;
    int status;
    std::string host;
    std::string ca_file;
    const char* logged;
  };
  // The first two get an HTTP answer with an error status, the last two never get as far as an
  // answer. Those two are given status 200, so a connection that did go through would count as a
  // success and fail the test.
  const Case cases[] = {
      {"not found", 404, backend.host(), backend.cert_file().string(), "HTTP/1.1 404"},
      {"server error", 500, backend.host(), backend.cert_file().string(), "HTTP/1.1 500"},
      {"nothing listening", 200, "127.0.0.1:" + std::to_string(closed_port()), backend.cert_file().string(), "Failed to connect"},
      // Without the CA file only the system's certificates count, and they do not vouch for this one.
      {"untrusted certificate", 200, backend.host(), "", "SSL certificate problem"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    out = {};
    // Otherwise a message from an earlier case could satisfy the check for this one.
    log.clear();
    backend.answer(c.status, R"({"code":"E404001","error":"No data available."})");
    client->settings.apiHost = c.host;
    client->settings.caFile = c.ca_file;
    run(client->GetData("Ab12cd34", "bongaro_user", 1, 0, "", on_error(), on_action(), "{}"));
    ASSERT_TRUE(step_until([&] { return out.finished; }));
    EXPECT_FALSE(out.result);
    EXPECT_EQ(out.errors, 1);
    EXPECT_TRUE(out.actions.empty());
    EXPECT_TRUE(logged_line_starting(c.logged)) << "the client logs the platform's error text";
    expect_client_key_never_logged();
  }
}

TEST_F(NCMBClientTest, ACallTheBackendHoldsEndsAtItsTimeoutAsAFailure) {
  // Functions that make a routine, not routines, so that each call is created inside the loop
  // after the state has been reset.
  const std::pair<const char*, std::function<engine::Routine()>> calls[] = {
      {"read", [this] { return client->GetData("", "bongaro_user", 500, 0, "-score1", on_error(), on_action(), "{}"); }},
      {"write", [this] {
         return client->SetData(RequestType::PUT, "Ab12cd34", "bongaro_user", {{"name", "x"}}, on_error(), on_action());
       }},
      {"sign-up", [this] { return client->SignUp("0123456789abcdef", on_error(), on_action()); }},
  };
  // Far below the 5 s the backend holds an answer, so a call that ends early can only have ended
  // through its own timeout.
  client->settings.timeoutSeconds = 0.3;
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    out = {};
    log.clear();
    backend.hold();
    const std::size_t before = backend.seen().size();
    const auto started = steady_clock::now();
    run(call());
    ASSERT_TRUE(step_until([&] { return out.finished; }));
    EXPECT_GT(backend.seen().size(), before) << "the request reached the backend, which held it";
    EXPECT_LT(steady_clock::now() - started, 3s) << "well before the backend lets go (5 s)";
    EXPECT_FALSE(out.result);
    EXPECT_EQ(out.errors, 1);
    EXPECT_TRUE(out.actions.empty());
    EXPECT_TRUE(log.contains("timed out"));
    // The hold stays on until it is released, and the last call of this test would otherwise run
    // into its timeout as well.
    backend.release();
  }
  // The next call, answered in time, goes through.
  out = {};
  run(client->GetData("", "bongaro_user", 1, 0, "", on_error(), on_action(), "{}"));
  ASSERT_TRUE(step_until([&] { return out.finished; }));
  EXPECT_TRUE(out.result);
}

TEST_F(NCMBClientTest, ReadsRefuseAnswersNoReadCanGiveAndTheLogKeepsToTheirBeginning) {
  // A JSON object of `bytes` bytes: one long text member.
  auto object_of_size = [](std::size_t bytes) { return R"({"a":")" + std::string(bytes - 8, 'x') + R"("})"; };
  struct Case {
    const char* name;
    std::string answer;
    bool answered;  // the request succeeded
    const char* why_not;  // nullptr: the value arrived
  };
  // There are two kinds of refusal. An answer over the size limit fails the request, so the error
  // callback runs and the value callback does not. An answer that arrives but cannot be used, such
  // as 20 nested arrays against a depth limit of 16, counts as answered: the value callback runs
  // once, with a reason and no object.
  const Case cases[] = {
      {"the largest a read can give", object_of_size(ncmb::kMaxReadAnswerBytes), true, nullptr},
      {"one byte more", object_of_size(ncmb::kMaxReadAnswerBytes + 1), false, nullptr},
      {"nested too deep", std::string(20, '[') + std::string(20, ']'), true, "deeper than 16"},
      {"not JSON", "<html>busy</html>", true, "not JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    out = {};
    log.clear();
    backend.answer(200, c.answer);
    int calls = 0;
    bool parsed = false;
    std::string why_not;
    run(client->GetParsed("", "bongaro_user", 500, 0, "-score1", on_error(),
                          [&](const nlohmann::json* j, std::string_view no) {
                            ++calls;
                            parsed = j && j->is_object();
                            // Copied into a string, because the view need not stay valid after the
                            // callback returns.
                            why_not = no;
                          },
                          "{}"));
    ASSERT_TRUE(step_until([&] { return out.finished; }));
    EXPECT_EQ(out.result, c.answered);
    EXPECT_EQ(out.errors, c.answered ? 0 : 1);
    EXPECT_EQ(calls, c.answered ? 1 : 0);
    EXPECT_EQ(parsed, c.answered && !c.why_not);
    if (c.why_not) {
      EXPECT_NE(why_not.find(c.why_not), std::string::npos) << why_not;
    }
    // Holds for the largest answers too. The log gives their full size instead, so the 17 bytes of
    // the HTML answer are logged as "(17 bytes)".
    for (const auto& line : log.lines()) EXPECT_LT(line.size(), 1000u) << "a whole answer was logged";
    if (c.answered) {
      EXPECT_TRUE(log.contains("(" + std::to_string(c.answer.size()) + " bytes)"));
    }
  }
  // The text form hands over the whole answer all the same.
  out = {};
  // The braces, quotes and key take 8 bytes, which leaves 99992 for the text.
  const std::string long_answer = object_of_size(100000);
  backend.answer(200, long_answer);
  run(client->GetData("", "bongaro_user", 500, 0, "", on_error(), on_action(), "{}"));
  ASSERT_TRUE(step_until([&] { return out.finished; }));
  EXPECT_EQ(out.actions, std::vector<std::string>{long_answer});
}

TEST_F(NCMBClientTest, RefusedWritesSendNothingAndCallError) {
  struct Case {
    RequestType type;
    const char* id;
    const char* logged;
  };
  const Case cases[] = {
      {RequestType::GET, "Ab12cd34", "タイプ指定ミス"},
      {static_cast<RequestType>(3), "Ab12cd34", "タイプ指定ミス"},
      {RequestType::PUT, "", "object id"},
  };
  for (const auto& c : cases) {
    out = {};
    run(client->SetData(c.type, c.id, "bongaro_user", nlohmann::ordered_json::object(), on_error(), on_action()));
    // Checked before a frame has run: the refusal must come before anything is handed to the HTTP
    // client.
    EXPECT_EQ(engine::http::client().pending(), 0u);
    ASSERT_TRUE(step_until([&] { return out.finished; }));
    EXPECT_FALSE(out.result);
    EXPECT_EQ(out.errors, 1);
    EXPECT_TRUE(out.actions.empty());
    EXPECT_TRUE(log.contains(c.logged)) << c.logged;
  }
  // An empty queue alone would not show that nothing had gone out. Once this later request is
  // answered, an earlier one would be in the backend's list.
  ASSERT_NO_FATAL_FAILURE(run_a_later_request());
  const auto seen = backend.seen();
  ASSERT_EQ(seen.size(), 1u) << "only the later request went out";
  EXPECT_NE(seen[0].target.find("/classes/later"), std::string::npos) << seen[0].target;
}

TEST_F(NCMBClientTest, DisposedBeforeTheAnswerDropsTheRequestAndCallsNothing) {
  const std::pair<const char*, std::function<void(engine::RoutineHandle)>> disposals[] = {
      {"stopped", [](engine::RoutineHandle h) { engine::stop_routine(h); }},
      {"caller deactivated", [this](engine::RoutineHandle) { caller->set_active(false); }},
      {"caller destroyed", [this](engine::RoutineHandle) { engine::destroy(caller); engine.step(1.0f / 60.0f); }},
  };
  for (const auto& [name, dispose] : disposals) {
    SCOPED_TRACE(name);
    out = {};
    // The previous round may have deactivated or destroyed its caller, so each round gets a new
    // one.
    caller = engine::Object::create("caller");
    backend.hold();
    const std::size_t before = backend.seen().size();
    const auto handle = run(client->GetData("", "bongaro_user", 0, 0, "", on_error(), on_action(), "{}"));
    ASSERT_TRUE(step_until([&] { return backend.seen().size() > before; }));  // in flight, unanswered
    dispose(handle);
    // Disposing of the routine must take its HTTP request along at once, before the backend lets
    // go of the answer.
    EXPECT_EQ(engine::http::client().pending(), 0u);
    backend.release();
    // Gives the released answer time to arrive, so that a callback still attached to it would have
    // run before the checks below.
    ASSERT_NO_FATAL_FAILURE(run_a_later_request());
    EXPECT_FALSE(out.finished);
    EXPECT_EQ(out.errors, 0);
    EXPECT_TRUE(out.actions.empty());
  }
}

// The routine belongs to the caller, so destroying the client's object must not end it. After its
// start the call may therefore not depend on the component still being there.
TEST_F(NCMBClientTest, CallInFlightOutlivesTheClientComponent) {
  backend.hold();
  run(client->GetData("", "bongaro_user", 0, 0, "", on_error(), on_action(), "{}"));
  ASSERT_TRUE(step_until([&] { return !backend.seen().empty(); }));
  engine::destroy(client->object());
  // Runs a frame with the client destroyed while the answer is still held, so the answer arrives
  // after the destruction.
  engine.step(1.0f / 60.0f);
  backend.release();
  ASSERT_TRUE(step_until([&] { return out.finished; }));
  EXPECT_TRUE(out.result);
  EXPECT_EQ(out.actions.size(), 1u);
}

}  // namespace
}  // namespace bongaro
