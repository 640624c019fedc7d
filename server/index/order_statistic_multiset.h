#pragma once
// A multiset of numbers that counts the elements below or above any value in O(log n): a
// treap of the distinct values, each node carrying its multiplicity and the number of
// elements in its subtree. Values are long double so that every 64-bit integer and every
// double is held exactly and compares as the storage compares JSON numbers.

#include <cstdint>
#include <vector>

namespace server {

class OrderStatisticMultiset {
 public:
  using Value = long double;

  void insert(Value v, std::uint64_t count = 1);
  // Removes one occurrence; returns false when v is not present.
  bool erase(Value v);

  std::uint64_t size() const { return root_ == kNil ? 0 : nodes_[root_].total; }
  std::uint64_t count_less(Value v) const;        // elements < v
  std::uint64_t count_less_equal(Value v) const;  // elements <= v
  std::size_t distinct() const { return nodes_.size() - free_.size(); }

 private:
  static constexpr std::uint32_t kNil = 0xFFFFFFFFu;
  struct Node {
    Value key;
    std::uint32_t left = kNil;
    std::uint32_t right = kNil;
    std::uint32_t priority = 0;
    std::uint64_t multiplicity = 0;
    std::uint64_t total = 0;  // elements in this subtree, multiplicities included
  };

  std::uint64_t total(std::uint32_t n) const { return n == kNil ? 0 : nodes_[n].total; }
  void refresh(std::uint32_t n);
  std::uint32_t rotate_right(std::uint32_t n);
  std::uint32_t rotate_left(std::uint32_t n);
  std::uint32_t insert_at(std::uint32_t n, Value v, std::uint64_t count);
  std::uint32_t erase_at(std::uint32_t n, Value v, bool& erased);
  std::uint32_t remove_node(std::uint32_t n);
  std::uint32_t allocate(Value v, std::uint64_t count);
  std::uint32_t next_priority();

  std::vector<Node> nodes_;
  std::vector<std::uint32_t> free_;
  std::uint32_t root_ = kNil;
  std::uint64_t rng_ = 0x9E3779B97F4A7C15ull;
};

}  // namespace server
