#pragma once
// Counts of the festival ranking, kept in memory so that a rank is one O(log n) walk instead
// of a B-tree scan over every better score.
//
// For each configured pair (class, equality member E, ordered member O) and each value of E
// the index keeps how many objects hold that value and an order-statistic multiset of
// their numeric O values. It also keeps the number of objects of every class. A count query
// is answered here when its condition is, for some pair:
//   - nothing at all (the class total),
//   - E equal to a number or a string, and nothing else,
//   - that, and number-only ranges or equalities on O.
// Everything else is counted by storage. The values follow the rules of storage.h.

#include "server/index/order_statistic_multiset.h"
#include "server/store/query.h"
#include "server/store/storage.h"

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <vector>

namespace server {

struct RankPair {
  std::string class_name;
  std::string eq_member;
  std::string ordered_member;
};

// The festival ranking: ("bongaro_user", dayK, scoreK) for K = 1..7.
std::vector<RankPair> default_rank_pairs();

class RankIndex {
 public:
  explicit RankIndex(std::vector<RankPair> pairs);

  // Replaces the contents with what storage holds.
  void rebuild(Storage& storage);

  // Records one write: before is null for a create. Callers serialise writes.
  void apply(const std::string& class_name, const nlohmann::json* before, const nlohmann::json& after);

  // The number of matches of the query's condition, when the index can tell.
  std::optional<std::int64_t> try_count(const Query& query) const;

  std::int64_t class_count(const std::string& class_name) const;
  // The scores held over every pair.
  std::int64_t entries() const;
  std::map<std::string, std::int64_t> class_counts() const;
  // Objects of a class without rank pairs were deleted.
  void forget(const std::string& class_name, std::int64_t objects);

 private:
  // A value of E: a number or a string, as a sort key.
  using EqKey = std::variant<long double, std::string>;
  struct Bucket {
    std::int64_t objects = 0;  // objects whose E holds this value, whatever their O
    OrderStatisticMultiset ordered;
  };
  struct PairState {
    RankPair pair;
    std::map<EqKey, Bucket> buckets;
  };

  // What a rebuild reads, per part of its scan and pair, before the trees are built.
  struct Gathered;
  struct PairGathering;
  using Gathering = std::vector<std::vector<PairGathering>>;  // [part][pair]

  static std::optional<EqKey> eq_key(const SortKey& key);
  void gather(Storage& storage, Gathering& gathering) const;
  static void gather_row(std::vector<PairGathering>& pairs, const std::vector<std::size_t>& indices,
                         std::span<const SortKey> row);
  PairState build_pair(std::size_t pair, Gathering& gathering) const;
  void add(PairState& state, const SortKey& eq, const SortKey& ordered, int direction);
  std::optional<std::int64_t> count_pair(const PairState& state, const FieldCondition& eq,
                                         const FieldCondition* ordered) const;

  mutable std::shared_mutex mutex_;
  std::vector<PairState> pairs_;
  std::map<std::string, std::int64_t> class_counts_;
};

}  // namespace server
