#pragma once
// Where objects live. The data store talks to storage only through these interfaces so that
// another database (PostgreSQL with JSONB, say) can take SQLite's place.
//
// Value semantics every implementation follows, so that queries answer alike everywhere:
// - A member's sort key is its value when that is a number or a string, and absent (null)
//   otherwise. Numbers compare as numbers (1 equals 1.0), strings by their UTF-8 bytes,
//   every number sorts before every string, an absent key before both.
// - Equality with a number or a string compares sort keys; with true, false or null it matches
//   exactly that JSON value; with an array or object, the same JSON value.
// - Ranges ($gt $gte $lt $lte) with a number match numbers only, with a string strings only.
// - $ne and $nin also match objects that lack the member; $exists tells present from absent.
// - Ties in the requested order are broken by insertion order, in the direction of the last
//   order key, so that skip pages never overlap.

#include "server/store/query.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace server {

struct StoredObject {
  std::string class_name;
  std::string object_id;
  std::string create_date;
  std::string update_date;
  std::string members;  // compact JSON object of every member, "acl" included
};

// An object as storage hands it to a reader, valid only during the call.
struct ObjectView {
  std::string_view object_id;
  std::string_view create_date;
  std::string_view update_date;
  std::string_view members;
};
using ObjectVisitor = std::function<void(const ObjectView&)>;

// Appends the answer form of an object: objectId, createDate, updateDate and every member.
void append_object_json(std::string& out, const ObjectView& object);

// A member's sort key as storage reports it in a scan.
using SortKey = std::variant<std::monostate, long double, std::string>;

// The sort key of a JSON value, by the rules above.
SortKey sort_key_of(const nlohmann::json& value);

// Every member of a list of indexes, sorted, once each. The names go into SQL text, so each
// must be a plain name: letters, digits and "_", not a built-in. Throws std::invalid_argument.
std::vector<std::string> indexed_members(const std::vector<std::vector<std::string>>& indexes);

// One object's change as the rank index and the answer cache see it: before is empty for a
// create. The object id may be empty (an announcement without it), which readers take as
// "any object".
struct Change {
  std::string class_name;
  std::optional<nlohmann::json> before;
  nlohmann::json after;
  std::string object_id;
};

// A write that lost a lock conflict with another process's write (a deadlock, say): running
// it again is expected to succeed.
class WriteConflict : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A write the database could not make because its disk (or its size cap) is full, or that was
// refused because the disk is about to be: nothing of it is stored, and it may succeed once
// room is made.
class StorageFull : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A query that ran past its time budget and was stopped.
class StorageTimeout : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The database did not answer in time or cannot be reached: nothing of the request is known
// to be stored, and it may succeed once the database is back.
class StorageUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One write transaction. Nothing is visible to readers before commit(), and commit() returns
// only once the transaction is durable. Destroying an uncommitted transaction rolls it back.
class WriteTransaction {
 public:
  virtual ~WriteTransaction() = default;

  // Returns false when the class already holds an object with that id.
  virtual bool insert(const StoredObject& object) = 0;
  virtual std::optional<StoredObject> get(const std::string& class_name, const std::string& object_id) = 0;
  // Reads (and locks, where other processes write) these objects at once, so that the get()
  // of each afterwards costs no trip to the database. Storage may take it as a hint only.
  virtual void prefetch(std::span<const std::pair<std::string, std::string>> class_and_ids) { (void)class_and_ids; }
  // Replaces the members and the update date of an existing object.
  virtual void replace(const StoredObject& object) = 0;
  // Deletes an object; false when there was none. Only for classes outside the rank index
  // and the answer cache (sessions): other processes learn of nothing.
  virtual bool remove(const std::string& class_name, const std::string& object_id) = 0;
  virtual std::vector<StoredObject> find(const Query& query) = 0;

  // One nested level of partial rollback, so that one failing write of a batch leaves the
  // others of its transaction alone.
  virtual void savepoint() = 0;
  virtual void release_savepoint() = 0;
  virtual void rollback_to_savepoint() = 0;

  // Tells the other processes that share the storage about the transaction's changes, which
  // they learn at commit. Returns the transaction's id, which its announcement carries, or 0
  // when no other process can write to this storage.
  virtual std::int64_t publish(std::span<const Change> changes) {
    (void)changes;
    return 0;
  }

  // Tells storage that this transaction has inserted `rows` objects so far and is loading
  // more in bulk (the record import), so that it may trade the upkeep of its secondary
  // indexes for building them once at commit. Queries within the transaction stay correct.
  virtual void loading_in_bulk(std::int64_t rows) { (void)rows; }

  virtual void commit() = 0;
};

class Storage;

// What a process learns from a storage shared with other processes, in commit order.
struct ChangeHandler {
  // A consistent view of storage; the changes of every later commit follow.
  std::function<void(Storage& snapshot)> reset;
  std::function<void(const Change&)> change;
  // Every change of the transaction with this id has been handed over (or the snapshot held it).
  std::function<void(std::int64_t transaction)> caught_up;
};

// Follows the changes on a thread of its own until destroyed.
class ChangeFollower {
 public:
  virtual ~ChangeFollower() = default;
};

class Storage {
 public:
  virtual ~Storage() = default;

  virtual std::unique_ptr<WriteTransaction> begin_write() = 0;

  // Reads; safe to call from many threads at once.
  virtual std::optional<StoredObject> get(const std::string& class_name, const std::string& object_id) = 0;
  // Calls visit for each result in order, without copying the objects.
  virtual void find(const Query& query, const ObjectVisitor& visit) = 0;
  std::vector<StoredObject> find(const Query& query) {
    std::vector<StoredObject> out;
    find(query, [&](const ObjectView& o) {
      out.push_back(StoredObject{query.class_name, std::string(o.object_id), std::string(o.create_date),
                                 std::string(o.update_date), std::string(o.members)});
    });
    return out;
  }
  virtual std::int64_t count(const Query& query) = 0;
  virtual std::map<std::string, std::int64_t> class_counts() = 0;

  // Calls visit with the sort keys of the given members for every object of the class. The
  // objects are split into at most `parts` parts read side by side: visit is called from
  // several threads at once, each part from one thread only.
  virtual void scan_sort_keys(const std::string& class_name, const std::vector<std::string>& members,
                              std::size_t parts,
                              const std::function<void(std::size_t part, std::span<const SortKey>)>& visit) = 0;

  // Storage that other processes write to as well: follows every commit, its own included.
  // Calls handler.reset once before returning (throws when it cannot), then again after every
  // lost connection. Null for storage this process alone writes.
  virtual std::unique_ptr<ChangeFollower> follow_changes(ChangeHandler handler) {
    (void)handler;
    return nullptr;
  }

  // How many write transactions may run side by side. More than one only for storage that
  // follows its changes: the follower then puts every commit in order, whichever writer made it.
  virtual std::size_t concurrent_writers() const { return 1; }
};

}  // namespace server
