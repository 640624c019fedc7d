// The whole server: its data folder, its exclusive hold on it, its metrics listener, and
// idle TLS connections that cost the others nothing, and a database that holds its writes
// while memory's answers go on.

#include "server/server.h"
#include "server/api/signed_request.h"
#include "tests/server/raw_connection.h"
#include "tests/server/support.h"

#include <httplib.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>

namespace server {
namespace {

using namespace std::chrono_literals;
using testing::RawConnection;
using testing::TempDir;

// Starts whole servers on temporary folders and checks them from outside: file modes on disk,
// refusals to start, and answers over real connections. Most tests take plain_options, change a
// few fields and start either a bare Server or an EmbeddedServer, which also gives them the ports
// and keys. For requests that must stay unanswered for a while, send_signed returns an open
// connection, and LockedDatabase keeps writes waiting until it is released. mode_of gives 0 for a
// path it cannot stat, so a missing file fails the mode checks too.
unsigned mode_of(const std::filesystem::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

// Port 0 lets the system choose a free port, so servers can run side by side; a test that needs
// the number asks the server for it afterwards.
ServerOptions plain_options(const std::filesystem::path& dir) {
  ServerOptions o;
  o.data_dir = dir;
  o.plain_http = true;
  o.port = 0;
  o.io_threads = 2;
  return o;
}

TEST(Server, TightensAnExistingDataFolderAndItsFiles) {
  TempDir dir;
  const auto data = dir.path() / "data";
  std::filesystem::create_directories(data);
  ::chmod(data.c_str(), 0755);
  {
    auto o = plain_options(data);
    // With TLS on the server makes its tls folder, whose mode is checked below.
    o.plain_http = false;
    Server server(o);
  }
  EXPECT_EQ(mode_of(data), 0700u);
  EXPECT_EQ(mode_of(data / "tls"), 0700u);
  EXPECT_EQ(mode_of(data / "bongaro.sqlite3"), 0600u);

  // Opened up by hand later: tightened again on the next start.
  ::chmod(data.c_str(), 0755);
  ::chmod((data / "tls").c_str(), 0755);
  ::chmod((data / "bongaro.sqlite3").c_str(), 0644);
  {
    auto o = plain_options(data);
    o.plain_http = false;
    Server server(o);
    // A write makes SQLite create its -wal and -shm files. They are looked at while the server
    // still runs, because SQLite normally deletes them when the last connection closes.
    server.store().create("c", nlohmann::json::object());
    for (const char* side : {"bongaro.sqlite3-wal", "bongaro.sqlite3-shm"}) {
      if (std::filesystem::exists(data / side)) {
        EXPECT_EQ(mode_of(data / side), 0600u) << side;
      }
    }
  }
  EXPECT_EQ(mode_of(data), 0700u);
  EXPECT_EQ(mode_of(data / "tls"), 0700u);
  EXPECT_EQ(mode_of(data / "bongaro.sqlite3"), 0600u);
}

TEST(Server, ASecondServerOnTheSameFolderOrPortRefusesToStart) {
  TempDir dir;
  Server first(plain_options(dir.path() / "a"));
  try {
    Server second(plain_options(dir.path() / "a"));
    ADD_FAILURE() << "a second server started on the same data folder";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("in use by another bongaro-server"), std::string::npos) << e.what();
  }
  auto same_port = plain_options(dir.path() / "b");
  // The folder differs this time, so the taken port is what makes the start fail.
  same_port.port = first.port();
  EXPECT_THROW(Server{same_port}, std::runtime_error);
}

TEST(Server, TheLockGoesWithTheServer) {
  TempDir dir;
  { Server first(plain_options(dir.path())); }
  // The first server ended with its block, so this start on the same folder works only if its
  // destructor gave up the lock.
  EXPECT_NO_THROW(Server{plain_options(dir.path())});
}

TEST(Server, ServesMetricsOnItsOwnListener) {
  TempDir dir;
  auto o = plain_options(dir.path());
  o.metrics_host = "127.0.0.1";
  EmbeddedServer server;
  server.start(o);
  httplib::Client api("127.0.0.1", server.port());
  // This asks only that an answer came. Its status is 404, and the version_file line expected
  // below counts it as such.
  ASSERT_TRUE(api.Get("/bongaro/version_and.txt"));
  const auto h = sign_request("GET", "127.0.0.1:" + std::to_string(server.port()), "/2013-09-01/classes/c?count=1",
                              server.app_key(), server.client_key(), Clock::now());
  auto r = api.Get("/2013-09-01/classes/c?count=1",
                   {{"X-NCMB-Application-Key", server.app_key()}, {"X-NCMB-Timestamp", h.timestamp},
                    {"X-NCMB-Signature", h.signature}});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200);
  // A header of 20000 bytes is refused with 431, which is counted among the refused requests. The
  // answer is read before the metrics are fetched, so that the refusal is already in them.
  RawConnection flood(server.port());
  flood.send("GET / HTTP/1.1\r\nHost: x\r\nX: " + std::string(20000, 'a') + "\r\n\r\n");
  flood.read(2s, "}");

  ASSERT_NE(server.metrics_port(), 0);
  ASSERT_NE(server.metrics_port(), server.port());
  httplib::Client metrics("127.0.0.1", server.metrics_port());
  r = metrics.Get("/metrics");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->get_header_value("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
  // The counts are exact: one version file request, one class query, one refusal. Another such
  // request earlier in the test would change them. The newline at the end of each line keeps a
  // count of 10 from passing for 1.
  for (const char* line :
       {"bongaro_http_request_duration_seconds_count{route=\"version_file\",method=\"GET\",status=\"404\"} 1\n",
        "bongaro_http_request_duration_seconds_count{route=\"class\",method=\"GET\",status=\"200\"} 1\n",
        "bongaro_http_request_duration_seconds_bucket{route=\"class\",method=\"GET\",status=\"200\",le=\"+Inf\"} 1\n",
        "bongaro_http_refused_requests_total{status=\"431\"} 1\n", "bongaro_http_open_connections 1\n",
        "bongaro_rank_index_entries 0\n", "# TYPE bongaro_storage_commit_duration_seconds histogram\n"}) {
    EXPECT_NE(r->body.find(line), std::string::npos) << line << r->body;
  }
  EXPECT_EQ(metrics.Get("/elsewhere")->status, 404);
  EXPECT_EQ(metrics.Post("/metrics", "", "text/plain")->status, 405);
  // Not on the API's port.
  EXPECT_EQ(api.Get("/metrics")->status, 404);
}

TEST(Server, IdleTlsConnectionsDelayNoOne) {
  TempDir dir;
  auto o = plain_options(dir.path());
  o.plain_http = false;
  // Both timeouts are far longer than the test should take, so the server does not close the idle
  // connections before the measurement.
  o.limits.idle_timeout = 30s;
  o.limits.header_timeout = 30s;
  EmbeddedServer server;
  server.start(o);
  // Far more idle connections than I/O threads: some mid-handshake, some between requests.
  std::vector<std::unique_ptr<RawConnection>> raw;
  for (int i = 0; i < 100; ++i) raw.push_back(std::make_unique<RawConnection>(server.port()));
  std::vector<std::unique_ptr<httplib::SSLClient>> idle;
  for (int i = 0; i < 20; ++i) {
    idle.push_back(std::make_unique<httplib::SSLClient>("127.0.0.1", server.port()));
    idle.back()->set_ca_cert_path(server.cert_path().c_str());
    idle.back()->enable_server_certificate_verification(true);
    // The request below completes the handshake, and keep-alive then holds the connection open
    // with nothing more to do.
    idle.back()->set_keep_alive(true);
    ASSERT_TRUE(idle.back()->Get("/bongaro/version_and.txt"));
  }
  httplib::SSLClient normal("127.0.0.1", server.port());
  normal.set_ca_cert_path(server.cert_path().c_str());
  normal.enable_server_certificate_verification(true);
  // The client connects on its first request, so the second allowed here covers the connection,
  // the TLS handshake and the answer, with 120 idle connections open against two I/O threads.
  const auto started = std::chrono::steady_clock::now();
  auto r = normal.Get("/bongaro/version_and.txt");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 404);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
}

// A signed request as the game sends it, over a connection of its own.
std::unique_ptr<RawConnection> send_signed(const EmbeddedServer& server, const std::string& method,
                                           const std::string& target, const std::string& body = "") {
  // The same string is signed and sent as the Host header, port included; change both together or
  // the signature no longer describes the request.
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  const auto h = sign_request(method, host, target, server.app_key(), server.client_key(), Clock::now());
  auto c = std::make_unique<RawConnection>(server.port());
  c->send(method + " " + target + " HTTP/1.1\r\nHost: " + host + "\r\nX-NCMB-Application-Key: " + server.app_key() +
          "\r\nX-NCMB-Timestamp: " + h.timestamp + "\r\nX-NCMB-Signature: " + h.signature +
          "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  // Returned without waiting for the answer, so a caller can have several requests pending at once
  // and read them in any order.
  return c;
}

// Another process holds the database's write lock: writes wait for it on the storage threads,
// while the one I/O thread goes on answering what memory holds.
struct LockedDatabase {
  explicit LockedDatabase(const std::filesystem::path& file) {
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot open the database");
    // EXCLUSIVE takes the write lock at once; a plain BEGIN would take none until the first
    // statement that needs it.
    if (sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) throw std::runtime_error("cannot lock");
  }
  // May be called twice: db is null after the first call, so the destructor does nothing after an
  // explicit release. Nothing was written, so the COMMIT just ends the transaction.
  void release() {
    if (db == nullptr) return;
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    db = nullptr;
  }
  ~LockedDatabase() { release(); }
  sqlite3* db = nullptr;
};

// The where part decodes to {"day1":1}. The test creates no bongaro_user objects, so the right
// count is 0.
const std::string kRankCount =
    "/2013-09-01/classes/bongaro_user?count=1&limit=1&order=-score1&where=%7B%22day1%22%3A1%7D";

TEST(Server, MemoryAnswersWhileWritesWaitForTheDatabase) {
  struct Case {
    const char* name;
    StoragePoolLimits pool;
    int writes;          // sent at once
    std::string refusal;  // what the first answer among them is
  };
  // In the first case one write uses up the address's share of 1, so the second is refused
  // although a thread is free. In the second case one write occupies the only thread, one fills
  // the queue and the third finds no room; its per-address limit of 8 is out of reach of three
  // writes.
  const Case cases[] = {
      {"one address over its share", {.threads = 2, .queue = 8, .per_address = 1}, 2, "E429001"},
      {"a full queue", {.threads = 1, .queue = 1, .per_address = 8}, 3, "E503003"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto o = plain_options(dir.path());
    // With a single I/O thread, a write that blocked it would hold up the rank count as well.
    o.io_threads = 1;
    o.storage_pool = c.pool;
    o.writes.open_classes = {"c"};
    // Longer than the lock should be held, so the waiting writes do not give up before it is
    // released.
    o.storage.busy_timeout_ms = 20000;
    EmbeddedServer server;
    server.start(o);
    // The second query of a ranking list reads it into memory.
    for (int i = 0; i < 2; ++i) ASSERT_NE(send_signed(server, "GET", kRankCount)->read(5s, "}").find("200 OK"), std::string::npos);

    // Taken only after the ranking list is in memory. Being declared after the server, the lock is
    // also released before the server shuts down if the test leaves early.
    LockedDatabase lock(database_file(dir.path()));
    std::vector<std::unique_ptr<RawConnection>> writes;
    for (int i = 0; i < c.writes; ++i) writes.push_back(send_signed(server, "POST", "/2013-09-01/classes/c", "{\"a\":1}"));
    // Exactly one is refused at once; the others wait for the lock.
    std::size_t refused = writes.size();
    // Which write is refused is not fixed, so each is polled in turn for 10 ms until one has an
    // answer. The value writes.size() stands for none found yet.
    for (std::size_t polled = 0; refused == writes.size(); polled = (polled + 1) % writes.size()) {
      if (!writes[polled]->read(10ms, "}").empty()) refused = polled;
    }
    const std::string answer = writes[refused]->received();
    EXPECT_NE(answer.find(c.refusal), std::string::npos) << answer;
    EXPECT_NE(answer.find("Retry-After: 1"), std::string::npos) << answer;

    const auto count = send_signed(server, "GET", kRankCount)->read(5s, "}");
    EXPECT_NE(count.find("200 OK"), std::string::npos) << count;
    EXPECT_NE(count.find("\"count\":0"), std::string::npos) << count;
    std::size_t waiting = 0;
    for (std::size_t i = 0; i < writes.size(); ++i) {
      // A look without waiting: a write that still has no answer shows that the count did not have
      // to wait for the writes to finish.
      if (i != refused && writes[i]->read(0ms).empty()) ++waiting;
    }
    EXPECT_GE(waiting, 1u) << "the rank count came only after the writes";

    lock.release();
    for (std::size_t i = 0; i < writes.size(); ++i) {
      if (i == refused) continue;
      const auto written = writes[i]->read(10s, "}");
      // A second refusal is accepted as well: if the only thread has not yet picked up the first
      // write when the others arrive, the one queue place is still taken and both are turned away.
      EXPECT_TRUE(written.find("201 Created") != std::string::npos || written.find("E503003") != std::string::npos) << written;
    }
  }
}

}  // namespace
}  // namespace server

namespace server {
namespace {

// The web game beside the API on one origin: the page, the keys it plays with, and the API
// untouched by it; without the folder only /play/ is missing.
TEST(Server, ServesTheWebGameAtPlayWithItsKeys) {
  TempDir dir;
  const auto play = dir.path() / "play";
  std::filesystem::create_directories(play);
  std::ofstream(play / "index.html") << "<!doctype html><script src=\"env.js\"></script>";
  // Lies one step above the play folder, exactly where the paths with .. further down would lead.
  std::ofstream(dir.path() / "outside.txt") << "not for the page";
  auto o = plain_options(dir.path() / "data");
  o.play_dir = play;
  EmbeddedServer server;
  server.start(o);
  httplib::Client client("127.0.0.1", server.port());
  auto r = client.Get("/play/");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->get_header_value("Content-Type"), "text/html; charset=utf-8");
  r = client.Get("/play/env.js");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200);
  const std::string prefix = "window.bongaroEnv = ";
  ASSERT_EQ(r->body.substr(0, prefix.size()), prefix);
  // The script is an assignment, so the JSON is what stands between the prefix and the last
  // semicolon. Searching from the end keeps a semicolon inside a value from cutting it short.
  const auto env = nlohmann::json::parse(r->body.substr(prefix.size(), r->body.rfind(';') - prefix.size()));
  EXPECT_EQ(env.at("BONGARO_APP_KEY"), server.app_key());
  EXPECT_EQ(env.at("BONGARO_CLIENT_KEY"), server.client_key());
  // HEAD must announce the length of the GET body without sending it.
  const auto head = client.Head("/play/env.js");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(r->body.size()));
  EXPECT_TRUE(head->body.empty());

  // The target as sent, past any client's tidying of the path.
  for (const char* target : {"/play/../outside.txt", "/play/%2e%2e/outside.txt", "/play/..%2foutside.txt"}) {
    RawConnection raw(server.port());
    // The three targets spell the same step upwards: plain, with the dots encoded, and with the
    // slash encoded. Connection: close lets the read below end with the answer.
    raw.send(std::string("GET ") + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const auto answer = raw.read(2s);
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 404") << target;
    EXPECT_EQ(answer.find("not for the page"), std::string::npos) << target;
  }
  EXPECT_EQ(client.Get("/bongaro/version_and.txt")->status, 404);  // the API's own answer
}

TEST(Server, StartsWithoutTheWebGameAndSaysSoAtPlay) {
  TempDir dir;
  auto o = plain_options(dir.path());
  // This folder is never created; the server must start all the same.
  o.play_dir = dir.path() / "not installed";
  EmbeddedServer server;
  server.start(o);
  httplib::Client client("127.0.0.1", server.port());
  auto r = client.Get("/play/");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 404);
  EXPECT_EQ(r->body, "The web game is not installed on this server.\n");
  // Without the game its keys are not served either.
  EXPECT_EQ(client.Get("/play/env.js")->status, 404);
}

}  // namespace
}  // namespace server
