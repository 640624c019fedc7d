/*
 * Builds the byte streams for an IntList and for a plain array of 32-bit integers, in the format
 * that read() in nrbf_reader.cpp parses. Each public function drives one Writer from header() to
 * MessageEnd, and the calls append to a single buffer, so their order is the layout of the stream.
 * The header names object 1 as the root, so the outer object must carry that id.
 */
#include "src/state/nrbf_writer.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "src/state/growable_buffer.h"
#include "src/state/nrbf.h"

namespace bongaro::nrbf {
namespace {

// Buffer growth depends on how the stream is cut into writes, so the cuts are fixed: one write
// per field, a string's length prefix apart from its bytes, array values in chunks of 4096 bytes.
class Writer {
 public:
  void byte(std::uint8_t b) { buffer_.write_byte(b); }
  void record(Record r) { byte(static_cast<std::uint8_t>(r)); }
  // Four bytes, low first, in one write: 300 goes out as 2C 01 00 00. The unsigned cast makes the
  // shifts well defined for negatives.
  void int32(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    const std::array<std::uint8_t, 4> le{static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                                         static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
    buffer_.write(le);
  }
  // LengthPrefixedString: 7 bits of the length per byte, low first, high bit = more follows.
  void string(std::string_view s) {
    std::uint32_t n = static_cast<std::uint32_t>(s.size());
    // A length of 300 gives AC (its low 7 bits, 2C, with the high bit set) and then 02.
    while (n >= 0x80) {
      byte(static_cast<std::uint8_t>(n | 0x80));
      n >>= 7;
    }
    byte(static_cast<std::uint8_t>(n));
    buffer_.write(std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
  }
  void int32_values(std::span<const std::int32_t> values) {
    constexpr std::size_t kChunkValues = 4096 / 4;
    std::vector<std::uint8_t> chunk;
    for (std::size_t at = 0; at < values.size(); at += kChunkValues) {
      // 2500 values go out as 1024, 1024 and 452, in writes of 4096, 4096 and 1808 bytes; an empty
      // span writes nothing.
      const std::size_t n = std::min(kChunkValues, values.size() - at);
      chunk.clear();
      for (std::size_t i = 0; i < n; ++i) {
        const auto u = static_cast<std::uint32_t>(values[at + i]);
        for (int shift = 0; shift < 32; shift += 8) chunk.push_back(static_cast<std::uint8_t>(u >> shift));
      }
      buffer_.write(chunk);
    }
  }

  void header() {
    record(Record::SerializationHeader);
    int32(1);   // RootId
    int32(-1);  // HeaderId
    int32(1);   // MajorVersion
    int32(0);   // MinorVersion
  }
  void int32_array(std::int32_t object_id, std::span<const std::int32_t> values) {
    record(Record::ArraySinglePrimitive);
    int32(object_id);
    int32(static_cast<std::int32_t>(values.size()));
    byte(static_cast<std::uint8_t>(PrimitiveType::Int32));
    int32_values(values);
  }

  std::vector<std::uint8_t> take() const { return buffer_.bytes(); }

 private:
  GrowableBuffer buffer_;
};

}  // namespace

std::vector<std::uint8_t> write_int_list(const IntList& list) {
  Writer w;
  w.header();
  w.record(Record::SystemClassWithMembersAndTypes);
  w.int32(1);  // ObjectId
  w.string(kIntListClassName);
  w.int32(3);  // MemberCount
  w.string("_items");
  w.string("_size");
  w.string("_version");
  // The three binary types come first, then the primitive type of each member in the same order,
  // as class_info() reads them.
  w.byte(static_cast<std::uint8_t>(BinaryType::PrimitiveArray));
  w.byte(static_cast<std::uint8_t>(BinaryType::Primitive));
  w.byte(static_cast<std::uint8_t>(BinaryType::Primitive));
  w.byte(static_cast<std::uint8_t>(PrimitiveType::Int32));
  w.byte(static_cast<std::uint8_t>(PrimitiveType::Int32));
  w.byte(static_cast<std::uint8_t>(PrimitiveType::Int32));
  w.record(Record::MemberReference);
  w.int32(2);  // IdRef of the _items array below
  w.int32(list.size());
  w.int32(list.version());
  // The array length comes from storage(), not from size(); the reader refuses a size above that
  // length.
  w.int32_array(2, list.storage());
  w.record(Record::MessageEnd);
  return w.take();
}

std::vector<std::uint8_t> write_int_array(std::span<const std::int32_t> values) {
  Writer w;
  w.header();
  w.int32_array(1, values);
  w.record(Record::MessageEnd);
  return w.take();
}

}  // namespace bongaro::nrbf
