/*
 * Answers count queries from memory, without asking the storage. For each configured pair of
 * members it keeps buckets by the value of the first member, and in each bucket a count of objects
 * and the numeric values of the second. rebuild fills this from a scan of the storage, apply then
 * follows single writes, and try_count reads it. Readers share the mutex, while apply and the
 * final swap of rebuild take it alone. An empty optional from the counting methods means that the
 * index cannot tell, which is different from a count of 0.
 */
#include "server/rank_index.h"

#include <limits>
#include <mutex>

namespace server {

namespace {
const SortKey kAbsent{};

// A null members pointer stands for an object that did not exist before the write, so it yields
// the same key as a missing member.
SortKey member_key(const nlohmann::json* members, const std::string& name) {
  if (members == nullptr) return kAbsent;
  auto it = members->find(name);
  return it == members->end() ? kAbsent : sort_key_of(*it);
}

struct Bound {
  long double value;
  bool inclusive;
};
}  // namespace

// The JSON library's is_number_integer is also true for unsigned values, so these are excluded
// first and read as uint64; a value above the int64 range would otherwise turn negative. Booleans,
// null, arrays and objects all give the empty key.
SortKey sort_key_of(const nlohmann::json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return static_cast<long double>(value.get<std::int64_t>());
  if (value.is_number_unsigned()) return static_cast<long double>(value.get<std::uint64_t>());
  if (value.is_number_float()) return static_cast<long double>(value.get<double>());
  if (value.is_string()) return value.get<std::string>();
  return std::monostate{};
}

std::vector<RankPair> default_rank_pairs() {
  std::vector<RankPair> pairs;
  for (int k = 1; k <= 7; ++k) {
    pairs.push_back({"bongaro_user", "day" + std::to_string(k), "score" + std::to_string(k)});
  }
  return pairs;
}

RankIndex::RankIndex(std::vector<RankPair> pairs) {
  for (auto& p : pairs) pairs_.push_back(PairState{std::move(p), {}});
}

// Only numbers and strings can name a bucket. Objects whose first member is missing or of another
// type therefore stand in no bucket.
std::optional<RankIndex::EqKey> RankIndex::eq_key(const SortKey& key) {
  if (const auto* n = std::get_if<long double>(&key)) return EqKey{*n};
  if (const auto* s = std::get_if<std::string>(&key)) return EqKey{*s};
  return std::nullopt;
}

// Adds an object with direction +1 and takes it out with -1, which must be given the same keys it
// was added with. An object whose ordered member is not a number still counts in objects, so a
// query without a range finds it and one with a range does not.
void RankIndex::add(PairState& state, const SortKey& eq, const SortKey& ordered, int direction) {
  const auto key = eq_key(eq);
  if (!key) return;
  auto it = state.buckets.try_emplace(*key).first;
  Bucket& bucket = it->second;
  bucket.objects += direction;
  if (const auto* v = std::get_if<long double>(&ordered)) {
    if (direction > 0) {
      bucket.ordered.insert(*v);
    } else {
      bucket.ordered.erase(*v);
    }
  }
  // Dropping emptied buckets keeps the map from growing with values that no object holds any more.
  if (bucket.objects == 0 && bucket.ordered.size() == 0) state.buckets.erase(it);
}

// Scans into a fresh state without holding the mutex, so counts are still answered from the old
// one meanwhile. The swap replaces whatever apply changed since the scan, so the caller must keep
// writes out until this returns.
void RankIndex::rebuild(Storage& storage) {
  std::vector<PairState> fresh;
  for (const auto& p : pairs_) fresh.push_back(PairState{p.pair, {}});
  // One scan per class, reading every member its pairs need.
  std::map<std::string, std::vector<std::size_t>> by_class;
  for (std::size_t i = 0; i < fresh.size(); ++i) by_class[fresh[i].pair.class_name].push_back(i);
  for (const auto& [class_name, indices] : by_class) {
    std::vector<std::string> members;
    for (std::size_t i : indices) {
      members.push_back(fresh[i].pair.eq_member);
      members.push_back(fresh[i].pair.ordered_member);
    }
    storage.scan_sort_keys(class_name, members, [&](std::span<const SortKey> row) {
      // A row holds the keys in the order of members, two for each pair: the third pair of a class
      // (j = 2) finds its keys at 4 and 5.
      for (std::size_t j = 0; j < indices.size(); ++j) add(fresh[indices[j]], row[2 * j], row[2 * j + 1], +1);
    });
  }
  auto counts = storage.class_counts();
  std::unique_lock lock(mutex_);
  pairs_ = std::move(fresh);
  class_counts_ = std::move(counts);
}

void RankIndex::apply(const std::string& class_name, const nlohmann::json* before, const nlohmann::json& after) {
  std::unique_lock lock(mutex_);
  if (before == nullptr) ++class_counts_[class_name];
  for (auto& state : pairs_) {
    if (state.pair.class_name != class_name) continue;
    const SortKey old_eq = member_key(before, state.pair.eq_member);
    const SortKey old_ordered = member_key(before, state.pair.ordered_member);
    const SortKey new_eq = member_key(&after, state.pair.eq_member);
    const SortKey new_ordered = member_key(&after, state.pair.ordered_member);
    // A write that leaves both keys alone needs no change in the buckets. A new object has no old
    // keys to compare and always goes on to add.
    if (before != nullptr && old_eq == new_eq && old_ordered == new_ordered) continue;
    if (before != nullptr) add(state, old_eq, old_ordered, -1);
    add(state, new_eq, new_ordered, +1);
  }
}

std::int64_t RankIndex::class_count(const std::string& class_name) const {
  std::shared_lock lock(mutex_);
  auto it = class_counts_.find(class_name);
  return it == class_counts_.end() ? 0 : it->second;
}

std::map<std::string, std::int64_t> RankIndex::class_counts() const {
  std::shared_lock lock(mutex_);
  return class_counts_;
}

std::optional<std::int64_t> RankIndex::count_pair(const PairState& state, const FieldCondition& eq,
                                                  const FieldCondition* ordered) const {
  if (eq.predicates.size() != 1 || eq.predicates[0].op != Op::eq) return std::nullopt;
  const auto key = eq_key(sort_key_of(eq.predicates[0].operand));
  if (!key) return std::nullopt;

  std::optional<Bound> lower, upper;
  if (ordered != nullptr) {
    for (const auto& p : ordered->predicates) {
      if (!p.operand.is_number()) return std::nullopt;
      const long double v = std::get<long double>(sort_key_of(p.operand));
      auto tighten_lower = [&](bool inclusive) {
        // Keeps the stricter of two bounds; at equal values the exclusive one wins, so "gte 5"
        // with "gt 5" becomes "gt 5".
        if (!lower || v > lower->value || (v == lower->value && !inclusive)) lower = Bound{v, inclusive};
      };
      auto tighten_upper = [&](bool inclusive) {
        if (!upper || v < upper->value || (v == upper->value && !inclusive)) upper = Bound{v, inclusive};
      };
      switch (p.op) {
        case Op::gt: tighten_lower(false); break;
        case Op::gte: tighten_lower(true); break;
        case Op::lt: tighten_upper(false); break;
        case Op::lte: tighten_upper(true); break;
        case Op::eq:
          tighten_lower(true);
          tighten_upper(true);
          break;
        default: return std::nullopt;
      }
    }
  }

  auto it = state.buckets.find(*key);
  if (it == state.buckets.end()) return 0;
  const Bucket& bucket = it->second;
  if (ordered == nullptr) return bucket.objects;
  const auto& set = bucket.ordered;
  // The count is a difference of two ranks. With the values 10, 20, 30, 40 and the range gte 20,
  // lt 40, three lie below 40 and one below 20, which leaves 2.
  const std::uint64_t below_upper =
      !upper ? set.size() : (upper->inclusive ? set.count_less_equal(upper->value) : set.count_less(upper->value));
  const std::uint64_t below_lower =
      !lower ? 0 : (lower->inclusive ? set.count_less(lower->value) : set.count_less_equal(lower->value));
  // Contradictory bounds such as gt 30 and lt 20 put the lower rank above the upper one; the
  // unsigned subtraction would then wrap around, so the answer is 0.
  return below_upper > below_lower ? static_cast<std::int64_t>(below_upper - below_lower) : 0;
}

std::optional<std::int64_t> RankIndex::try_count(const Query& query) const {
  std::shared_lock lock(mutex_);
  if (query.where.empty()) {
    auto it = class_counts_.find(query.class_name);
    return it == class_counts_.end() ? 0 : it->second;
  }
  if (query.where.size() > 2) return std::nullopt;
  for (const auto& state : pairs_) {
    if (state.pair.class_name != query.class_name) continue;
    const FieldCondition* eq = nullptr;
    const FieldCondition* ordered = nullptr;
    bool other = false;
    for (const auto& c : query.where) {
      if (c.member == state.pair.eq_member) {
        eq = &c;
      } else if (c.member == state.pair.ordered_member) {
        ordered = &c;
      } else {
        other = true;
      }
    }
    // A pair can answer only if it covers every condition and its first member is among them,
    // since the ordered values are kept per bucket and not across buckets.
    if (other || eq == nullptr) continue;
    if (auto n = count_pair(state, *eq, ordered)) return n;
  }
  return std::nullopt;
}

}  // namespace server
