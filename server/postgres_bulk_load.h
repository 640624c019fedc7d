#pragma once
// The record import into a PostgreSQL store: the rows go to the server with COPY and into the
// objects table in one transaction, all of them or none. Its commit tells every server that
// follows the database to rebuild its counts, since no announcement could carry them all.

#include "server/storage.h"

#include <memory>
#include <string>

namespace server {

// Connects on a connection of its own. The store's tables must exist (PostgresStorage makes
// them). The transaction only inserts; an id the class holds already, or one given twice, fails
// the commit, naming it. Throws std::runtime_error.
std::unique_ptr<WriteTransaction> begin_postgres_bulk_load(const std::string& conninfo);

}  // namespace server
