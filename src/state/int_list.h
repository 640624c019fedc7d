#pragma once
// A growable list of 32-bit integers that keeps the storage layout the save format records:
// capacity 0 when new, 4 after the first append, doubling when full; clearing keeps the
// capacity and the stale slots; every change bumps a modification counter.
#include <cstdint>
#include <vector>

namespace bongaro {

class IntList {
 public:
  IntList() = default;
  // A list as loaded from storage: `storage` is every slot (its length is the capacity), the
  // first `size` of them are the elements. The caller has checked 0 <= size <= storage.size().
  IntList(std::vector<std::int32_t> storage, std::int32_t size, std::int32_t version);

  void add(std::int32_t value);
  void clear();

  std::int32_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::int32_t capacity() const { return static_cast<std::int32_t>(storage_.size()); }
  std::int32_t version() const { return version_; }
  bool contains(std::int32_t value) const;

  std::int32_t operator[](std::int32_t index) const { return storage_[static_cast<std::size_t>(index)]; }
  const std::int32_t* begin() const { return storage_.data(); }
  const std::int32_t* end() const { return storage_.data() + size_; }

  // Every slot, the stale ones past size() included.
  const std::vector<std::int32_t>& storage() const { return storage_; }

  // A copy of the elements, without the stale slots.
  std::vector<std::int32_t> elements() const { return {begin(), end()}; }

 private:
  std::vector<std::int32_t> storage_;
  std::int32_t size_ = 0;
  std::int32_t version_ = 0;
};

}  // namespace bongaro
