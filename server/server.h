#pragma once
// The backend process: HTTPS (or plain HTTP) front, REST interface, data store.

// Unsigned on the API and metrics listeners: 200 while serving and the storage answers, 503
// otherwise, and nothing else in it, for load balancers and service monitors.
inline constexpr const char* kHealthPath = "/healthz";

#include "server/api/api.h"
#include "server/console/console.h"
#include "server/console/console_feeds.h"
#include "server/ops/control_socket.h"
#include "server/base/data_folder.h"
#include "server/data/data_store.h"
#include "server/http/http_front.h"
#include "server/http/static_files.h"
#include "server/ops/metrics.h"
#include "server/server_options.h"

#include <atomic>
#include <memory>
#include <optional>

namespace server {

class Server {
 public:
  // Locks and prepares the data folder (keys, certificate, database, rank index) and binds
  // the ports. Throws std::runtime_error with a message fit for an operator.
  explicit Server(ServerOptions options);
  ~Server();  // stops serving

  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Serves on the I/O threads; returns at once.
  void start();
  void stop();
  // What SIGHUP does: loads the certificate and key again for new connections (open ones keep
  // theirs) and reads the house ads again; the version file is read at every request anyway.
  // Throws std::runtime_error naming what could not be loaded; the server then serves on as
  // before.
  void reload();
  // True while serving and the storage answers a read: what /healthz reports.
  bool healthy();

  int port() const { return port_; }
  int metrics_port() const { return metrics_port_; }  // 0 without a metrics listener
  int admin_port() const { return admin_port_; }      // 0 without the console
  std::string metrics_text() const;
  bool plain_http() const { return options_.plain_http; }
  const std::string& app_key() const { return app_key_; }
  const std::string& client_key() const { return client_key_; }
  const std::filesystem::path& cert_file() const { return cert_file_; }
  DataStore& store() { return *store_; }

 private:
  // The steps of construction, in this order.
  void load_keys();
  std::shared_ptr<TlsContext> load_tls();
  void open_store();
  void make_api();
  void serve_page();
  void listen_api(std::shared_ptr<TlsContext> tls);
  void listen_console(std::shared_ptr<TlsContext> tls);
  void listen_metrics();
  bool sqlite() const;

  void answer_api(HttpRequest&& request, HttpReply reply);
  bool health_on_pool(HttpRequest& request, const HttpReply& reply);
  HttpResponse finish(const ApiRequest& a, ApiResponse r, std::chrono::steady_clock::time_point started);
  HttpResponse answer_metrics(const HttpRequest& request);
  HttpResponse answer_console(HttpRequest& request);
  std::optional<HttpResponse> answer_health(const HttpRequest& request);

  ServerOptions options_;
  std::unique_ptr<DataFolderLock> lock_;
  std::string app_key_;
  std::string client_key_;
  std::filesystem::path cert_file_;
  std::filesystem::path key_file_;
  std::shared_ptr<TlsContext> tls_;
  std::atomic<bool> serving_{false};
  std::shared_ptr<Metrics> metrics_;
  std::unique_ptr<DataStore> store_;
  std::unique_ptr<Api> api_;
  console::UploadHistory uploads_;
  std::unique_ptr<console::Console> console_;
  std::unique_ptr<Front> front_;
  std::unique_ptr<StaticFiles> play_;  // the web game at /play/
  std::unique_ptr<StoragePool> pool_;  // stopped before the front: its answers go out there
  int port_ = 0;
  int metrics_port_ = 0;
  int admin_port_ = 0;
  // Last: goes first, so that no command runs on what is being taken down.
  std::unique_ptr<ControlServer> control_;
};

// The server inside another program (the game, tests): 127.0.0.1, a free port, a background
// thread. The client needs app_key(), client_key() and, to trust the connection, cert_path().
class EmbeddedServer {
 public:
  EmbeddedServer();
  ~EmbeddedServer();

  // Starts with options.data_dir and the rest of options, on 127.0.0.1 at a free port.
  // Returns the port. Throws std::runtime_error; a running server is stopped first.
  int start(ServerOptions options);
  void stop();

  bool running() const { return server_ != nullptr; }
  int port() const;
  int metrics_port() const;
  const std::string& app_key() const;
  const std::string& client_key() const;
  std::filesystem::path cert_path() const;  // empty in plain HTTP mode
  std::string base_url() const;             // "https://127.0.0.1:PORT"
  DataStore& store();

 private:
  const Server& get() const;
  std::unique_ptr<Server> server_;
};

}  // namespace server
