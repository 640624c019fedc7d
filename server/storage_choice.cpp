#include "server/postgres_storage.h"
#include "server/server_options.h"

#include <spdlog/spdlog.h>

namespace server {

std::shared_ptr<Storage> open_storage(const ServerOptions& options) {
  if (options.postgresql.empty()) return std::make_shared<SqliteStorage>(database_file(options.data_dir), options.storage);
  spdlog::info("storage: PostgreSQL at {}", describe_conninfo(options.postgresql));
  return std::make_shared<PostgresStorage>(PostgresOptions{options.postgresql, options.storage.indexes});
}

}  // namespace server
