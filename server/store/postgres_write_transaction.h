#pragma once
// A write transaction of the PostgreSQL storage, on the connection of one writer slot.

#include "server/store/storage.h"

#include <memory>
#include <mutex>

namespace server {

class PgConnection;
class PostgresStorage;

// The transaction holds the slot's lock throughout; a connection the database ended while it
// waited is replaced first.
std::unique_ptr<WriteTransaction> begin_postgres_write(PostgresStorage& storage, std::unique_ptr<PgConnection>& connection,
                                                       std::unique_lock<std::mutex> lock);

}  // namespace server
