#pragma once
// Records in and out of a PostgreSQL store in bulk. The import: the rows go to the server with COPY and into the
// objects table in one transaction, all of them or none. Its commit tells every server that
// follows the database to rebuild its counts, since no announcement could carry them all.

#include "server/store/storage.h"

#include <functional>
#include <memory>
#include <string_view>
#include <string>

namespace server {

// Connects on a connection of its own. The store's tables must exist (PostgresStorage makes
// them). The transaction only inserts; an id the class holds already, or one given twice, fails
// the commit, naming it. Throws std::runtime_error.
std::unique_ptr<WriteTransaction> begin_postgres_bulk_load(const std::string& conninfo);

// Every object of the class in export's form (see record_export.h), oldest first, from one
// snapshot of a read-only transaction, fetched through a cursor so that a large class is never
// held in memory at once. Returns how many there were. Throws std::runtime_error.
std::int64_t export_postgres_json_lines(const std::string& conninfo, const std::string& class_name,
                                        const std::function<void(std::string_view)>& line);

}  // namespace server
