/*
 * Picks the storage: an empty PostgreSQL connection string means the SQLite file of the data
 * folder. PostgreSQL takes its index list from the SQLite options too, so one list serves either
 * database.
 */
#include "server/store/postgres_storage.h"
#include "server/server_options.h"

#include <spdlog/spdlog.h>

namespace server {

std::shared_ptr<Storage> open_storage(const ServerOptions& options) {
  if (options.postgresql.empty()) return std::make_shared<SqliteStorage>(database_file(options.data_dir), options.storage);
  spdlog::info("storage: PostgreSQL at {}", describe_conninfo(options.postgresql));
  PostgresOptions pg{.conninfo = options.postgresql, .indexes = options.storage.indexes};
  pg.writers = options.postgresql_writers;
  pg.statement_timeout = options.postgresql_statement_timeout;
  return std::make_shared<PostgresStorage>(std::move(pg));
}

}  // namespace server
