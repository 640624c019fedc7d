#include "server/server.h"

#include "server/key_files.h"
#include "server/tls_certificate.h"

#include <fmt/format.h>
#include <httplib.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <spdlog/spdlog.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <stdexcept>
#include <system_error>

namespace server {

std::filesystem::path database_file(const std::filesystem::path& data_dir) { return data_dir / "bongaro.sqlite3"; }
std::filesystem::path version_file(const std::filesystem::path& data_dir) {
  return data_dir / "bongaro" / "version_and.txt";
}

namespace {

std::string openssl_error() {
  const unsigned long code = ERR_get_error();
  if (code == 0) return "unknown TLS error";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  ERR_clear_error();
  return text;
}

void prepare_data_dir(const std::filesystem::path& dir) {
  if (dir.empty()) throw std::runtime_error("no data folder given");
  std::error_code ec;
  if (!std::filesystem::exists(dir, ec)) {
    std::filesystem::create_directories(dir, ec);
    if (ec) throw std::runtime_error("cannot create data folder " + dir.string() + ": " + ec.message());
    // It will hold the players' records and the client key.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
  } else if (!std::filesystem::is_directory(dir, ec)) {
    throw std::runtime_error(dir.string() + " is not a folder");
  }
}

std::string status_message(int status) {
  switch (status) {
    case 400: return "Bad request.";
    case 404: return "No such path.";
    case 405: return "Method not allowed.";
    case 413: return "Request body is too large.";
    case 414: return "Request URI is too long.";
    case 416: return "Range not satisfiable.";
    default: return "Request failed.";
  }
}

void write_response(httplib::Response& res, ApiResponse&& r) {
  res.status = r.status;
  res.body = std::move(r.body);
  res.set_header("Content-Type", r.content_type);
  for (auto& [name, value] : r.headers) res.set_header(name, value);
}

std::optional<std::string> header(const httplib::Request& req, const char* name) {
  if (!req.has_header(name)) return std::nullopt;
  return req.get_header_value(name);
}

// Shuts the reading side of every accepted connection on the port. A worker waiting for the
// next request of a kept-alive connection then sees the end at once instead of waiting out
// the keep-alive timeout; a request being answered still gets its answer.
void close_kept_alive_connections(int port) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    int fd = -1;
    try {
      fd = std::stoi(entry.path().filename().string());
    } catch (const std::exception&) {
      continue;
    }
    sockaddr_storage local{}, peer{};
    socklen_t local_len = sizeof local, peer_len = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_len) != 0) continue;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_len) != 0) continue;  // not connected
    int local_port = -1;
    if (local.ss_family == AF_INET) local_port = ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);
    if (local.ss_family == AF_INET6) local_port = ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port);
    if (local_port == port) ::shutdown(fd, SHUT_RD);
  }
}

}  // namespace

Server::Server(ServerOptions options) : options_(std::move(options)) {
  prepare_data_dir(options_.data_dir);

  app_key_ = options_.app_key.empty() ? load_or_create_key(options_.data_dir / "app_key") : options_.app_key;
  if (options_.client_key) {
    client_key_ = *options_.client_key;
    if (client_key_.empty()) throw std::runtime_error("the client key is empty");
  } else {
    const auto file = options_.client_key_file.empty() ? options_.data_dir / "client_key" : options_.client_key_file;
    client_key_ = load_or_create_key(file);
    if (readable_by_others(file)) {
      spdlog::warn("client key file {} can be read by other users; restrict it to its owner (chmod 600)", file.string());
    }
  }

  if (!options_.plain_http) {
    if (options_.cert_file.empty() != options_.key_file.empty()) {
      throw std::runtime_error("give both a certificate and its key, or neither");
    }
    if (options_.cert_file.empty()) {
      const auto tls_dir = options_.data_dir / "tls";
      cert_file_ = tls_dir / "cert.pem";
      key_file_ = tls_dir / "key.pem";
      if (!certificate_usable(cert_file_, key_file_)) {
        std::filesystem::create_directories(tls_dir);
        create_self_signed_certificate(cert_file_, key_file_);
        spdlog::info("created a self-signed certificate for localhost and 127.0.0.1: {}", cert_file_.string());
      }
    } else {
      cert_file_ = options_.cert_file;
      key_file_ = options_.key_file;
    }
  }

  const auto started = std::chrono::steady_clock::now();
  auto storage = open_storage(options_);
  store_ = std::make_unique<DataStore>(storage, DataStoreOptions{options_.rank_pairs, 256, options_.clock});
  const auto counts = store_->class_counts();
  std::int64_t total = 0;
  for (const auto& [name, n] : counts) total += n;
  spdlog::info("opened {} objects in {} classes in {} ms", total, counts.size(),
               std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());

  api_ = std::make_unique<Api>(*store_, ApiSettings{app_key_, client_key_, options_.timestamp_window,
                                                    options_.max_body_bytes, version_file(options_.data_dir),
                                                    options_.clock, options_.schema, options_.rate_limits, {}});
  configure_http();
}

void Server::configure_http() {
  if (options_.plain_http) {
    http_ = std::make_unique<httplib::Server>();
  } else {
    const std::string cert = cert_file_.string();
    const std::string key = key_file_.string();
    std::string failure;
    auto tls = std::make_unique<httplib::SSLServer>([&](SSL_CTX& ctx) {
      SSL_CTX_set_min_proto_version(&ctx, TLS1_2_VERSION);
      SSL_CTX_set_options(&ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
      // AES-128-GCM first: as strong as needed here and the cheapest with AES instructions,
      // which matters when answers carry hundreds of records.
      SSL_CTX_set_ciphersuites(&ctx, "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256");
      SSL_CTX_set_cipher_list(&ctx, "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
                                    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
                                    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305");
      if (SSL_CTX_use_certificate_chain_file(&ctx, cert.c_str()) != 1 ||
          SSL_CTX_use_PrivateKey_file(&ctx, key.c_str(), SSL_FILETYPE_PEM) != 1 ||
          SSL_CTX_check_private_key(&ctx) != 1) {
        failure = openssl_error();
        return false;
      }
      return true;
    });
    if (!tls->is_valid()) throw std::runtime_error("cannot use certificate " + cert + ": " + failure);
    http_ = std::move(tls);
  }

  const std::size_t threads = std::max<std::size_t>(options_.threads, 2);
  http_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  // Without these a request waits for delayed ACKs (tens of ms) and every few requests for a
  // new TLS handshake.
  http_->set_tcp_nodelay(true);
  http_->set_keep_alive_max_count(options_.keep_alive_max_requests);
  http_->set_keep_alive_timeout(options_.keep_alive_timeout.count());
  http_->set_read_timeout(options_.io_timeout.count());
  http_->set_write_timeout(options_.io_timeout.count());
  http_->set_payload_max_length(options_.max_body_bytes);

  auto to_api = [](const httplib::Request& req, std::string body) {
    return ApiRequest{req.method,
                      req.target,
                      req.get_header_value("Host"),
                      header(req, "X-NCMB-Application-Key"),
                      header(req, "X-NCMB-Timestamp"),
                      header(req, "X-NCMB-Signature"),
                      std::move(body),
                      req.remote_addr,
                      header(req, "X-NCMB-Apps-Session-Token")};
  };
  const httplib::Server::Handler plain = [this, to_api](const httplib::Request& req, httplib::Response& res) {
    write_response(res, api_->handle(to_api(req, std::string())));
  };
  // Bodies are read through a reader so that a chunked body cannot grow past the limit.
  const std::size_t limit = options_.max_body_bytes;
  const httplib::Server::HandlerWithContentReader with_body =
      [this, to_api, limit](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
        std::string body;
        bool too_large = false;
        const bool read = reader([&](const char* data, std::size_t n) {
          if (body.size() + n > limit) {
            too_large = true;
            return false;
          }
          body.append(data, n);
          return true;
        });
        if (too_large || res.status == 413) {
          write_response(res, error_response(errors::too_large()));
          return;
        }
        if (!read) {
          write_response(res, error_response(errors::bad_request("the request body could not be read")));
          return;
        }
        write_response(res, api_->handle(to_api(req, std::move(body))));
      };
  http_->Get(".*", plain);
  http_->Post(".*", plain);
  http_->Post(".*", with_body);
  http_->Put(".*", plain);
  http_->Put(".*", with_body);
  http_->Patch(".*", plain);
  http_->Patch(".*", with_body);
  http_->Delete(".*", plain);
  http_->Delete(".*", with_body);
  http_->Options(".*", plain);

  // Answers the HTTP layer makes itself (malformed requests, bodies over the limit) get the
  // same JSON shape as every other error.
  http_->set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request& req,
                                                                   httplib::Response& res) {
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    int status = res.status;
    if (status == 400 && (req.method == "TRACE" || req.method == "CONNECT")) status = 405;
    res.status = status;
    res.body = error_body(fmt::format("E{:03d}001", status), status_message(status));
    res.set_header("Content-Type", "application/json; charset=utf-8");
    return httplib::Server::HandlerResponse::Handled;
  }));
  http_->set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
    try {
      std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      spdlog::error("{} {}: {}", req.method, req.path, e.what());
    } catch (...) {
      spdlog::error("{} {}: unknown failure", req.method, req.path);
    }
    write_response(res, error_response(errors::internal()));
  });
  http_->set_logger([](const httplib::Request& req, const httplib::Response& res) {
    if (res.status >= 500) {
      spdlog::warn("{} {} -> {}", req.method, req.path, res.status);
    } else if (spdlog::should_log(spdlog::level::debug)) {
      spdlog::debug("{} {} -> {} ({} bytes)", req.method, req.path, res.status, res.body.size());
    }
  });

  if (options_.port == 0) {
    port_ = http_->bind_to_any_port(options_.listen_host);
    if (port_ <= 0) throw std::runtime_error("cannot listen on " + options_.listen_host);
  } else {
    if (!http_->bind_to_port(options_.listen_host, options_.port)) {
      throw std::runtime_error(fmt::format("cannot listen on {}:{}", options_.listen_host, options_.port));
    }
    port_ = options_.port;
  }
}

Server::~Server() { stop(); }

void Server::run() {
  spdlog::info("serving {}://{}:{} from {}", options_.plain_http ? "http" : "https", options_.listen_host, port_,
               options_.data_dir.string());
  if (!stopped_) http_->listen_after_bind();
}

void Server::start() {
  if (thread_.joinable()) return;
  thread_ = std::thread([this] {
    run();
    finished_ = true;
  });
  // stop() only reaches a listener that runs, so do not return before it does.
  while (!http_->is_running() && !finished_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (finished_ && !stopped_) throw std::runtime_error("the listener ended at once");
}

void Server::stop() {
  if (stopped_.exchange(true)) return;
  http_->stop();
  if (!thread_.joinable()) return;
  // The listener joins its workers; keep ending idle connections until it has.
  std::atomic<bool> joined{false};
  std::thread closer([this, &joined] {
    while (!joined) {
      close_kept_alive_connections(port_);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  thread_.join();
  joined = true;
  closer.join();
}

EmbeddedServer::EmbeddedServer() = default;
EmbeddedServer::~EmbeddedServer() { stop(); }

int EmbeddedServer::start(ServerOptions options) {
  stop();
  options.listen_host = "127.0.0.1";
  options.port = 0;
  auto server = std::make_unique<Server>(std::move(options));
  server->start();
  server_ = std::move(server);
  return server_->port();
}

void EmbeddedServer::stop() { server_.reset(); }

const Server& EmbeddedServer::get() const {
  if (!server_) throw std::logic_error("the embedded server is not running");
  return *server_;
}

int EmbeddedServer::port() const { return get().port(); }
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
