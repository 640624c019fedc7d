#pragma once
// The objects of the hottest reads, kept in memory in their answer form so that a rank query
// costs no database round trip:
//   - per rank pair (class, E, O) and value of E, the first objects in O's descending order
//     (a festival's ranking: the game's rank query and its ranking list);
//   - per class, the newest objects (the default order, createDate descending).
// A query whose condition is E equal to a number or a string, with or without number ranges
// and equalities on O, in one of those orders, is answered from its list when the list holds
// every object the answer needs; anything else goes to storage.
//
// Every change that could alter a list drops it, at the moment the rank index counts that
// change (this process's writes before they are answered; the other processes' as their
// announcements arrive), so a cached answer is never staler than a count. A list read from
// storage while a change that concerns it arrives is not kept: it may predate the change.
//
// A list is read from storage at the second query that wants it, not the first, and by one
// query at a time: a list costs up to ten answers' worth of reading, which queries that come
// once (a player's old festival, say) should not pay.

#include "server/store/query.h"
#include "server/index/rank_index.h"
#include "server/store/storage.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

namespace server {

struct AnswerCacheOptions {
  std::size_t ranking_objects = kMaxLimit;       // objects held per ranking list
  std::size_t newest_objects = kDefaultLimit;    // objects held per class in the default order
  std::size_t max_lists = 32;                    // beyond that every list is dropped
};

class AnswerCache {
 public:
  // Runs a query on storage, calling visit for each object in order.
  using Reader = std::function<void(const Query&, const ObjectVisitor&)>;

  AnswerCache(std::vector<RankPair> pairs, AnswerCacheOptions options = {});

  // Appends the answer forms of the query's results to out, comma-separated, and returns
  // true; returns false, leaving out alone, when the query is not one the cache answers or
  // its list does not hold enough objects. Reads a missing list through read.
  bool append_results(const Query& query, std::string& out, const Reader& read);
  // The same from the lists held now only: never reads storage.
  bool append_held_results(const Query& query, std::string& out);

  // A change storage has committed (or, from another process, announced).
  void changed(const Change& change);
  // Storage was read afresh (a rebuild): nothing cached can be trusted.
  void clear();

  // Lists held now (for tests and metrics).
  std::size_t lists() const;

 private:
  struct Item {
    std::vector<SortKey> keys;  // of the class's pair members, in members_of order
    std::string object_id;
    std::string create_date;
    std::string text;  // the answer form
  };
  struct List {
    std::vector<Item> items;
    bool complete = false;  // holds every object of its kind: fewer than asked for arrived
    std::unordered_set<std::string> ids;  // newest lists: which objects they hold
  };
  // Which list: a pair and one of its E values, or a class's newest objects (pair = npos).
  struct Key {
    std::size_t pair;
    std::string class_name;
    SortKey eq;
    bool operator<(const Key& o) const;
  };
  struct Entry {
    std::uint64_t version = 0;  // raised by every change that concerns the list
    std::shared_ptr<const List> list;
    bool reading = false;  // one reader fills the list; the others meanwhile ask storage
  };
  // What a query asks of a list.
  struct Plan {
    Key key;
    SortKey eq_value;
    nlohmann::json eq_operand;
    std::size_t eq_at;                              // where E's key sits in Item::keys
    std::size_t ordered_at;                         // and O's
    std::vector<const Predicate*> ordered_predicates;
    std::size_t pair_index;                         // the pair whose E and O the condition names
  };

  std::optional<Plan> plan(const Query& query) const;
  static bool holds_every_match(const List& list, const Plan& plan, bool ranking);
  // A list wanted by a plan: the one held, or read_list's.
  std::shared_ptr<const List> list_for(const Plan& plan, const Reader& read);
  // The newest-first answer, from the festival's ranking list when that holds every match.
  // Appends the answer from the list when it holds every object the answer needs.
  static bool append_from(const List& list, const Plan& plan, const Query& query, std::string& out);
  // Without a reader, from a list held only.
  bool append_newest_from_ranking(const Plan& newest, const Query& query, std::string& out, const Reader* read);
  std::shared_ptr<const List> held_list(const Key& key) const;
  // The list of a second query, read if no other query is reading it; null otherwise.
  std::shared_ptr<const List> read_list(const Plan& plan, const Reader& read);
  // Ends a read: keeps the list unless the cache changed under it.
  void keep(const Key& key, std::uint64_t epoch, std::uint64_t version, std::shared_ptr<const List> list);
  bool concerns(const Key& key, const Entry& entry, const Change& change) const;
  const std::vector<std::string>& members_of(const std::string& class_name) const;

  std::vector<RankPair> pairs_;
  AnswerCacheOptions options_;
  // Per class, the members of its pairs whose keys each item keeps.
  std::map<std::string, std::vector<std::string>> members_;

  mutable std::shared_mutex mutex_;
  std::map<Key, Entry> entries_;
  std::uint64_t epoch_ = 0;  // raised by clear()
};

}  // namespace server
