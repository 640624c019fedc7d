/*
 * Counts the objects that match a rank query from trees in memory. Each rank pair maps the values
 * of E to buckets, and a bucket holds its number of objects and a multiset of their numeric O
 * values. rebuild fills these from storage through gather and build_pair and swaps the result in;
 * afterwards apply moves single objects between buckets as they change. try_count picks the pair
 * that a query names, and count_pair turns its ranges into a difference of two tree counts.
 * Readers share the lock, while the swap, apply and forget hold it alone.
 */
#include "server/index/rank_index.h"

#include <algorithm>
#include <limits>
#include <thread>
#include <mutex>

namespace server {

namespace {
const SortKey kAbsent{};

// A null members pointer, as apply has for a new object, reads as every member being absent.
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

// An object whose E is neither number nor string enters no bucket, and count_pair uses the same
// rule to decline such a query.
std::optional<RankIndex::EqKey> RankIndex::eq_key(const SortKey& key) {
  if (const auto* n = std::get_if<long double>(&key)) return EqKey{*n};
  if (const auto* s = std::get_if<std::string>(&key)) return EqKey{*s};
  return std::nullopt;
}

void RankIndex::add(PairState& state, const SortKey& eq, const SortKey& ordered, int direction) {
  const auto key = eq_key(eq);
  if (!key) return;
  auto it = state.buckets.try_emplace(*key).first;
  Bucket& bucket = it->second;
  // objects counts the whole bucket, also those whose O is not a number; the tree holds just the
  // numbers, so the two sizes may differ.
  bucket.objects += direction;
  if (const auto* v = std::get_if<long double>(&ordered)) {
    if (direction > 0) {
      bucket.ordered.insert(*v);
    } else {
      bucket.ordered.erase(*v);
    }
  }
  // Drops a bucket with its last object, so values of E no longer in use take no memory.
  if (bucket.objects == 0 && bucket.ordered.size() == 0) state.buckets.erase(it);
}

// Values are gathered per bucket and counted before they go into the trees: a festival's
// million scores hold only some thousands of distinct values. Scores are nearly always
// doubles, which sort much faster than long doubles; the rest are kept apart.
struct RankIndex::Gathered {
  std::int64_t objects = 0;
  std::vector<double> ordered;
  std::vector<long double> wide;
};

struct RankIndex::PairGathering {
  std::map<EqKey, Gathered> buckets;
  const EqKey* last_key = nullptr;  // rows of one pair mostly share their E value
  Gathered* last = nullptr;
};

namespace {
// Each run of equal values goes in at once, with its count.
template <typename Values>
void insert_runs(OrderStatisticMultiset& set, Values& values) {
  std::sort(values.begin(), values.end());
  for (std::size_t a = 0; a < values.size();) {
    std::size_t b = a;
    while (b < values.size() && values[b] == values[a]) ++b;
    // For 1, 3, 3, 3 this inserts 1 once and 3 with a count of 3: two walks down the tree instead
    // of four.
    set.insert(static_cast<long double>(values[a]), b - a);
    a = b;
  }
}
}  // namespace

void RankIndex::rebuild(Storage& storage) {
  // hardware_concurrency may return 0 when the number is unknown; the lower limit of 1 is needed
  // because build_pair starts from part 0.
  const std::size_t parts = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
  Gathering gathering(parts, std::vector<PairGathering>(pairs_.size()));
  gather(storage, gathering);
  std::vector<PairState> fresh;
  for (std::size_t i = 0; i < pairs_.size(); ++i) fresh.push_back(build_pair(i, gathering));
  auto counts = storage.class_counts();
  // Taken only for the swap: scanning and building go on while queries are still counted from the
  // old trees.
  std::unique_lock lock(mutex_);
  pairs_ = std::move(fresh);
  class_counts_ = std::move(counts);
}

// One scan per class, in as many parts as the gathering has, for every pair of the class.
void RankIndex::gather(Storage& storage, Gathering& gathering) const {
  std::map<std::string, std::vector<std::size_t>> by_class;
  for (std::size_t i = 0; i < pairs_.size(); ++i) by_class[pairs_[i].pair.class_name].push_back(i);
  for (const auto& entry : by_class) {
    // Named, not bound: clang 14 (the fuzz build) cannot capture structured bindings.
    const std::string& class_name = entry.first;
    const std::vector<std::size_t>& indices = entry.second;
    std::vector<std::string> members;
    for (std::size_t i : indices) {
      // Pushed in this order, and without merging repeats, because gather_row finds pair j's keys
      // at 2j and 2j + 1 of the row.
      members.push_back(pairs_[i].pair.eq_member);
      members.push_back(pairs_[i].pair.ordered_member);
    }
    storage.scan_sort_keys(class_name, members, gathering.size(), [&](std::size_t part, std::span<const SortKey> row) {
      gather_row(gathering[part], indices, row);
    });
  }
}

// A row holds E then O of each of the pairs at indices, in turn.
void RankIndex::gather_row(std::vector<PairGathering>& pairs, const std::vector<std::size_t>& indices,
                           std::span<const SortKey> row) {
  for (std::size_t j = 0; j < indices.size(); ++j) {
    auto key = eq_key(row[2 * j]);
    if (!key) continue;
    PairGathering& g = pairs[indices[j]];
    // Skips the map lookup while E stays the same. The two pointers remain valid as buckets grows,
    // since std::map does not move its nodes.
    if (g.last_key == nullptr || !(*g.last_key == *key)) {
      auto it = g.buckets.try_emplace(std::move(*key)).first;
      g.last_key = &it->first;
      g.last = &it->second;
    }
    ++g.last->objects;
    if (const auto* v = std::get_if<long double>(&row[2 * j + 1])) {
      const double d = static_cast<double>(*v);
      // A value goes to the doubles only if it survives the round trip: 9007199254740993 would
      // come back as 9007199254740992 and so goes to wide.
      if (static_cast<long double>(d) == *v) {
        g.last->ordered.push_back(d);
      } else {
        g.last->wide.push_back(*v);
      }
    }
  }
}

// Merges the parts' buckets of one pair, then builds each bucket's tree from its counted values.
RankIndex::PairState RankIndex::build_pair(std::size_t pair, Gathering& gathering) const {
  // Takes part 0's buckets over without copying, so gathering is used up and each pair can be
  // built from it once.
  std::map<EqKey, Gathered> merged = std::move(gathering[0][pair].buckets);
  for (std::size_t part = 1; part < gathering.size(); ++part) {
    for (auto& [key, g] : gathering[part][pair].buckets) {
      Gathered& into = merged[key];
      into.objects += g.objects;
      into.ordered.insert(into.ordered.end(), g.ordered.begin(), g.ordered.end());
      into.wide.insert(into.wide.end(), g.wide.begin(), g.wide.end());
    }
    gathering[part][pair].buckets.clear();
  }
  PairState state{pairs_[pair].pair, {}};
  for (auto& [key, g] : merged) {
    Bucket& bucket = state.buckets[key];
    bucket.objects = g.objects;
    insert_runs(bucket.ordered, g.ordered);
    insert_runs(bucket.ordered, g.wide);
  }
  return state;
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
    if (before != nullptr && old_eq == new_eq && old_ordered == new_ordered) continue;
    // An update is a removal and an insertion: a score going from 500 to 700 takes out 500 and
    // puts in 700, and a changed E moves the object to another bucket.
    if (before != nullptr) add(state, old_eq, old_ordered, -1);
    add(state, new_eq, new_ordered, +1);
  }
}

std::int64_t RankIndex::class_count(const std::string& class_name) const {
  std::shared_lock lock(mutex_);
  auto it = class_counts_.find(class_name);
  return it == class_counts_.end() ? 0 : it->second;
}

void RankIndex::forget(const std::string& class_name, std::int64_t objects) {
  std::unique_lock lock(mutex_);
  auto it = class_counts_.find(class_name);
  if (it != class_counts_.end()) it->second = std::max<std::int64_t>(it->second - objects, 0);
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
        // Keeps the stricter bound; at the same value the exclusive one wins, so >= 500 with > 500
        // becomes > 500.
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
  // Reached only after the predicates proved countable, so 0 here is a count, while nullopt means
  // the index cannot tell.
  if (it == state.buckets.end()) return 0;
  const Bucket& bucket = it->second;
  if (ordered == nullptr) return bucket.objects;
  const auto& set = bucket.ordered;
  const std::uint64_t below_upper =
      !upper ? set.size() : (upper->inclusive ? set.count_less_equal(upper->value) : set.count_less(upper->value));
  const std::uint64_t below_lower =
      !lower ? 0 : (lower->inclusive ? set.count_less(lower->value) : set.count_less_equal(lower->value));
  // For 100, 200, 200, 300 and the range >= 200, < 300 this is 3 - 1 = 2. For > 300 with < 100 it
  // would be 0 - 4, which wraps round in unsigned numbers, so the comparison comes first.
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
    if (other || eq == nullptr) continue;
    // A pair that cannot count the condition leaves the chance to the next one.
    if (auto n = count_pair(state, *eq, ordered)) return n;
  }
  return std::nullopt;
}

}  // namespace server

namespace server {

std::int64_t RankIndex::entries() const {
  std::shared_lock lock(mutex_);
  std::uint64_t n = 0;
  for (const auto& state : pairs_) {
    // An object counts once for each pair where its E has a bucket and its O is a number.
    for (const auto& [key, bucket] : state.buckets) n += bucket.ordered.size();
  }
  return static_cast<std::int64_t>(n);
}

}  // namespace server
