/*
 * Answers ranking and newest-first queries by filtering lists of ready answer text held in memory.
 * plan decides whether a query fits a rank pair and which list it wants; list_for finds that list
 * or lets read_list fetch it, and append_from filters, skips and limits its items. When a
 * newest-first list falls short, append_newest_from_ranking tries the pair's ranking list. Storage
 * is read outside the lock that guards the entries, so keep compares a version, raised by changed,
 * and an epoch, raised by clear, before it stores what was read.
 */
#include "server/index/answer_cache.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <tuple>

namespace server {

namespace {
constexpr std::size_t kNewest = std::numeric_limits<std::size_t>::max();

SortKey member_key(const nlohmann::json& members, const std::string& name) {
  const auto it = members.find(name);
  return it == members.end() ? SortKey{} : sort_key_of(*it);
}

// Whether a number sort key passes every predicate on it (number operands only).
bool passes(const SortKey& key, const std::vector<const Predicate*>& predicates) {
  if (predicates.empty()) return true;
  const auto* v = std::get_if<long double>(&key);
  if (v == nullptr) return false;
  for (const Predicate* p : predicates) {
    // std::get throws for any other type, so plan must go on refusing operands that are not
    // numbers.
    const long double operand = std::get<long double>(sort_key_of(p->operand));
    switch (p->op) {
      case Op::eq: if (!(*v == operand)) return false; break;
      case Op::gt: if (!(*v > operand)) return false; break;
      case Op::gte: if (!(*v >= operand)) return false; break;
      case Op::lt: if (!(*v < operand)) return false; break;
      case Op::lte: if (!(*v <= operand)) return false; break;
      default: return false;
    }
  }
  return true;
}
// Whether a key, and so every key after it in descending order, fails a lower bound among
// the predicates.
bool below_matches(const SortKey& key, const std::vector<const Predicate*>& predicates) {
  const auto* v = std::get_if<long double>(&key);
  for (const Predicate* p : predicates) {
    if (p->op != Op::gt && p->op != Op::gte && p->op != Op::eq) continue;
    if (std::holds_alternative<std::monostate>(key)) return true;  // absent: after every number
    if (v == nullptr) continue;
    const long double bound = std::get<long double>(sort_key_of(p->operand));
    // With a last key of 500, > 500 is settled, since nothing further down can exceed 500; >= 500
    // and = 500 are not, since more objects with 500 may follow past the list's end.
    if (*v < bound || (*v == bound && p->op == Op::gt)) return true;
  }
  return false;
}
}  // namespace

bool AnswerCache::Key::operator<(const Key& o) const {
  return std::tie(pair, class_name, eq) < std::tie(o.pair, o.class_name, o.eq);
}

AnswerCache::AnswerCache(std::vector<RankPair> pairs, AnswerCacheOptions options)
    : pairs_(std::move(pairs)), options_(options) {
  for (const auto& p : pairs_) {
    auto& members = members_[p.class_name];
    // A member shared by several pairs gets one slot: (day1, score1) and (day1, score2) would give
    // day1, score1, score2. This order fixes the positions in Item::keys.
    for (const auto* m : {&p.eq_member, &p.ordered_member}) {
      if (std::find(members.begin(), members.end(), *m) == members.end()) members.push_back(*m);
    }
  }
}

const std::vector<std::string>& AnswerCache::members_of(const std::string& class_name) const {
  static const std::vector<std::string> kNone;
  const auto it = members_.find(class_name);
  return it == members_.end() ? kNone : it->second;
}

// Needs one equality on E, optionally number ranges on O, and no other member. The plan keeps
// pointers to the query's predicates, so it must not outlive the query.
std::optional<AnswerCache::Plan> AnswerCache::plan(const Query& query) const {
  if (query.where.empty() || query.where.size() > 2 || query.limit < 1) return std::nullopt;
  const auto& members = members_of(query.class_name);
  auto at = [&](const std::string& m) {
    return static_cast<std::size_t>(std::find(members.begin(), members.end(), m) - members.begin());
  };
  for (std::size_t i = 0; i < pairs_.size(); ++i) {
    const RankPair& pair = pairs_[i];
    if (pair.class_name != query.class_name) continue;
    const FieldCondition* eq = nullptr;
    const FieldCondition* ordered = nullptr;
    bool other = false;
    for (const auto& c : query.where) {
      if (c.member == pair.eq_member) {
        eq = &c;
      } else if (c.member == pair.ordered_member) {
        ordered = &c;
      } else {
        other = true;
      }
    }
    if (other || eq == nullptr || eq->predicates.size() != 1 || eq->predicates[0].op != Op::eq) continue;
    const auto& operand = eq->predicates[0].operand;
    SortKey eq_value = sort_key_of(operand);
    if (std::holds_alternative<std::monostate>(eq_value)) continue;  // true, null, arrays: storage's
    Plan p{Key{kNewest, query.class_name, eq_value}, eq_value, operand, at(pair.eq_member), at(pair.ordered_member),
           {}, i};
    bool ranges_only = true;
    if (ordered != nullptr) {
      for (const auto& predicate : ordered->predicates) {
        const bool range = predicate.op == Op::eq || predicate.op == Op::gt || predicate.op == Op::gte ||
                           predicate.op == Op::lt || predicate.op == Op::lte;
        if (!range || !predicate.operand.is_number()) ranges_only = false;
        p.ordered_predicates.push_back(&predicate);
      }
    }
    if (!ranges_only) continue;
    if (query.order.size() == 1 && query.order[0].descending && query.order[0].member == pair.ordered_member) {
      p.key.pair = i;  // the festival's ranking
      return p;
    }
    if (query.order.empty()) {
      p.key.eq = SortKey{};  // one list of the class's newest objects serves every condition
      return p;
    }
  }
  return std::nullopt;
}

// The shared lock lets many queries find a held list at once; read_list takes the exclusive lock
// and looks again, since the list may have come in between.
std::shared_ptr<const AnswerCache::List> AnswerCache::list_for(const Plan& plan, const Reader& read) {
  {
    std::shared_lock lock(mutex_);
    const auto it = entries_.find(plan.key);
    if (it != entries_.end() && it->second.list) return it->second.list;
  }
  return read_list(plan, read);
}

bool AnswerCache::append_results(const Query& query, std::string& out, const Reader& read) {
  const auto p = plan(query);
  if (!p) return false;
  const auto list = list_for(*p, read);
  if (!list) return false;
  if (append_from(*list, *p, query, out)) return true;
  return p->key.pair == kNewest && append_newest_from_ranking(*p, query, out, &read);
}

// The returned pointer keeps the list alive after the lock is released, even if changed drops the
// entry meanwhile.
std::shared_ptr<const AnswerCache::List> AnswerCache::held_list(const Key& key) const {
  std::shared_lock lock(mutex_);
  const auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : it->second.list;
}

// Unlike append_results, goes on to the ranking list even when no newest-first list is held, as
// looking costs no read.
bool AnswerCache::append_held_results(const Query& query, std::string& out) {
  const auto p = plan(query);
  if (!p) return false;
  const auto list = held_list(p->key);
  if (list && append_from(*list, *p, query, out)) return true;
  return p->key.pair == kNewest && append_newest_from_ranking(*p, query, out, nullptr);
}

// Collects pointers first and appends only once the answer is known to be whole, which is how out
// stays untouched on false.
bool AnswerCache::append_from(const List& list, const Plan& plan, const Query& query, std::string& out) {
  const Plan* p = &plan;
  const bool ranking = p->key.pair != kNewest;
  const auto skip = static_cast<std::size_t>(query.skip);
  const auto limit = static_cast<std::size_t>(query.limit);
  std::vector<const Item*> picked;
  std::size_t matched = 0;
  for (const Item& item : list.items) {
    if (!ranking && !(item.keys[p->eq_at] == p->eq_value)) continue;
    if (!passes(item.keys[p->ordered_at], p->ordered_predicates)) continue;
    // With skip 2 and limit 3, matches 0 and 1 are passed over and 2, 3 and 4 picked; the loop
    // then stops.
    if (matched++ >= skip) picked.push_back(&item);
    if (picked.size() == limit) break;
  }
  if (picked.size() < limit && !holds_every_match(list, *p, ranking)) return false;
  for (std::size_t i = 0; i < picked.size(); ++i) {
    if (i > 0) out += ',';
    out += picked[i]->text;
  }
  return true;
}

// A list that stops short of the answer holds only a part of its matches, unless it is a
// ranking list whose last object sorts below every match.
bool AnswerCache::holds_every_match(const List& list, const Plan& plan, bool ranking) {
  return list.complete || (ranking && !list.items.empty() &&
                           below_matches(list.items.back().keys[plan.ordered_at], plan.ordered_predicates));
}

// A count asked with a high score bound matches few objects, rarely among the newest; those
// few all sort into the festival's ranking list, which then answers in place of storage.
bool AnswerCache::append_newest_from_ranking(const Plan& newest, const Query& query, std::string& out,
                                             const Reader* read) {
  Plan p = newest;
  p.key = Key{newest.pair_index, newest.key.class_name, newest.eq_value};
  const auto list = read != nullptr ? list_for(p, *read) : held_list(p.key);
  if (!list) return false;
  // All matches are needed, not just the first ones, because the list is in O's order and the
  // newest may stand last in it.
  if (!holds_every_match(*list, p, true)) return false;
  std::vector<const Item*> matches;
  for (const Item& item : list->items) {
    if (passes(item.keys[p.ordered_at], p.ordered_predicates)) matches.push_back(&item);
  }
  std::sort(matches.begin(), matches.end(), [](const Item* a, const Item* b) { return a->create_date > b->create_date; });
  const auto skip = static_cast<std::size_t>(query.skip);
  // A skip beyond the matches leaves end below skip, so nothing is appended and the empty answer
  // still returns true.
  const auto end = std::min(matches.size(), skip + static_cast<std::size_t>(query.limit));
  // Storage orders equal dates by its own row order, which the list does not know.
  for (std::size_t i = 1; i < matches.size() && i <= end; ++i) {
    // The bound i <= end also compares the last object of the page with the next one: with skip 0,
    // limit 2 and three matches, a tie between the second and third refuses the answer, as either
    // could belong on the page.
    if (matches[i]->create_date == matches[i - 1]->create_date) return false;
  }
  for (std::size_t i = skip; i < end; ++i) {
    if (i > skip) out += ',';
    out += matches[i]->text;
  }
  return true;
}

std::shared_ptr<const AnswerCache::List> AnswerCache::read_list(const Plan& plan, const Reader& read) {
  std::uint64_t version = 0;
  std::uint64_t epoch = 0;
  {
    std::unique_lock lock(mutex_);
    auto it = entries_.find(plan.key);
    if (it == entries_.end()) {
      if (entries_.size() >= options_.max_lists) {
        // Raising the epoch makes keep discard reads begun before the clearing, whose entries are
        // gone or belong to a newer read.
        entries_.clear();
        ++epoch_;
      }
      entries_.emplace(plan.key, Entry{});  // wanted once: read it when it is wanted again
      return nullptr;
    }
    Entry& entry = it->second;
    if (entry.list) return entry.list;
    if (entry.reading) return nullptr;
    entry.reading = true;
    // Taken under the lock before the read begins, so that a change concerning this key from here
    // on shows as a difference in keep.
    version = entry.version;
    epoch = epoch_;
  }
  const bool ranking = plan.key.pair != kNewest;
  // Asks for the whole list, not the caller's page: O's predicates, skip and limit are applied to
  // the items later, so one list serves them all.
  Query q;
  q.class_name = plan.key.class_name;
  if (ranking) {
    const RankPair& pair = pairs_[plan.key.pair];
    q.where.push_back(FieldCondition{pair.eq_member, {Predicate{Op::eq, plan.eq_operand}}});
    q.order.push_back(OrderKey{pair.ordered_member, true});
  }
  q.limit = static_cast<std::int64_t>(ranking ? options_.ranking_objects : options_.newest_objects);

  auto list = std::make_shared<List>();
  const auto& members = members_of(plan.key.class_name);
  try {
    read(q, [&](const ObjectView& o) {
      Item item;
      item.object_id = std::string(o.object_id);
      item.create_date = std::string(o.create_date);
      append_object_json(item.text, o);
      const auto parsed = nlohmann::json::parse(o.members.begin(), o.members.end(), nullptr, false);
      item.keys.reserve(members.size());
      for (const auto& m : members) item.keys.push_back(parsed.is_object() ? member_key(parsed, m) : SortKey{});
      if (!ranking) list->ids.insert(item.object_id);
      list->items.push_back(std::move(item));
    });
  } catch (...) {
    // Passing no list only clears the reading mark; were it left set, later queries for this key
    // would get null for as long as the entry lives.
    keep(plan.key, epoch, version, nullptr);
    throw;
  }
  // Asked for 100, 99 objects mean there are no more; exactly 100 leave it open, so the list
  // counts as incomplete.
  list->complete = list->items.size() < static_cast<std::size_t>(q.limit);
  keep(plan.key, epoch, version, list);
  return list;
}

void AnswerCache::keep(const Key& key, std::uint64_t epoch, std::uint64_t version, std::shared_ptr<const List> list) {
  std::unique_lock lock(mutex_);
  // The entry this read was marked on has been cleared away; one now under the same key belongs to
  // another read, whose mark must stay.
  if (epoch != epoch_) return;
  const auto it = entries_.find(key);
  if (it == entries_.end()) return;
  it->second.reading = false;
  // A change that concerns the list arrived meanwhile: what was read may predate it.
  if (list && it->second.version == version) it->second.list = std::move(list);
}

bool AnswerCache::concerns(const Key& key, const Entry& entry, const Change& change) const {
  if (key.class_name != change.class_name) return false;
  const List* list = entry.list.get();
  if (list == nullptr) return true;  // a list may be on its way: keep it out
  if (key.pair == kNewest) {
    // A create is the newest object; an update changes a listed object's answer form.
    return !change.before || change.object_id.empty() || list->ids.count(change.object_id) > 0;
  }
  const RankPair& pair = pairs_[key.pair];
  const auto& members = members_of(key.class_name);
  const auto ordered_at =
      static_cast<std::size_t>(std::find(members.begin(), members.end(), pair.ordered_member) - members.begin());
  // Whether an object with these members sorts at or above the list's last object: it is in
  // the list, or would come into it.
  auto reaches = [&](const nlohmann::json& members_json) {
    if (!(member_key(members_json, pair.eq_member) == key.eq)) return false;
    if (list->complete) return true;
    // A tie with the last object counts as reaching it. With a last score of 500, a move from 300
    // to 400 leaves the list alone, while 300 to 500 drops it.
    return !(member_key(members_json, pair.ordered_member) < list->items.back().keys[ordered_at]);
  };
  // Both states count: the old one for an object that leaves the list or moves within it, the new
  // one for an object that enters.
  return (change.before && reaches(*change.before)) || reaches(change.after);
}

void AnswerCache::changed(const Change& change) {
  std::unique_lock lock(mutex_);
  for (auto& [key, entry] : entries_) {
    if (!concerns(key, entry, change)) continue;
    // Raised even when no list is held, so that a read under way is not stored by keep.
    ++entry.version;
    entry.list.reset();
  }
}

void AnswerCache::clear() {
  std::unique_lock lock(mutex_);
  entries_.clear();
  ++epoch_;
}

std::size_t AnswerCache::lists() const {
  std::shared_lock lock(mutex_);
  std::size_t n = 0;
  for (const auto& [key, entry] : entries_) n += entry.list ? 1 : 0;
  return n;
}

}  // namespace server
