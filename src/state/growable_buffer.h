#pragma once
// An in-memory byte sink whose capacity, not only its written length, becomes the stored value:
// the first write reserves 256 bytes, and a write that would pass the end grows the buffer to
// the larger of the needed size and twice the capacity. Unwritten bytes stay zero.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace bongaro {

class GrowableBuffer {
 public:
  void write(std::span<const std::uint8_t> bytes);
  void write_byte(std::uint8_t byte) { write(std::span<const std::uint8_t>(&byte, 1)); }

  std::size_t size() const { return size_; }
  std::size_t capacity() const { return bytes_.size(); }
  // Every byte of the capacity: what was written, then zeros.
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t size_ = 0;
};

}  // namespace bongaro
