/*
 * Implements appending, clearing and searching for a list whose slots, size and change counter are
 * all kept as stored.
 */
#include "src/state/int_list.h"

#include <algorithm>

namespace bongaro {

IntList::IntList(std::vector<std::int32_t> storage, std::int32_t size, std::int32_t version)
    : storage_(std::move(storage)), size_(size), version_(version) {}

void IntList::add(std::int32_t value) {
  // Capacity goes 0, 4, 8, 16; new slots are zero.
  if (size_ == capacity()) storage_.resize(storage_.empty() ? 4 : storage_.size() * 2, 0);
  storage_[static_cast<std::size_t>(size_)] = value;
  ++size_;
  // The counter wraps like the stored 32-bit field; unsigned arithmetic keeps that defined.
  version_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(version_) + 1u);
}

void IntList::clear() {
  size_ = 0;
  version_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(version_) + 1u);
}

// Searches only the live elements, so a value left in a stale slot is not found.
bool IntList::contains(std::int32_t value) const { return std::find(begin(), end(), value) != end(); }

}  // namespace bongaro
