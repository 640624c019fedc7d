#pragma once
// A write transaction of the SQLite storage, on the connection of its one writer.

#include "server/store/sqlite_storage.h"

#include <memory>
#include <mutex>
#include <optional>

namespace server {

// Holds the writer's lock throughout. With sole-bulk-load options, the caller has the
// database file to itself (see SqliteStorage::begin_sole_bulk_load).
std::unique_ptr<WriteTransaction> begin_sqlite_write(SqliteStorage& storage, std::unique_lock<std::mutex> lock,
                                                     std::optional<SoleBulkLoadOptions> sole);

}  // namespace server
