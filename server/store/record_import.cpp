/*
 * Loads JSON lines into a class within a single write transaction. CheckedLines delivers batches
 * of checked records; each is moved into one reused StoredObject and inserted. The commit comes
 * after the last line, so an exception before it leaves the import uncommitted.
 */
#include "server/store/record_import.h"

#include "server/store/checked_lines.h"
#include "server/base/random.h"

namespace server {

std::int64_t import_json_lines(Storage& storage, const std::string& class_name, std::istream& in,
                               Clock::time_point now, const RecordSchema* schema) {
  return import_json_lines(storage.begin_write(), class_name, in, now, schema);
}

std::int64_t import_json_lines(std::unique_ptr<WriteTransaction> txn, const std::string& class_name,
                               std::istream& in, Clock::time_point now, const RecordSchema* schema) {
  const std::string date = format_timestamp(now);
  // Destroyed before the transaction, so that its workers have stopped when a failure rolls back.
  CheckedLines lines(in, CheckedLines::Options{.schema = schema, .class_name = class_name});
  std::int64_t imported = 0;
  StoredObject object{class_name, {}, date, date, {}};
  while (auto* batch = lines.next()) {
    for (auto& line : *batch) {
      // The batch's strings are moved from here on, so error messages must take the id from
      // object, not from line.
      object.members = std::move(line.members);
      object.object_id = std::move(line.object_id);
      object.create_date = line.create_date.empty() ? date : std::move(line.create_date);
      object.update_date = line.update_date.empty() ? date : std::move(line.update_date);
      // A false return means the id is taken. A generated id is simply drawn again until one fits,
      // but an id the line brought itself can't be changed, so that ends the import.
      while (!txn->insert(object)) {
        if (line.own_id) {
          throw std::runtime_error("line " + std::to_string(line.line_number) + ": " + class_name + " holds " +
                                   object.object_id + " already; nothing was imported");
        }
        object.object_id = random_object_id();
      }
      txn->loading_in_bulk(++imported);
    }
  }
  txn->commit();
  return imported;
}

}  // namespace server
