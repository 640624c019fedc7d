/*
 * Appends bytes to the buffer, growing it when needed.
 */
#include "src/state/growable_buffer.h"

#include <algorithm>
#include <cstring>

namespace bongaro {

void GrowableBuffer::write(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  const std::size_t needed = size_ + bytes.size();
  // One byte added to a full 256 gives 512; a first write of 300 gives 300.
  if (needed > bytes_.size()) bytes_.resize(std::max({needed, std::size_t{256}, bytes_.size() * 2}), 0);
  std::memcpy(bytes_.data() + size_, bytes.data(), bytes.size());
  size_ = needed;
}

}  // namespace bongaro
