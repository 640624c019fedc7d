/*
 * Puts the server together from its options and carries each HTTP request to the part that answers
 * it. The constructor prepares the folder, keys, store and listeners; start then lets the front
 * serve, and stop shuts the pool before the front. An API request is answered from the static page
 * or from memory where possible, and otherwise waits for the storage pool, whose callbacks send
 * the reply later. API answers from memory or storage pass through finish, which feeds the
 * metrics, the upload record and the log. EmbeddedServer wraps one such server on a loopback port
 * for use within another program.
 */
#include "server/server.h"
#include "server/base/repeated_log.h"

#include "server/api/ads_api.h"
#include "server/console/admin_token.h"
#include "server/ops/control_commands.h"
#include "server/base/key_files.h"
#include "server/http/tls_certificate.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <stdexcept>

namespace server {

std::filesystem::path database_file(const std::filesystem::path& data_dir) { return data_dir / "bongaro.sqlite3"; }
std::filesystem::path version_file(const std::filesystem::path& data_dir) {
  return data_dir / "bongaro" / "version_and.txt";
}

// The order matters. The folder is locked before keys or database are touched, metrics_ exists
// before open_store and listen_api copy the pointer into their callbacks, and the store exists
// before the API, the console and the control commands take references to it. Listeners are
// registered here, but the front is started only in start.
Server::Server(ServerOptions options) : options_(std::move(options)) {
  prepare_data_folder(options_.data_dir);
  lock_ = std::make_unique<DataFolderLock>(options_.data_dir);
  load_keys();
  std::shared_ptr<TlsContext> tls;
  if (!options_.plain_http) tls = load_tls();
  metrics_ = std::make_shared<Metrics>();
  open_store();
  make_api();
  serve_page();
  front_ = std::make_unique<Front>(options_.io_threads);
  pool_ = std::make_unique<StoragePool>(options_.storage_pool);
  listen_api(tls);
  if (!options_.admin_host.empty()) listen_console(tls);
  if (!options_.metrics_host.empty()) listen_metrics();
  // The operator's commands beside this server go through it.
  control_ = std::make_unique<ControlServer>(
      options_.data_dir, control_commands(*store_, options_.data_dir,
                                          sqlite() ? database_file(options_.data_dir) : std::filesystem::path(),
                                          options_.postgresql));
}

// An empty app key option means that the key comes from the data folder. The client key is an
// optional instead, so one given as empty is told apart from one not given, and is refused. Only a
// key that came from a file has its permissions checked.
void Server::load_keys() {
  app_key_ = options_.app_key.empty() ? load_or_create_key(options_.data_dir / "app_key") : options_.app_key;
  if (options_.client_key) {
    client_key_ = *options_.client_key;
    if (client_key_.empty()) throw std::runtime_error("the client key is empty");
    return;
  }
  const auto file = options_.client_key_file.empty() ? options_.data_dir / "client_key" : options_.client_key_file;
  client_key_ = load_or_create_key(file);
  if (readable_by_others(file)) {
    spdlog::warn("client key file {} can be read by other users; restrict it to its owner (chmod 600)", file.string());
  }
}

// Uses the operator's certificate, or keeps one of its own in the data folder. The latter is made
// anew only when the present pair is not usable, so a restart normally keeps the same certificate.
// The paths are stored because reload reads the same files again.
std::shared_ptr<TlsContext> Server::load_tls() {
  // The two tests differ exactly when one file is given without the other.
  if (options_.cert_file.empty() != options_.key_file.empty()) {
    throw std::runtime_error("give both a certificate and its key, or neither");
  }
  if (options_.cert_file.empty()) {
    const auto tls_dir = options_.data_dir / "tls";
    make_private_folder(tls_dir);
    cert_file_ = tls_dir / "cert.pem";
    key_file_ = tls_dir / "key.pem";
    if (!certificate_usable(cert_file_, key_file_)) {
      create_self_signed_certificate(cert_file_, key_file_);
      spdlog::info("created a self-signed certificate for localhost and 127.0.0.1: {}", cert_file_.string());
    }
  } else {
    cert_file_ = options_.cert_file;
    key_file_ = options_.key_file;
  }
  tls_ = make_tls_context(cert_file_, key_file_);
  return tls_;
}

// An empty PostgreSQL connection string selects SQLite.
bool Server::sqlite() const { return options_.postgresql.empty(); }

void Server::open_store() {
  const auto started = std::chrono::steady_clock::now();
  // This comes before open_storage so that the database file already has its private mode when
  // SQLite opens it.
  if (sqlite()) make_private_database(database_file(options_.data_dir));
  auto storage = open_storage(options_);
  DataStoreOptions store_options{options_.rank_pairs, 256, options_.clock};
  // The callback holds its own shared pointer to the metrics and does not depend on this object
  // for them.
  store_options.on_commit = [metrics = metrics_](std::chrono::nanoseconds took, std::size_t writes) {
    metrics->commit(took, writes);
  };
  // SQLite makes its journal files as it goes, with the database file's mode.
  store_ = std::make_unique<DataStore>(storage, std::move(store_options));
  const auto counts = store_->class_counts();
  std::int64_t total = 0;
  for (const auto& [name, n] : counts) total += n;
  spdlog::info("opened {} objects in {} classes in {} ms", total, counts.size(),
               std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
}

void Server::make_api() {
  WriteLimits write_limits = options_.writes;
  // With SQLite the database lies in the data folder, so that is the disk to watch unless another
  // path was given. With PostgreSQL the path stays as configured.
  if (sqlite() && write_limits.disk_path.empty()) write_limits.disk_path = options_.data_dir;
  api_ = std::make_unique<Api>(*store_, ApiSettings{app_key_, client_key_, options_.timestamp_window,
                                                    options_.limits.body_bytes, version_file(options_.data_dir),
                                                    options_.clock, options_.schema, options_.rate_limits, {},
                                                    write_limits, options_.sessions});
  api_->serve_ads(ads_folder(options_.data_dir));
}

// The page is a copy of the game like any other: it takes the keys the desktop game is given
// for this server, from env.js (the page's environment) unless the folder brings its own.
void Server::serve_page() {
  const nlohmann::json env = {{"BONGARO_APP_KEY", app_key_}, {"BONGARO_CLIENT_KEY", client_key_}};
  // JSON written by dump is also a valid JavaScript value, so quotes or backslashes in a key are
  // escaped and cannot break the script.
  play_ = std::make_unique<StaticFiles>("/play/", options_.play_dir,
                                        std::map<std::string, std::string>{{"env.js", "window.bongaroEnv = " + env.dump() + ";\n"}});
}

void Server::listen_api(std::shared_ptr<TlsContext> tls) {
  Listener api;
  api.name = "api";
  api.address = options_.listen_host;
  api.port = options_.port;
  api.tls = std::move(tls);
  api.async_handler = [this](HttpRequest&& request, HttpReply reply) { answer_api(std::move(request), std::move(reply)); };
  api.limits = options_.limits;
  api.events.refused_request = [metrics = metrics_](int status) { metrics->refused_request(status); };
  api.events.refused_connection = [metrics = metrics_](bool per_address) { metrics->refused_connection(per_address); };
  // The port is taken from the front and not from the options, because port 0, as EmbeddedServer
  // sets it, lets the system choose one.
  port_ = front_->listen(std::move(api));
}

void Server::listen_console(std::shared_ptr<TlsContext> tls) {
  // tls is null exactly when plain HTTP was asked for, so the console and --plain-http exclude
  // each other.
  if (!tls) throw std::runtime_error("the web console is served over TLS only: drop --plain-http");
  if (options_.admin_host != "127.0.0.1" && options_.admin_host != "::1" && options_.admin_host != "localhost") {
    spdlog::warn("the web console listens on {}, beyond this machine", options_.admin_host);
  }
  auto sources = console::ads_sources(ads_folder(options_.data_dir));
  // Asks for the figures at each call, so the console sees the uploads that finish has recorded up
  // to then.
  sources.upload_minutes = [this](int n) { return uploads_.minutes(std::chrono::system_clock::now(), n); };
  console_ = std::make_unique<console::Console>(
      *store_, console::ConsoleSettings{options_.data_dir, version_file(options_.data_dir), {}, {}}, std::move(sources));
  if (!console::admin_token_exists(options_.data_dir)) {
    spdlog::info("web console: no admin token yet; make one with: bongaro-server admin-token --data-dir {}",
                 options_.data_dir.string());
  }
  Listener admin;
  admin.name = "console";
  admin.address = options_.admin_host;
  admin.port = options_.admin_port;
  admin.tls = std::move(tls);
  admin.handler = [this](HttpRequest& request) { return answer_console(request); };
  admin.limits.max_connections = 64;
  admin.limits.max_connections_per_address = 32;
  admin.limits.body_bytes = 64 * 1024;
  admin_port_ = front_->listen(std::move(admin));
}

void Server::listen_metrics() {
  Listener metrics;
  metrics.name = "metrics";
  metrics.address = options_.metrics_host;
  metrics.port = options_.metrics_port;
  metrics.async_handler = [this](HttpRequest&& request, HttpReply reply) {
    // A health check takes over the reply and may answer later; everything else on this listener
    // is answered at once, without the storage pool.
    if (!health_on_pool(request, reply)) reply(answer_metrics(request));
  };
  // A scraper or an operator: a few connections are plenty.
  metrics.limits.max_connections = 64;
  metrics.limits.max_connections_per_address = 16;
  metrics.limits.body_bytes = 0;
  metrics_port_ = front_->listen(std::move(metrics));
}

// False until start has finished and again as soon as stop begins, without touching the database.
// After that only an exception counts as a failure; whether the object was found is of no
// interest.
bool Server::healthy() {
  if (!serving_) return false;
  try {
    store_->storage().get("_health", "0");  // a read the database must answer; never stored
    return true;
  } catch (const std::exception& e) {
    spdlog::warn("health check: the storage does not answer: {}", e.what());
    return false;
  }
}

// Returns nothing for any other path, so that the caller goes on with its own routes.
std::optional<HttpResponse> Server::answer_health(const HttpRequest& request) {
  // The query is cut off before comparing. Without a question mark find returns npos, and substr
  // then keeps the whole target.
  if (std::string_view(request.target).substr(0, request.target.find('?')) != kHealthPath) return std::nullopt;
  HttpResponse r;
  r.content_type = "text/plain; charset=utf-8";
  if (request.method != "GET" && request.method != "HEAD") {
    r.status = 405;
    r.headers.emplace_back("Allow", "GET, HEAD");
  } else {
    r.status = healthy() ? 200 : 503;
  }
  r.body = r.status == 200 ? "ok\n" : r.status == 503 ? "unavailable\n" : "";
  return r;
}

// Reloads the certificate within the TLS context that the listeners already share, so they need
// not be opened again. With plain HTTP there is no context and this step is skipped.
void Server::reload() {
  if (tls_) {
    reload_tls_context(*tls_, cert_file_, key_file_);
    spdlog::info("reloaded the certificate {} and its key {}", cert_file_.string(), key_file_.string());
  }
  api_->reload_ads();
  // The error code overload keeps a failing look at the file from throwing; it is then logged as
  // absent.
  std::error_code ec;
  const auto versions = version_file(options_.data_dir);
  spdlog::info("version file {}: {}", versions.string(),
               std::filesystem::exists(versions, ec) ? "served" : "absent (no version is blocked)");
}

// The health check reads the database, so it waits for a storage thread as well.
bool Server::health_on_pool(HttpRequest& request, const HttpReply& reply) {
  // The path is tested before the request is moved from, so after a false result the caller can
  // still use the request. A true result means that the reply is taken care of here, whether the
  // pool accepted the work or not.
  if (std::string_view(request.target).substr(0, request.target.find('?')) != kHealthPath) return false;
  auto held = std::make_shared<HttpRequest>(std::move(request));
  const std::string address = held->remote_address;
  const auto admitted = pool_->submit_answering(
      address,
      [this, held, reply] {
        // answer_health has a value here because the path was already matched above.
        return StoragePool::Deliver([reply, answer = answer_health(*held)] { reply(*answer); });
      },
      [reply] { reply(HttpResponse{503, "text/plain; charset=utf-8", {}, "unavailable\n"}); });
  if (admitted != StoragePool::Admission::accepted) {
    reply(HttpResponse{503, "text/plain; charset=utf-8", {{"Retry-After", "1"}}, "unavailable\n"});
  }
  return true;
}

// Tries the cheap answers first: the page's files, then what the API can tell from memory. Only
// the rest takes a place in the storage pool, which may refuse it. The reply is copied into the
// callbacks, since this function has usually returned before they run.
void Server::answer_api(HttpRequest&& request, HttpReply reply) {
  if (play_->handles(request.target)) return reply(play_->answer(request));
  if (health_on_pool(request, reply)) return;
  const auto started = std::chrono::steady_clock::now();
  // The request is taken apart here and must not be used afterwards. The new object is shared
  // because the storage work, the busy answer and the refusals below all need it, some of them
  // after this function has returned.
  auto a = std::make_shared<ApiRequest>(ApiRequest{std::move(request.method),
                                                   std::move(request.target),
                                                   request.header("Host").value_or(std::string()),
                                                   request.header("X-NCMB-Application-Key"),
                                                   request.header("X-NCMB-Timestamp"),
                                                   request.header("X-NCMB-Signature"),
                                                   std::move(request.body),
                                                   std::move(request.remote_address),
                                                   request.header("X-NCMB-Apps-Session-Token")});
  if (auto r = api_->answer_from_memory(*a)) return reply(finish(*a, std::move(*r), started));
  auto refused = [](const ApiError& e, const char* retry_after) {
    ApiResponse r = error_response(e);
    r.headers.emplace_back("Retry-After", retry_after);
    return r;
  };
  // The first callback does the storage work and returns a second step that only sends the
  // finished answer. The other one answers "busy" in place of that work. Both go through finish,
  // so refused requests are measured and logged too.
  const auto admitted = pool_->submit_answering(
      a->remote_address,
      [this, a, reply, started] {
        auto answer = std::make_shared<HttpResponse>(finish(*a, api_->handle_storage(*a), started));
        return StoragePool::Deliver([reply, answer] { reply(std::move(*answer)); });
      },
      [this, a, reply, started, refused] { reply(finish(*a, refused(errors::storage_busy(), "1"), started)); });
  // Once accepted, the callbacks own the reply and nothing may be sent here. A refusal runs
  // neither path, so it is answered at once: an address with too much waiting gets an error of its
  // own, while a full or stopped pool counts as busy.
  switch (admitted) {
    case StoragePool::Admission::accepted:
      return;
    case StoragePool::Admission::address_busy:
      return reply(finish(*a, refused(errors::too_many_storage_requests(), "1"), started));
    case StoragePool::Admission::queue_full:
    case StoragePool::Admission::stopped:
      return reply(finish(*a, refused(errors::storage_busy(), "1"), started));
  }
}

// Records and logs an answer, then turns it into the HTTP response. The time runs from
// answer_api's start, so waiting in the pool's queue is included.
HttpResponse Server::finish(const ApiRequest& a, ApiResponse r, std::chrono::steady_clock::time_point started) {
  const auto route = route_label(a.target);
  // Counts as an upload only if it succeeded: a POST answered 201 is recorded, one answered 403 is
  // not. The rfind call with position 0 tests whether the target starts with the prefix.
  if ((a.method == "POST" || a.method == "PUT") && r.status < 300 &&
      a.target.rfind(std::string(kApiPrefix) + "bongaro_user", 0) == 0) {
    uploads_.record(std::chrono::system_clock::now(), std::chrono::steady_clock::now() - started);
  }
  metrics_->request(route, method_label(a.method), r.status, std::chrono::steady_clock::now() - started);
  if (r.status >= 500) {
    // The first text uses the route label, so it is the same for different objects under one
    // route. The second shows the real path without its query, cut to 128 characters.
    request_failures().report(spdlog::level::warn, fmt::format("{} {} -> {}", a.method, route, r.status),
                              fmt::format("{} {} -> {}", a.method, a.target.substr(0, a.target.find('?')).substr(0, 128), r.status));
  } else if (spdlog::should_log(spdlog::level::debug)) {
    spdlog::debug("{} {} -> {} ({} bytes)", a.method, a.target.substr(0, a.target.find('?')), r.status, r.body.size());
  }
  return HttpResponse{r.status, std::move(r.content_type), std::move(r.headers), std::move(r.body)};
}

HttpResponse Server::answer_console(HttpRequest& request) {
  console::ConsoleRequest c{std::move(request.method), std::move(request.target), {}, std::move(request.body),
                            std::move(request.remote_address)};
  for (auto& [name, value] : request.headers) {
    std::string lower = name;
    // HTTP header names ignore case, so "Cookie" and "cookie" must become one key. The unsigned
    // char matters because tolower is undefined for negative values.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
    c.headers.emplace(std::move(lower), std::move(value));  // the first of a name counts
  }
  console::ConsoleResponse r = console_->handle(c);
  return HttpResponse{r.status, std::move(r.content_type), std::move(r.headers), std::move(r.body)};
}

// The gauges are read at the moment of rendering, and the connections are those of the API
// listener alone.
std::string Server::metrics_text() const {
  return metrics_->render(Metrics::Gauges{front_->open_connections(port_), store_->rank_index().entries()});
}

HttpResponse Server::answer_metrics(const HttpRequest& request) {
  if (auto health = answer_health(request)) return std::move(*health);
  HttpResponse r;
  r.content_type = "application/json; charset=utf-8";
  const std::string_view path = std::string_view(request.target).substr(0, request.target.find('?'));
  // The path is checked before the method, so a POST to an unknown path gets 404 and only /metrics
  // itself answers 405. The errors are JSON, which is why the content type changes only on
  // success.
  if (path != "/metrics") {
    r.status = 404;
    r.body = error_body("E404002", "No such path.");
  } else if (request.method != "GET" && request.method != "HEAD") {
    r.status = 405;
    r.body = error_body("E405001", "Method not allowed.");
  } else {
    r.content_type = "text/plain; version=0.0.4; charset=utf-8";
    r.body = metrics_text();
  }
  return r;
}

// Stops before the members are destroyed, because the callbacks in the pool and the front use this
// object.
Server::~Server() { stop(); }

namespace {
// An address with its port as a client writes it: "[::]:8443", "127.0.0.1:8443".
std::string host_and_port(const std::string& host, int port) {
  return host.find(':') == std::string::npos ? fmt::format("{}:{}", host, port) : fmt::format("[{}]:{}", host, port);
}
}  // namespace

void Server::start() {
  spdlog::info("serving {}://{} from {}", options_.plain_http ? "http" : "https", host_and_port(options_.listen_host, port_),
               options_.data_dir.string());
  if (metrics_port_ != 0) spdlog::info("metrics on http://{}/metrics", host_and_port(options_.metrics_host, metrics_port_));
  if (admin_port_ != 0) spdlog::info("web console on https://{}/", host_and_port(options_.admin_host, admin_port_));
  front_->start();
  // Set only after the front has started, so health checks that arrive earlier are answered 503.
  serving_ = true;
}

void Server::stop() {
  // Cleared first, so that health checks fail while the remaining work is finishing.
  serving_ = false;
  // Work waiting for the database is answered "busy" and what runs finishes, while the front
  // can still send its answers.
  if (pool_) pool_->stop();
  if (front_) front_->stop();
}

EmbeddedServer::EmbeddedServer() = default;
EmbeddedServer::~EmbeddedServer() { stop(); }

// Replaces a running server; the returned port is the one the system chose. The old server is
// destroyed before the new one is built, so the two do not compete for the same data folder.
// server_ is set only once start has succeeded, so after an exception there is no running server.
int EmbeddedServer::start(ServerOptions options) {
  stop();
  options.listen_host = "127.0.0.1";
  options.port = 0;
  // An empty host means no metrics listener at all, and that choice is kept.
  if (!options.metrics_host.empty()) options.metrics_port = 0;
  auto server = std::make_unique<Server>(std::move(options));
  server->start();
  server_ = std::move(server);
  return server_->port();
}

// Destroying the server runs its own stop, and with no server this does nothing. References
// obtained from get or store end here.
void EmbeddedServer::stop() { server_.reset(); }

// The accessors below go through this check, so asking before start or after stop throws instead
// of following a null pointer. store repeats it because it hands out a mutable reference, which
// this const one cannot give.
const Server& EmbeddedServer::get() const {
  if (!server_) throw std::logic_error("the embedded server is not running");
  return *server_;
}

int EmbeddedServer::port() const { return get().port(); }
int EmbeddedServer::metrics_port() const { return get().metrics_port(); }
const std::string& EmbeddedServer::app_key() const { return get().app_key(); }
const std::string& EmbeddedServer::client_key() const { return get().client_key(); }
std::filesystem::path EmbeddedServer::cert_path() const { return get().cert_file(); }
std::string EmbeddedServer::base_url() const {
  return fmt::format("{}://127.0.0.1:{}", get().plain_http() ? "http" : "https", get().port());
}
DataStore& EmbeddedServer::store() {
  if (!server_) throw std::logic_error("the embedded server is not running");
  return server_->store();
}

}  // namespace server
