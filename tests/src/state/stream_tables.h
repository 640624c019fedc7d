#pragma once
// Expected stored bytes, written out from the [MS-NRBF] record layouts (little-endian fields).
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace bongaro::test {

using Bytes = std::vector<std::uint8_t>;

inline void put(Bytes& b, std::initializer_list<std::uint8_t> bytes) { b.insert(b.end(), bytes); }
inline void put_i32(Bytes& b, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  put(b, {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u >> 16),
          static_cast<std::uint8_t>(u >> 24)});
}
inline void put_text(Bytes& b, std::string_view s) {
  for (char c : s) b.push_back(static_cast<std::uint8_t>(c));
}

inline Bytes header_record() {
  return {
      0x00,                    // RecordTypeEnumeration: SerializationHeaderRecord
      0x01, 0x00, 0x00, 0x00,  // RootId 1
      0xFF, 0xFF, 0xFF, 0xFF,  // HeaderId -1
      0x01, 0x00, 0x00, 0x00,  // MajorVersion 1
      0x00, 0x00, 0x00, 0x00,  // MinorVersion 0
  };
}

inline constexpr std::string_view kListName =
    "System.Collections.Generic.List`1[[System.Int32, mscorlib, Version=4.0.0.0, Culture=neutral, "
    "PublicKeyToken=b77a5c561934e089]]";  // 126 characters

// The list's class record up to its member values.
inline Bytes list_class_record_head() {
  Bytes b = {
      0x04,                    // RecordTypeEnumeration: SystemClassWithMembersAndTypes
      0x01, 0x00, 0x00, 0x00,  // ClassInfo.ObjectId 1
      0x7E,                    // ClassInfo.Name length 126 (one 7-bit byte)
  };
  put_text(b, kListName);
  put(b, {
             0x03, 0x00, 0x00, 0x00,                    // ClassInfo.MemberCount 3
             0x06, '_', 'i', 't', 'e', 'm', 's',        // MemberNames[0] "_items"
             0x05, '_', 's', 'i', 'z', 'e',             // MemberNames[1] "_size"
             0x08, '_', 'v', 'e', 'r', 's', 'i', 'o', 'n',  // MemberNames[2] "_version"
             0x07,                                      // BinaryTypeEnums[0] PrimitiveArray
             0x00,                                      // BinaryTypeEnums[1] Primitive
             0x00,                                      // BinaryTypeEnums[2] Primitive
             0x08,                                      // AdditionalInfos[0] Int32
             0x08,                                      // AdditionalInfos[1] Int32
             0x08,                                      // AdditionalInfos[2] Int32
         });
  return b;
}

// ArraySinglePrimitive of Int32 values.
inline Bytes int32_array_record(std::int32_t object_id, std::initializer_list<std::int32_t> values) {
  Bytes b = {0x0F};                                    // RecordTypeEnumeration: ArraySinglePrimitive
  put_i32(b, object_id);                               // ArrayInfo.ObjectId
  put_i32(b, static_cast<std::int32_t>(values.size()));  // ArrayInfo.Length
  put(b, {0x08});                                      // PrimitiveTypeEnum Int32
  for (std::int32_t v : values) put_i32(b, v);
  return b;
}

inline constexpr std::uint8_t kMessageEnd = 0x0B;

// A whole int list stream: `slots` is its storage (capacity slots), then size and version.
inline Bytes list_stream(std::initializer_list<std::int32_t> slots, std::int32_t size, std::int32_t version) {
  Bytes b = header_record();
  const Bytes head = list_class_record_head();
  b.insert(b.end(), head.begin(), head.end());
  put(b, {0x09, 0x02, 0x00, 0x00, 0x00});  // _items: MemberReference, IdRef 2
  put_i32(b, size);                        // _size
  put_i32(b, version);                     // _version
  const Bytes items = int32_array_record(2, slots);
  b.insert(b.end(), items.begin(), items.end());
  b.push_back(kMessageEnd);
  return b;
}

inline Bytes int_array_stream(std::initializer_list<std::int32_t> values) {
  Bytes b = header_record();
  const Bytes array = int32_array_record(1, values);
  b.insert(b.end(), array.begin(), array.end());
  b.push_back(kMessageEnd);
  return b;
}

inline Bytes padded(Bytes b, std::size_t capacity) {
  b.resize(capacity, 0);
  return b;
}

}  // namespace bongaro::test
