#pragma once
// Bringing records in from a file: JSON objects, one a line, checked like request bodies.

#include "server/store/record_schema.h"
#include "server/store/storage.h"
#include "server/base/timestamp.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <string>

namespace server {

// Adds every object of `in` (one a line; blank lines are skipped) to the class in one
// transaction: a bad line leaves storage as it was. A line is a create's body, checked against
// the schema's rules for the class when one is given; or an exported object, whose objectId,
// createDate and updateDate are kept (an id the class holds already is a bad line). Others get
// new ids and `now` as their dates. Throws std::runtime_error naming the first bad line.
std::int64_t import_json_lines(Storage& storage, const std::string& class_name, std::istream& in,
                               Clock::time_point now, const RecordSchema* schema = nullptr);
// The same into a transaction the caller began (such as SqliteStorage::begin_sole_bulk_load's).
std::int64_t import_json_lines(std::unique_ptr<WriteTransaction> txn, const std::string& class_name,
                               std::istream& in, Clock::time_point now, const RecordSchema* schema = nullptr);

}  // namespace server
