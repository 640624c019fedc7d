#pragma once
// Everything a running server is configured with.

#include "server/http/http_front.h"
#include "server/api/api.h"
#include "server/index/rank_index.h"
#include "server/store/sqlite_storage.h"
#include "server/store/storage_pool.h"
#include "server/base/timestamp.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace server {

struct ServerOptions {
  // Holds the database, the keys, the generated certificate and bongaro/version_and.txt.
  std::filesystem::path data_dir;

  std::string listen_host = "127.0.0.1";
  int port = 8443;          // 0: any free port
  bool plain_http = false;  // HTTPS unless asked

  // Empty: read from data_dir/app_key, created there on first start.
  std::string app_key;
  // The HMAC secret. Taken from client_key when set, else from client_key_file when set, else
  // from data_dir/client_key (created on first start, mode 0600). Never logged.
  std::optional<std::string> client_key;
  std::filesystem::path client_key_file;

  // PEM certificate chain and key. Empty: data_dir/tls/cert.pem and key.pem, a self-signed
  // P-256 certificate for localhost and 127.0.0.1 created on first start.
  std::filesystem::path cert_file;
  std::filesystem::path key_file;

  std::chrono::seconds timestamp_window{15 * 60};

  // The built web game, served at /play/ with env.js holding this server's keys. Empty or
  // missing: /play/ answers 404 and the rest serves as ever.
  std::filesystem::path play_dir;

  // Sizes and deadlines of requests and the connection limits; limits.body_bytes is the
  // largest request body.
  FrontLimits limits;
  // I/O threads serving every connection and what memory answers.
  std::size_t io_threads = 8;
  // Threads of their own for the API's work that reaches the database, the work that may
  // wait for them, and that of one address.
  StoragePoolLimits storage_pool;

  // Prometheus text on GET /metrics, on a listener of its own (plain HTTP). Empty: none.
  std::string metrics_host;
  int metrics_port = 0;

  // The operator's web console, over the server's TLS, on a listener of its own. Empty: none.
  std::string admin_host;
  int admin_port = 0;

  SqliteOptions storage{.indexes = default_sqlite_indexes()};
  // A PostgreSQL connection string (without its password): the database that several server
  // processes share, in place of the SQLite file of the data folder.
  std::string postgresql;
  // Write transactions on PostgreSQL side by side, each on a connection of its own.
  std::size_t postgresql_writers = 2;
  // What one statement of a request may take on PostgreSQL; a database that answers nothing
  // is given up a second later. 0: no budget.
  std::chrono::milliseconds postgresql_statement_timeout{5000};

  RecordSchema schema = RecordSchema::game_default();
  RateLimits rate_limits;
  // Classes, object sizes, hourly quotas and the disk reserve; the disk watched is the data
  // folder's when the database is its SQLite file.
  WriteLimits writes;
  SessionLimits sessions;
  std::vector<RankPair> rank_pairs = default_rank_pairs();

  std::function<Clock::time_point()> clock;  // empty: the system clock (tests set it)
};

// The storage the options choose: PostgreSQL when given, else the data folder's SQLite file.
std::shared_ptr<Storage> open_storage(const ServerOptions& options);

// Files inside the data folder.
std::filesystem::path database_file(const std::filesystem::path& data_dir);
std::filesystem::path version_file(const std::filesystem::path& data_dir);

}  // namespace server
