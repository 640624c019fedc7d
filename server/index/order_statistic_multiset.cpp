/*
 * Keeps a treap, a search tree by value and a max-heap by pseudo-random priority, in one vector
 * whose indices serve as links. insert and erase walk down recursively from root_, and each level
 * hands back the index of its subtree's new top, which the caller must store, since a rotation may
 * have changed it. Totals are refreshed on the way up, and the two counting methods rely on them
 * to add whole subtrees without entering them.
 */
#include "server/index/order_statistic_multiset.h"

#include <stdexcept>

namespace server {

std::uint32_t OrderStatisticMultiset::next_priority() {
  // xorshift64*: priorities only need to be spread, not unpredictable.
  rng_ ^= rng_ >> 12;
  // The state must not be zero, since shifts and xors would then leave it zero; the seed is
  // nonzero.
  rng_ ^= rng_ << 25;
  rng_ ^= rng_ >> 27;
  return static_cast<std::uint32_t>((rng_ * 0x2545F4914F6CDD1Dull) >> 32);
}

std::uint32_t OrderStatisticMultiset::allocate(Value v, std::uint64_t count) {
  std::uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    // kNil marks a missing child, so it must never be handed out as an index.
    if (nodes_.size() >= kNil) throw std::length_error("order-statistic multiset is full");
    index = static_cast<std::uint32_t>(nodes_.size());
    nodes_.emplace_back();
  }
  Node& node = nodes_[index];
  // A reused slot still has its old links and counts; the reset makes it a leaf.
  node = Node{};
  node.key = v;
  node.priority = next_priority();
  node.multiplicity = count;
  node.total = count;
  return index;
}

void OrderStatisticMultiset::refresh(std::uint32_t n) {
  Node& node = nodes_[n];
  node.total = node.multiplicity + total(node.left) + total(node.right);
}

std::uint32_t OrderStatisticMultiset::rotate_right(std::uint32_t n) {
  const std::uint32_t l = nodes_[n].left;
  nodes_[n].left = nodes_[l].right;
  nodes_[l].right = n;
  // n is now below l, so its total must be right before l's is summed.
  refresh(n);
  refresh(l);
  return l;
}

std::uint32_t OrderStatisticMultiset::rotate_left(std::uint32_t n) {
  const std::uint32_t r = nodes_[n].right;
  nodes_[n].right = nodes_[r].left;
  nodes_[r].left = n;
  refresh(n);
  refresh(r);
  return r;
}

std::uint32_t OrderStatisticMultiset::insert_at(std::uint32_t n, Value v, std::uint64_t count) {
  if (n == kNil) return allocate(v, count);
  if (v == nodes_[n].key) {
    nodes_[n].multiplicity += count;
    nodes_[n].total += count;
    return n;
  }
  if (v < nodes_[n].key) {
    // This call may grow nodes_ and move every node, so hold no reference to a node across it.
    const std::uint32_t child = insert_at(nodes_[n].left, v, count);
    nodes_[n].left = child;
    refresh(n);
    if (nodes_[child].priority > nodes_[n].priority) n = rotate_right(n);
  } else {
    const std::uint32_t child = insert_at(nodes_[n].right, v, count);
    nodes_[n].right = child;
    refresh(n);
    if (nodes_[child].priority > nodes_[n].priority) n = rotate_left(n);
  }
  return n;
}

// Rotates n down until it is a leaf's parent slot, then drops it.
std::uint32_t OrderStatisticMultiset::remove_node(std::uint32_t n) {
  const std::uint32_t l = nodes_[n].left;
  const std::uint32_t r = nodes_[n].right;
  if (l == kNil && r == kNil) {
    free_.push_back(n);
    return kNil;
  }
  // The child with the higher priority rises, which keeps the heap order among the nodes that
  // remain.
  if (r == kNil || (l != kNil && nodes_[l].priority > nodes_[r].priority)) {
    const std::uint32_t top = rotate_right(n);
    nodes_[top].right = remove_node(n);
    refresh(top);
    return top;
  }
  const std::uint32_t top = rotate_left(n);
  nodes_[top].left = remove_node(n);
  refresh(top);
  return top;
}

std::uint32_t OrderStatisticMultiset::erase_at(std::uint32_t n, Value v, bool& erased) {
  if (n == kNil) return kNil;
  if (v == nodes_[n].key) {
    erased = true;
    if (nodes_[n].multiplicity > 1) {
      --nodes_[n].multiplicity;
      --nodes_[n].total;
      return n;
    }
    return remove_node(n);
  }
  if (v < nodes_[n].key) {
    nodes_[n].left = erase_at(nodes_[n].left, v, erased);
  } else {
    nodes_[n].right = erase_at(nodes_[n].right, v, erased);
  }
  refresh(n);
  return n;
}

void OrderStatisticMultiset::insert(Value v, std::uint64_t count) {
  if (count != 0) root_ = insert_at(root_, v, count);
}

bool OrderStatisticMultiset::erase(Value v) {
  bool erased = false;
  root_ = erase_at(root_, v, erased);
  if (root_ == kNil) {
    // Empty again: give the memory back instead of keeping a free list of the old peak.
    nodes_.clear();
    nodes_.shrink_to_fit();
    free_.clear();
    free_.shrink_to_fit();
  }
  return erased;
}

std::uint64_t OrderStatisticMultiset::count_less(Value v) const {
  std::uint64_t count = 0;
  std::uint32_t n = root_;
  while (n != kNil) {
    const Node& node = nodes_[n];
    if (v <= node.key) {
      n = node.left;
    } else {
      // With 10, 10, 20, 30 and 20 at the root, count_less(25) adds 2 + 1 here, goes right to 30
      // and then left to nothing: 3.
      count += total(node.left) + node.multiplicity;
      n = node.right;
    }
  }
  return count;
}

std::uint64_t OrderStatisticMultiset::count_less_equal(Value v) const {
  std::uint64_t count = 0;
  std::uint32_t n = root_;
  while (n != kNil) {
    const Node& node = nodes_[n];
    // The strict test makes an equal node count: for 20 in the example above this gives 3,
    // count_less 2.
    if (v < node.key) {
      n = node.left;
    } else {
      count += total(node.left) + node.multiplicity;
      n = node.right;
    }
  }
  return count;
}

}  // namespace server
