// The server as a client meets it: over real loopback HTTPS, trusting only the generated
// certificate.

#include "server/base/key_files.h"
#include "server/server.h"
#include "tests/server/raw_connection.h"
#include "tests/server/support.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>

namespace server {
namespace {

using nlohmann::json;
using testing::client_query;
using testing::TempDir;

// A signing client on one kept-alive connection.
class Client {
 public:
  // The server must be running by now, because its port goes into both the connection and the
  // signed host text. A client made before a restart would keep the old port.
  Client(const EmbeddedServer& server, const std::string& host = "127.0.0.1")
      : http_(host, server.port()), host_(host + ":" + std::to_string(server.port())),
        app_key_(server.app_key()), client_key_(server.client_key()) {
    // The generated certificate is the trust anchor, so every request made here also checks the
    // certificate and the host name in it.
    http_.set_ca_cert_path(server.cert_path().c_str());
    http_.enable_server_certificate_verification(true);
    http_.set_keep_alive(true);
    http_.set_tcp_nodelay(true);
    http_.set_url_encode(false);  // targets arrive escaped, as the game escapes them
  }

  // Signs each request afresh with the current time. The signature takes in the method, the host
  // with its port and the target with its query, but not the body, so the target must go out
  // exactly as it was signed. A method other than GET, POST or PUT is sent as DELETE, though
  // signed under the name given.
  httplib::Result send(const std::string& method, const std::string& target, const std::string& body = "") {
    const auto h = sign_request(method, host_, target, app_key_, client_key_, Clock::now());
    httplib::Headers headers = {{"X-NCMB-Application-Key", app_key_},
                                {"X-NCMB-Timestamp", h.timestamp},
                                {"X-NCMB-Signature", h.signature}};
    if (method == "GET") return http_.Get(target.c_str(), headers);
    if (method == "POST") return http_.Post(target.c_str(), headers, body, "application/json");
    if (method == "PUT") return http_.Put(target.c_str(), headers, body, "application/json");
    return http_.Delete(target.c_str(), headers);
  }

  // For requests that carry their own headers instead of a fresh signature, on the same
  // connection.
  httplib::SSLClient& http() { return http_; }

 private:
  httplib::SSLClient http_;
  std::string host_;
  std::string app_key_;
  std::string client_key_;
};

// Two calls with the same directory name the same data, which the restart tests rely on.
ServerOptions options_for(const TempDir& dir) {
  ServerOptions o;
  o.data_dir = dir.path() / "data";
  o.io_threads = 2;
  return o;
}

// Sends raw bytes over plain TCP and returns what comes back before the server closes or
// goes quiet.
std::string raw_exchange(int port, const std::string& bytes) {
  testing::RawConnection c(port);
  c.send(bytes);
  // The closing brace of a JSON error ends the wait early; otherwise it lasts the full second.
  return c.read(std::chrono::seconds(1), "}");
}

TEST(Https, ServesTheGamesRequestsEndToEnd) {
  TempDir dir;
  EmbeddedServer server;
  const int port = server.start(options_for(dir));
  ASSERT_GT(port, 0);
  EXPECT_EQ(server.base_url(), "https://127.0.0.1:" + std::to_string(port));

  // The certificate has to be valid for both names, and the signature has to match whichever one
  // the client used.
  for (const std::string host : {"127.0.0.1", "localhost"}) {
    Client client(server, host);
    auto r = client.send("POST", "/2013-09-01/classes/bongaro_user", R"({"name":"ゴリラ7","day4":123,"score4":10})");
    ASSERT_TRUE(r) << host << ": " << httplib::to_string(r.error());
    ASSERT_EQ(r->status, 201) << r->body;
    const std::string id = json::parse(r->body)["objectId"];

    r = client.send("PUT", "/2013-09-01/classes/bongaro_user/" + id, R"({"score4":850})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;

    // The filter matches only after the update has raised score4 from 10 to 850. The second host's
    // pass also finds the first one's record, so the count is a lower bound.
    r = client.send("GET", "/2013-09-01/classes/bongaro_user?" +
                               client_query(0, "-score4", 0, "{\"score4\":{ \"$gte\":850},\"day4\":123}"));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json; charset=utf-8");
    EXPECT_GE(json::parse(r->body)["count"].get<int>(), 1);

    r = client.send("GET", "/2013-09-01/classes/bongaro_user/" + id + "?" + client_query(1, "", 0, "{}"));
    ASSERT_TRUE(r);
    EXPECT_EQ(json::parse(r->body)["score4"], 850);

    // A bad signature over the real transport is refused the same way.
    httplib::Headers headers = {{"X-NCMB-Application-Key", server.app_key()},
                                {"X-NCMB-Timestamp", client_timestamp(Clock::now())},
                                {"X-NCMB-Signature", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="}};
    // The application key and timestamp are genuine, so the refusal can only come from the
    // signature.
    r = client.http().Get("/2013-09-01/classes/bongaro_user", headers);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 403);
    EXPECT_EQ(json::parse(r->body)["code"], "E403002");
  }
}

// An answer of many TLS records leaves in one piece, and the connection then serves the next
// request at once: sizes below one record, of a few, and of many.
TEST(Https, AnswersOfManyRecordsArriveWholeOnAKeptAliveConnection) {
  TempDir dir;
  EmbeddedServer server;
  ServerOptions o = options_for(dir);
  o.writes.open_classes = {"notes"};
  // Zero lifts the hourly limit; with a small one the loop below would stop getting 201.
  o.writes.creates_per_hour = 0;  // two hundred creates in a row
  server.start(o);
  Client client(server);
  // At about 700 bytes a note, 5 results take some 3.5 KB, 40 some 28 KB and 200 some 140 KB,
  // against at most 16 KB in one TLS record.
  const std::string filler(700, 'x');
  for (int i = 0; i < 200; ++i) {
    const auto r = client.send("POST", "/2013-09-01/classes/notes",
                               json{{"kind", 1}, {"rank", i}, {"note", filler + std::to_string(i)}}.dump());
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 201) << r->body;
  }
  // The small answer between the two largest shows that nothing of a long one is left over on the
  // connection.
  for (const int limit : {5, 40, 200, 1, 200}) {
    const auto r = client.send("GET", "/2013-09-01/classes/notes?" +
                                          client_query(limit, "-rank", 0, "{\"kind\":1}"));
    ASSERT_TRUE(r) << limit << ": " << httplib::to_string(r.error());
    ASSERT_EQ(r->status, 200);
    const auto results = json::parse(r->body)["results"];
    ASSERT_EQ(results.size(), static_cast<std::size_t>(limit));
    for (int i = 0; i < limit; ++i) {
      // Ranks run from 0 to 199 and come back highest first, so result 0 is note 199 and, with a
      // limit of 5, the last is note 195. The number at the end of each note exposes a lost or
      // swapped piece.
      EXPECT_EQ(results[static_cast<std::size_t>(i)]["note"], filler + std::to_string(199 - i)) << limit;
    }
  }
}

TEST(Https, IsRealTlsThatOnlyTheGeneratedCertificateUnlocks) {
  TempDir dir;
  EmbeddedServer server;
  const int port = server.start(options_for(dir));
  httplib::SSLClient stranger("127.0.0.1", port);
  stranger.enable_server_certificate_verification(true);  // system trust store only
  auto r = stranger.Get("/bongaro/version_and.txt");
  EXPECT_FALSE(r);
  // The exact error matters: a server that was not listening would fail the request too.
  EXPECT_EQ(r.error(), httplib::Error::SSLServerVerification);

  // Unencrypted HTTP to the TLS port must get no usable answer.
  httplib::Client plain("127.0.0.1", port);
  EXPECT_FALSE(plain.Get("/bongaro/version_and.txt"));
}

TEST(Https, KeepsKeysCertificateAndDataAcrossRestarts) {
  TempDir dir;
  const auto data = dir.path() / "data";
  std::string app_key, client_key, id;
  {
    // The inner scope destroys the first server before the second opens the same data directory.
    EmbeddedServer server;
    server.start(options_for(dir));
    app_key = server.app_key();
    client_key = server.client_key();
    EXPECT_EQ(app_key.size(), 64u);
    EXPECT_EQ(client_key.size(), 64u);
    EXPECT_EQ(server.cert_path(), data / "tls" / "cert.pem");
    Client client(server);
    auto r = client.send("POST", "/2013-09-01/classes/bongaro_user", R"({"name":"kept"})");
    ASSERT_TRUE(r);
    id = json::parse(r->body)["objectId"];
  }
  for (const auto& secret : {data / "client_key", data / "tls" / "key.pem"}) {
    struct stat st {};
    ASSERT_EQ(::stat(secret.c_str(), &st), 0) << secret;
    // The mask drops the file type bits, leaving only the permissions: read and write for the
    // owner, nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << secret;
  }
  EXPECT_EQ(read_key_file(data / "client_key"), client_key);

  EmbeddedServer again;
  again.start(options_for(dir));
  EXPECT_EQ(again.app_key(), app_key);
  EXPECT_EQ(again.client_key(), client_key);
  Client client(again);
  // Signed with the keys as the second server reports them, for an object the first one stored.
  auto r = client.send("GET", "/2013-09-01/classes/bongaro_user/" + id);
  ASSERT_TRUE(r);
  EXPECT_EQ(json::parse(r->body)["name"], "kept");
}

TEST(Https, ServesTheVersionFileToAPlainGet) {
  TempDir dir;
  EmbeddedServer server;
  server.start(options_for(dir));
  // A bare client without the signing headers, since this path must answer without them.
  httplib::SSLClient http("localhost", server.port());
  http.set_ca_cert_path(server.cert_path().c_str());
  http.enable_server_certificate_verification(true);
  auto r = http.Get("/bongaro/version_and.txt");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 404);
  std::filesystem::create_directories(dir.path() / "data" / "bongaro");
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // next request. The server is already running and has answered 404 once, so it must look again
  // rather than remember the absence.
  std::ofstream(dir.path() / "data" / "bongaro" / "version_and.txt") << "1.0.0\n1.0.1\n";
  r = http.Get("/bongaro/version_and.txt");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "1.0.0\n1.0.1\n");
}

TEST(Https, PlainHttpModeAndMalformedTraffic) {
  TempDir dir;
  auto options = options_for(dir);
  options.plain_http = true;
  options.limits.body_bytes = 64 * 1024;
  EmbeddedServer server;
  const int port = server.start(options);
  EXPECT_TRUE(server.cert_path().empty());
  EXPECT_EQ(server.base_url(), "http://127.0.0.1:" + std::to_string(port));

  httplib::Client http("127.0.0.1", port);
  http.set_keep_alive(true);
  // The ASSERT returns from this lambda only, so the requests after a failed one are still tried.
  auto expect_json_error = [](const httplib::Result& r, int status, const char* what) {
    ASSERT_TRUE(r) << what;
    EXPECT_EQ(r->status, status) << what;
    // With exceptions off, a body that is not JSON becomes a discarded value, which fails the
    // object check below instead of throwing.
    const auto body = json::parse(r->body, nullptr, false);
    EXPECT_TRUE(body.is_object() && body.contains("code") && body.contains("error")) << what << ": " << r->body;
  };
  expect_json_error(http.Get("/bongaro/version_and.txt"), 404, "version file absent");
  expect_json_error(http.Post("/2013-09-01/classes/c", std::string(100 * 1024, 'x'), "application/json"), 413,
                    "body over the limit");
  expect_json_error(http.Get(("/" + std::string(20000, 'a')).c_str()), 414, "URI too long");
  // Long but within the limit: it must reach routing and get 404, not 414.
  expect_json_error(http.Get(("/" + std::string(8000, 'a')).c_str()), 404, "long unknown path");

  // Written as raw bytes because an HTTP client library would not send most of these. The explicit
  // length of 19 keeps the NUL, where a plain C string would end.
  for (const std::string& request : std::vector<std::string>{"HELLO\r\n\r\n", "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: -5\r\n\r\n",
                                    std::string("GET /\0 HTTP/1.1\r\n\r\n", 19), "TRACE / HTTP/1.1\r\nHost: x\r\n\r\n"}) {
    const auto answer = raw_exchange(port, request);
    EXPECT_TRUE(answer.rfind("HTTP/1.1 4", 0) == 0) << answer;
    EXPECT_NE(answer.find("{\"code\":\"E4"), std::string::npos) << answer;
  }
  // Still serving.
  auto r = http.Get("/bongaro/version_and.txt");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 404);
}

TEST(Https, StopsAndStartsAgainCleanly) {
  TempDir dir;
  EmbeddedServer server;
  for (int i = 0; i < 3; ++i) {
    // The same object and data directory are used each round, but the port is taken anew, as
    // nothing here promises the same one twice.
    const int port = server.start(options_for(dir));
    EXPECT_TRUE(server.running());
    Client client(server);
    auto r = client.send("GET", "/2013-09-01/classes/c?count=1");
    ASSERT_TRUE(r) << i;
    EXPECT_EQ(r->status, 200);
    server.stop();
    EXPECT_FALSE(server.running());
    httplib::Client gone("127.0.0.1", port);
    gone.set_connection_timeout(1);
    // Once stop has returned, the port must no longer answer; the timeout of one second bounds the
    // wait.
    EXPECT_FALSE(gone.Get("/"));
  }
  // A stopped server has no port to report, and asking is an error rather than a stale number.
  EXPECT_THROW(server.port(), std::logic_error);
}

}  // namespace
}  // namespace server
