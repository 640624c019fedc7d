// The front over real loopback sockets, with a handler of its own: slow, endless, short and
// too many connections cost the others nothing and are cut off in time.

#include "server/http/http_front.h"
#include "tests/server/raw_connection.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace server {
namespace {

using namespace std::chrono_literals;
using testing::RawConnection;

const std::string kGet = "GET /hello HTTP/1.1\r\nHost: x\r\n\r\n";

// Sends a request whose handler throws and a good one behind it on the same connection:
// the failure is answered 500 with its JSON error, then the next one as usual.
std::string failure_then_next(RawConnection& c, const std::string& target, const std::string& next_end) {
  EXPECT_TRUE(c.send("GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n" + kGet));
  const auto both = c.read(2s, next_end);
  EXPECT_EQ(both.rfind("HTTP/1.1 500", 0), 0u) << both;
  const auto failure = both.find("{\"code\":\"E500001\"");
  const auto next = both.find("HTTP/1.1 200");
  EXPECT_NE(failure, std::string::npos) << both;
  EXPECT_NE(next, std::string::npos) << both;
  EXPECT_LT(failure, next) << both;
  return both;
}

// A front on one I/O thread with short deadlines; the handler echoes what it was given.
class FrontTest : public ::testing::Test {
 protected:
  void start(FrontLimits limits = short_limits()) {
    front_ = std::make_unique<Front>(1);
    Listener l;
    l.name = "test";
    l.limits = limits;
    l.handler = [](HttpRequest& r) {
      HttpResponse a;
      a.content_type = "text/plain";
      a.body = r.method + " " + r.target + " from " + r.remote_address + " body=" + r.body + " token=" +
               r.header("X-NCMB-Apps-Session-Token").value_or("-") + " end";
      if (r.target == "/png") {
        a.content_type = "image/png";
        a.body = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
      }
      if (r.target == "/throw") throw std::runtime_error("the handler failed");
      if (r.target == "/throw-other") throw 42;  // not a std::exception
      if (r.target == "/big") a.body = std::string(16 << 20, 'b') + " end";
      if (r.target == "/busy") {
        a.status = 429;
        a.headers.emplace_back("Retry-After", "7");
      }
      return a;
    };
    port_ = front_->listen(std::move(l));
    front_->start();
  }
  static FrontLimits short_limits() {
    FrontLimits limits;
    limits.header_timeout = 300ms;
    limits.body_timeout = 300ms;
    limits.idle_timeout = 300ms;
    limits.body_bytes = 1024;
    return limits;
  }

  std::unique_ptr<Front> front_;
  int port_ = 0;
};

TEST_F(FrontTest, AnswersKeptAliveAndPipelinedRequestsWithTheirBytesAndHeaders) {
  start();
  RawConnection c(port_);
  ASSERT_TRUE(c.send("POST /a HTTP/1.1\r\nHost: x\r\nX-NCMB-Apps-Session-Token: tok\r\nContent-Length: 2\r\n\r\nhi" + kGet));
  const auto both = c.read(2s, "GET /hello from 127.0.0.1 body= token=- end");
  EXPECT_NE(both.find("POST /a from 127.0.0.1 body=hi token=tok end"), std::string::npos) << both;
  EXPECT_NE(both.find("GET /hello from 127.0.0.1 body= token=- end"), std::string::npos) << both;
  EXPECT_NE(both.find("Content-Type: text/plain"), std::string::npos);

  c.clear();
  ASSERT_TRUE(c.send("GET /png HTTP/1.1\r\nHost: x\r\n\r\n"));
  const auto png = c.read(2s, "IHDR");
  EXPECT_NE(png.find("Content-Type: image/png\r\n"), std::string::npos) << png;
  EXPECT_NE(png.find("Content-Length: 16\r\n"), std::string::npos) << png;
  EXPECT_NE(png.find(std::string("\r\n\r\n\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 20)), std::string::npos);

  c.clear();
  ASSERT_TRUE(c.send("GET /busy HTTP/1.1\r\nHost: x\r\n\r\n"));
  const auto busy = c.read(2s, " end");
  EXPECT_EQ(busy.rfind("HTTP/1.1 429", 0), 0u) << busy;
  EXPECT_NE(busy.find("Retry-After: 7\r\n"), std::string::npos) << busy;

  // A client that asks to be told before it sends its body.
  c.clear();
  ASSERT_TRUE(c.send("POST /e HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n"));
  EXPECT_EQ(c.read(2s, "\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
  ASSERT_TRUE(c.send("abc"));
  EXPECT_NE(c.read(2s, " end").find("body=abc"), std::string::npos);
}

TEST_F(FrontTest, AHandlerThatThrowsAnswers500AndTheConnectionGoesOn) {
  start();
  for (const std::string target : {"/throw", "/throw-other"}) {
    SCOPED_TRACE(target);
    RawConnection c(port_);
    // Pipelined: the answer after the failure comes on the same connection, in order.
    const auto both = failure_then_next(c, target, "GET /hello from 127.0.0.1 body= token=- end");
    EXPECT_EQ(both.find("the handler failed"), std::string::npos) << "the exception's text stays in the log";

    // One at a time as well.
    c.clear();
    ASSERT_TRUE(c.send("GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(c.read(2s, "}").rfind("HTTP/1.1 500", 0), 0u);
    c.clear();
    ASSERT_TRUE(c.send(kGet));
    EXPECT_NE(c.read(2s, " end").find("GET /hello from 127.0.0.1"), std::string::npos) << c.received();
  }
}

// A handler that answers later may throw before it hands its work on: the I/O thread lives on
// to serve the next request, whatever the type thrown.
TEST(Front, AnAsyncHandlerThatThrowsAnythingAnswers500AndTheThreadServesOn) {
  Front front(1);
  Listener l;
  l.name = "async";
  l.async_handler = [](HttpRequest&& r, HttpReply reply) {
    if (r.target == "/std") throw std::runtime_error("failed");
    if (r.target == "/other") throw 42;
    reply(HttpResponse{200, "text/plain", {}, "fine end"});
  };
  const int port = front.listen(std::move(l));
  front.start();
  for (const std::string target : {"/std", "/other"}) {
    SCOPED_TRACE(target);
    RawConnection c(port);
    failure_then_next(c, target, "fine end");
  }
}

TEST_F(FrontTest, SlowSendersHoldNoThreadAndAreCutOffAtTheirDeadline) {
  start();
  // One I/O thread, and a hundred connections that each trickle a few bytes of a request
  // head, leave a body unfinished or send nothing at all.
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 100; ++i) {
    slow.push_back(std::make_unique<RawConnection>(port_));
    ASSERT_TRUE(slow.back()->connected());
    if (i % 3 == 0) slow.back()->send("GET /slow HTTP/1.1\r\nHo");
    if (i % 3 == 1) slow.back()->send("POST /b HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc");
  }
  const auto started = std::chrono::steady_clock::now();
  RawConnection normal(port_);
  ASSERT_TRUE(normal.send(kGet));
  EXPECT_NE(normal.read(2s, " end").find("GET /hello"), std::string::npos);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);  // not after the slow ones' 300 ms

  // Every slow one is closed once its deadline (300 ms here) has passed, not 20 s later.
  for (auto& s : slow) EXPECT_TRUE(s->closed_within(1500ms));
  // The normal one too, once it has idled as long.
  EXPECT_TRUE(normal.closed_within(1500ms));
  for (int tries = 0; front_->open_connections() > 0 && tries < 100; ++tries) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(front_->open_connections(), 0u);
}

TEST_F(FrontTest, RefusesOversizedAndMalformedRequestsWithJsonAndCloses) {
  start();
  struct Case {
    const char* what;
    std::string bytes;
    const char* status;
  };
  std::string flood = "GET / HTTP/1.1\r\nHost: x\r\n";
  for (int i = 0; flood.size() < 64 * 1024; ++i) flood += "X-Flood-" + std::to_string(i) + ": yes\r\n";
  const Case cases[] = {
      {"header flood", flood, "HTTP/1.1 431"},
      {"declared body over the limit, no body sent", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 5000\r\n\r\n",
       "HTTP/1.1 413"},
      {"length past 64 bits", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 100000000000000000000\r\n\r\n",
       "HTTP/1.1 400"},
      {"two Hosts", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", "HTTP/1.1 400"},
      {"no Host", "GET / HTTP/1.1\r\n\r\n", "HTTP/1.1 400"},
  };
  for (const auto& c : cases) {
    const auto started = std::chrono::steady_clock::now();
    RawConnection raw(port_);
    raw.send(c.bytes);
    const auto answer = raw.read(2s, "}");
    EXPECT_EQ(answer.rfind(c.status, 0), 0u) << c.what << ": " << answer.substr(0, 200);
    EXPECT_NE(answer.find("{\"code\":\"E4"), std::string::npos) << c.what;
    EXPECT_TRUE(raw.closed_within(3s)) << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 150ms + 3s) << c.what;
  }
  RawConnection after(port_);
  after.send(kGet);
  EXPECT_NE(after.read(2s, " end").find("GET /hello"), std::string::npos);
}

TEST_F(FrontTest, AFullTableClosesTheConnectionIdleLongestAndRefusesOnlyWhenAllAreBusy) {
  for (const bool per_address : {true, false}) {
    FrontLimits limits = short_limits();
    limits.idle_timeout = 10s;
    limits.body_timeout = 10s;
    (per_address ? limits.max_connections_per_address : limits.max_connections) = 3;
    start(limits);
    // Three idle after an answer, the first the longest.
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 3; ++i) {
      idle.push_back(std::make_unique<RawConnection>(port_));
      idle.back()->send(kGet);
      EXPECT_NE(idle.back()->read(2s, " end").find("GET /hello"), std::string::npos);
      std::this_thread::sleep_for(20ms);
    }
    RawConnection next(port_);
    next.send(kGet);
    EXPECT_NE(next.read(2s, " end").find("GET /hello"), std::string::npos) << per_address;
    EXPECT_TRUE(idle[0]->closed_within(2s)) << per_address;
    for (int i = 1; i < 3; ++i) {
      idle[static_cast<std::size_t>(i)]->send(kGet);
      EXPECT_NE(idle[static_cast<std::size_t>(i)]->read(2s, " end").find("GET /hello"), std::string::npos) << i;
    }
    idle.clear();
    for (int tries = 0; front_->open_connections() > 1 && tries < 100; ++tries) std::this_thread::sleep_for(10ms);

    // Connections with a request in hand (a body on its way) are never closed for another.
    std::vector<std::unique_ptr<RawConnection>> busy;
    for (int i = 0; i < 3; ++i) {
      busy.push_back(std::make_unique<RawConnection>(port_));
      busy.back()->send("POST /a HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nab");
    }
    std::this_thread::sleep_for(100ms);  // next, the idle one, made room for one of them
    RawConnection over(port_);
    EXPECT_TRUE(over.closed_within(2s)) << per_address;
    EXPECT_EQ(over.received(), "");
    for (auto& b : busy) {
      b->send("cdefghij");
      EXPECT_NE(b->read(2s, " end").find("body=abcdefghij"), std::string::npos) << per_address;
    }
    front_.reset();
  }
}

// Idle longest counts from a connection's last answer, not from when it connected: the oldest
// connection that has just asked again is the last to go.
TEST_F(FrontTest, AConnectionThatAsksAgainIsNoLongerTheIdleLongest) {
  for (const bool per_address : {true, false}) {
    FrontLimits limits = short_limits();
    limits.idle_timeout = 10s;
    (per_address ? limits.max_connections_per_address : limits.max_connections) = 3;
    start(limits);
    std::vector<std::unique_ptr<RawConnection>> idle;
    const auto ask = [](RawConnection& c) {
      c.clear();
      c.send(kGet);
      return c.read(2s, " end").find("GET /hello") != std::string::npos;
    };
    for (int i = 0; i < 3; ++i) {
      idle.push_back(std::make_unique<RawConnection>(port_));
      EXPECT_TRUE(ask(*idle.back())) << i;
      std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(ask(*idle[0]));
    std::this_thread::sleep_for(20ms);
    RawConnection first(port_);
    EXPECT_TRUE(ask(first)) << per_address;
    EXPECT_TRUE(idle[1]->closed_within(2s)) << per_address;
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(ask(*idle[0])) << per_address;
    EXPECT_TRUE(ask(*idle[2])) << per_address;
    std::this_thread::sleep_for(20ms);
    // Now the newcomer is: it asked before the other two did again.
    RawConnection second(port_);
    EXPECT_TRUE(ask(second)) << per_address;
    EXPECT_TRUE(first.closed_within(2s)) << per_address;
    EXPECT_TRUE(ask(*idle[0])) << per_address;
    EXPECT_TRUE(ask(*idle[2])) << per_address;
    front_.reset();
  }
}

TEST_F(FrontTest, AnswersOnTheirWayAreBoundedInAllAndTheRestWaitWith503) {
  FrontLimits limits = short_limits();
  limits.write_timeout = 10s;
  limits.pending_answer_bytes = 20 << 20;
  start(limits);
  // A reader that does not read holds its 16 MiB answer; a second large answer does not fit
  // beside it, small ones do.
  RawConnection stalled(port_);
  stalled.send("GET /big HTTP/1.1\r\nHost: x\r\n\r\n");
  // Its answer has begun to leave: its bytes are counted from then until the last is written.
  ASSERT_EQ(stalled.read(10s, "HTTP/1.1 200").rfind("HTTP/1.1 200", 0), 0u);
  RawConnection second(port_);
  second.send("GET /big HTTP/1.1\r\nHost: x\r\n\r\n");
  const auto refused = second.read(10s, "}");
  EXPECT_EQ(refused.rfind("HTTP/1.1 503", 0), 0u) << refused.substr(0, 200);
  EXPECT_NE(refused.find("Retry-After: 1\r\n"), std::string::npos);
  RawConnection small(port_);
  small.send(kGet);
  EXPECT_NE(small.read(2s, " end").find("GET /hello"), std::string::npos);
  // Once it is read the room is back.
  auto read_big = [](RawConnection& c) {
    // Bounded, yet patient enough for a sanitizer build on a busy machine.
    for (int i = 0; i < 300 && c.received().size() < (std::size_t{16} << 20) + 4; ++i) c.read(200ms);
    return c.received();
  };
  EXPECT_GT(read_big(stalled).size(), std::size_t{16} << 20);
  // A new connection: the refused one may have passed its idle timeout while the first was read.
  RawConnection again(port_);
  again.send("GET /big HTTP/1.1\r\nHost: x\r\n\r\n");
  const auto answered = read_big(again);
  EXPECT_EQ(answered.rfind("HTTP/1.1 200", 0), 0u) << answered.substr(0, 200);
  EXPECT_GT(answered.size(), std::size_t{16} << 20);
}

// Large bodies read and answered on many I/O threads at once leave nothing behind once their
// connections are gone and the allocator has been asked to give back what is free: not in
// the threads' own arenas either, which the allocator's trim leaves alone.
TEST(FrontMemory, ABurstOfLargeBodiesOnEveryThreadIsGivenBack) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator keeps its own pools";
#else
  // The process's own memory in pages that are not a file's.
  const auto anonymous_mb = [] {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("RssAnon:", 0) == 0) return std::strtod(line.c_str() + 8, nullptr) / 1024.0;
    }
    return 0.0;
  };
  Front front(8);
  Listener l;
  l.name = "test";
  l.limits.body_bytes = 8 << 20;
  l.handler = [](HttpRequest& r) {
    HttpResponse a;
    a.content_type = "text/plain";
    a.body = r.body + " end";
    return a;
  };
  const int port = front.listen(std::move(l));
  front.start();
  auto round = [&](std::size_t connections, std::size_t bytes) {
    const std::string body(bytes, 'b');
    std::vector<std::unique_ptr<RawConnection>> open;
    for (std::size_t i = 0; i < connections; ++i) {
      open.push_back(std::make_unique<RawConnection>(port));
      ASSERT_TRUE(open.back()->send("POST /b HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(bytes) + "\r\n\r\n" + body));
    }
    // Every answer is held by the server until its reader takes it.
    for (auto& c : open) {
      for (int i = 0; i < 200 && c->received().size() < bytes; ++i) c->read(100ms, " end");
      ASSERT_NE(c->received().find(" end"), std::string::npos);
    }
    open.clear();
    for (int i = 0; i < 200 && front.open_connections() > 0; ++i) std::this_thread::sleep_for(10ms);
    ::malloc_trim(0);
  };
  round(16, 1000);  // each thread has its arena now
  const double before = anonymous_mb();
  round(16, 4 << 20);
  const double after = anonymous_mb();
  // Left at the arenas' tops it is megabytes per thread (64 MB in all here); the margin is
  // for the rest of a test process that runs other tests beside this one.
  EXPECT_LT(after - before, 16.0) << before << " MB before, " << after << " MB after";
#endif
}

TEST_F(FrontTest, ClosesIdleConnectionsAndStopsPromptly) {
  start();
  RawConnection idle(port_);
  idle.send(kGet);
  idle.read(2s, " end");
  EXPECT_TRUE(idle.closed_within(1500ms));  // the idle timeout is 300 ms here

  FrontLimits patient = short_limits();
  patient.idle_timeout = 60s;
  start(patient);
  std::vector<std::unique_ptr<RawConnection>> open;
  for (int i = 0; i < 20; ++i) {
    open.push_back(std::make_unique<RawConnection>(port_));
    open.back()->send(kGet);
    open.back()->read(2s, " end");
  }
  const auto started = std::chrono::steady_clock::now();
  front_->stop();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  for (auto& c : open) EXPECT_TRUE(c->closed_within(500ms));
}

TEST(Front, ServesSeveralListenersOnOnePool) {
  Front front(2);
  std::vector<int> ports;
  for (const std::string name : {"first", "second"}) {
    Listener l;
    l.name = name;
    l.handler = [name](HttpRequest&) { return HttpResponse{200, "text/plain", {}, name + " end"}; };
    ports.push_back(front.listen(std::move(l)));
  }
  front.start();
  for (std::size_t i = 0; i < ports.size(); ++i) {
    RawConnection c(ports[i]);
    c.send(kGet);
    EXPECT_NE(c.read(2s, " end").find(i == 0 ? "first end" : "second end"), std::string::npos);
  }
  // A taken port is refused, not shared.
  Listener again;
  again.port = ports[0];
  again.handler = [](HttpRequest&) { return HttpResponse{}; };
  EXPECT_THROW(front.listen(std::move(again)), std::runtime_error);
}

}  // namespace
}  // namespace server
