/*
 * Parses a binary stream in one forward pass and sorts its root into one of the shapes in Root.
 * Cursor does the bounds-checked byte reads, Parser turns records into objects kept by id, and
 * classify() looks at the root once the whole stream is in. Members that point to other objects
 * stay ids until then, since an array may follow the object that refers to it. Malformed input
 * throws from any depth, and read() turns that into the error text.
 */
#include "src/state/nrbf_reader.h"

#include <fmt/format.h>

#include <map>
#include <memory>
#include <set>
#include <variant>

#include "src/state/nrbf.h"

namespace bongaro::nrbf {
namespace {

// Thrown inside the parser only; read() turns it into its error text.
struct Malformed {
  std::string what;
};

[[noreturn]] void fail(std::string what) { throw Malformed{std::move(what)}; }

// Forward-only reader that does not own the bytes, so the block must outlive it. pos_ never passes
// the end, because need() comes before every advance.
class Cursor {
 public:
  explicit Cursor(std::span<const std::uint8_t> data) : data_(data) {}

  std::size_t remaining() const { return data_.size() - pos_; }
  std::size_t position() const { return pos_; }

  std::uint8_t peek() {
    need(1);
    return data_[pos_];
  }
  std::uint8_t u8() {
    need(1);
    return data_[pos_++];
  }
  std::int32_t i32() {
    need(4);
    // Low byte first: 2C 01 00 00 gives 300. Unsigned arithmetic keeps a set top bit out of signed
    // shifts, and the final cast yields the negatives, so FF FF FF FF gives -1.
    const std::uint32_t u = std::uint32_t{data_[pos_]} | (std::uint32_t{data_[pos_ + 1]} << 8) |
                            (std::uint32_t{data_[pos_ + 2]} << 16) | (std::uint32_t{data_[pos_ + 3]} << 24);
    pos_ += 4;
    return static_cast<std::int32_t>(u);
  }
  void skip(std::size_t n) {
    need(n);
    pos_ += n;
  }
  // LengthPrefixedString: a 1-5 byte 7-bit length (at most INT32_MAX), then UTF-8 bytes.
  std::string string() {
    std::uint32_t length = 0;
    for (int i = 0;; ++i) {
      const std::uint8_t b = u8();
      // Four bytes give 28 bits, so the fifth may add only 3 more. The test also refuses a fifth
      // byte with its continuation bit set, which is what ends the loop after five bytes at most.
      if (i == 4 && b > 0x07) fail(fmt::format("string length prefix out of range at byte {}", pos_ - 1));
      // AC 02 decodes as 0x2C + (2 << 7) = 44 + 256 = 300.
      length |= std::uint32_t{static_cast<std::uint8_t>(b & 0x7F)} << (7 * i);
      if ((b & 0x80) == 0) break;
    }
    need(length);
    std::string s(reinterpret_cast<const char*>(data_.data() + pos_), length);
    pos_ += length;
    return s;
  }

 private:
  void need(std::size_t n) {
    // Comparing with what is left, rather than adding n to pos_, cannot overflow for a huge n.
    if (n > remaining()) fail(fmt::format("stream ends at byte {} inside a record", data_.size()));
  }

  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

struct Null {};
struct Ref {
  std::int32_t id;
};
struct Primitive {
  PrimitiveType type;
  std::int32_t int32;  // the value when type is Int32
};
using Value = std::variant<Null, Ref, Primitive>;

struct ClassInfo {
  std::string name;
  std::vector<std::string> members;
  // Empty for the records without type information: then every value is a record of its own.
  std::vector<BinaryType> types;
  std::vector<PrimitiveType> primitive_types;  // per member; meaningful for Primitive members
};
struct ClassObject {
  std::shared_ptr<const ClassInfo> info;
  std::vector<Value> values;
};
struct ArrayObject {
  PrimitiveType type;
  std::int32_t length;
  std::vector<std::int32_t> int32s;  // the values when type is Int32
};
struct StringObject {};
using Object = std::variant<ClassObject, ArrayObject, StringObject>;

// Limits the recursion between value_record() and class_record(), whose depth the input decides:
// 64 objects inside one another pass, the 65th fails.
constexpr int kMaxDepth = 64;

// Code 4 has no enumerator, and 17 and 18 (Null and String) are refused because primitive() has no
// way to read a value of them.
bool valid_value_type(std::uint8_t t) { return t >= 1 && t <= 16 && t != 4; }

// Width of a value of fixed width, 0 for Char (1-4 bytes of UTF-8) and Decimal (a string).
std::size_t fixed_width(PrimitiveType t) {
  switch (t) {
    case PrimitiveType::Boolean:
    case PrimitiveType::Byte:
    case PrimitiveType::SByte: return 1;
    case PrimitiveType::Int16:
    case PrimitiveType::UInt16: return 2;
    case PrimitiveType::Int32:
    case PrimitiveType::UInt32:
    case PrimitiveType::Single: return 4;
    case PrimitiveType::Int64:
    case PrimitiveType::UInt64:
    case PrimitiveType::Double:
    case PrimitiveType::TimeSpan:
    case PrimitiveType::DateTime: return 8;
    default: return 0;
  }
}

class Parser {
 public:
  explicit Parser(std::span<const std::uint8_t> bytes) : in_(bytes) {}

  Root run() {
    if (in_.u8() != static_cast<std::uint8_t>(Record::SerializationHeader)) fail("no SerializationHeaderRecord at the start");
    const std::int32_t root_id = in_.i32();
    in_.i32();  // HeaderId
    const std::int32_t major = in_.i32();
    const std::int32_t minor = in_.i32();
    if (major != 1 || minor != 0) fail(fmt::format("format version {}.{} is not 1.0", major, minor));

    bool first = true;
    bool null_first = false;
    // peek() fails at the end of the block, so a stream without a MessageEnd is malformed instead
    // of ending the loop.
    while (in_.peek() != static_cast<std::uint8_t>(Record::MessageEnd)) {
      const std::uint8_t type = in_.peek();
      if (type == static_cast<std::uint8_t>(Record::MemberReference) ||
          type == static_cast<std::uint8_t>(Record::MemberPrimitiveTyped)) {
        // value_record() would accept both, since they are valid as member values; only here,
        // between top-level records, are they refused.
        fail(fmt::format("record type {} outside an object at byte {}", type, in_.position()));
      }
      const Value v = value_record(0);
      // A null root has no id and never enters objects_, so it is remembered for the lookup below.
      // Library records ahead of the null do not matter, as value_record() absorbs them first.
      if (first && std::holds_alternative<Null>(v)) null_first = true;
      first = false;
    }
    in_.u8();  // MessageEnd; whatever follows is padding

    const auto it = objects_.find(root_id);
    if (it == objects_.end()) {
      if (null_first) return Root{};
      fail(fmt::format("root object {} is not in the stream", root_id));
    }
    return classify(it->second);
  }

 private:
  // Reads records until one that stands for a value; library records on the way are absorbed.
  Value value_record(int depth) {
    for (;;) {
      const std::size_t at = in_.position();
      const std::uint8_t type = in_.u8();
      switch (static_cast<Record>(type)) {
        case Record::BinaryLibrary: {
          const std::int32_t id = in_.i32();
          in_.string();
          if (!libraries_.insert(id).second) fail(fmt::format("library id {} defined twice", id));
          // Goes round the for loop, since a library record fills no member slot and the value is
          // still to come.
          continue;
        }
        case Record::MemberReference: return Ref{in_.i32()};
        case Record::ObjectNull: return Null{};
        case Record::BinaryObjectString: {
          const std::int32_t id = in_.i32();
          in_.string();
          add(id, StringObject{});
          return Ref{id};
        }
        case Record::MemberPrimitiveTyped: {
          const std::uint8_t t = in_.u8();
          if (!valid_value_type(t)) fail(fmt::format("primitive type {} at byte {}", t, at + 1));
          return primitive(static_cast<PrimitiveType>(t));
        }
        case Record::ClassWithId:
        case Record::SystemClassWithMembers:
        case Record::ClassWithMembers:
        case Record::SystemClassWithMembersAndTypes:
        case Record::ClassWithMembersAndTypes: return Ref{class_record(static_cast<Record>(type), depth)};
        case Record::ArraySinglePrimitive: return Ref{array_record()};
        // Record types with no case here, such as BinaryArray or ObjectNullMultiple, make the
        // whole stream malformed.
        default: fail(fmt::format("unexpected record type {} at byte {}", type, at));
      }
    }
  }

  std::int32_t class_record(Record type, int depth) {
    if (depth >= kMaxDepth) fail("objects nested too deeply");
    const std::int32_t id = in_.i32();
    std::shared_ptr<const ClassInfo> info;
    if (type == Record::ClassWithId) {
      const std::int32_t metadata = in_.i32();
      // Only records that carry their own class description are in class_infos_, so the metadata
      // id must name one of those, read earlier, and not another ClassWithId object.
      const auto it = class_infos_.find(metadata);
      if (it == class_infos_.end()) fail(fmt::format("object {} refers to unknown class metadata {}", id, metadata));
      info = it->second;
    } else {
      info = class_info(type);
    }
    // Object and class info are stored before the members are read, because a nested object of the
    // same class may be a ClassWithId naming this id. The reference stays valid while nested
    // records add objects, as std::map does not move its elements.
    ClassObject& obj = std::get<ClassObject>(add(id, ClassObject{info, {}}));
    if (type != Record::ClassWithId) class_infos_.emplace(id, info);
    obj.values.reserve(info->members.size());
    for (std::size_t i = 0; i < info->members.size(); ++i) {
      // Primitive members with a declared type sit in the stream as bare values, with no record
      // byte. Other members, and all members of an untyped class, start with a record type and go
      // through value_record().
      if (!info->types.empty() && info->types[i] == BinaryType::Primitive) {
        obj.values.push_back(primitive(info->primitive_types[i]));
      } else {
        obj.values.push_back(value_record(depth + 1));
      }
    }
    return id;
  }

  std::shared_ptr<const ClassInfo> class_info(Record type) {
    auto info = std::make_shared<ClassInfo>();
    info->name = in_.string();
    const std::int32_t count = in_.i32();
    // Each member name takes at least one byte; this bounds what gets reserved.
    if (count < 0 || static_cast<std::size_t>(count) > in_.remaining()) fail(fmt::format("member count {}", count));
    for (std::int32_t i = 0; i < count; ++i) info->members.push_back(in_.string());
    const bool typed = type == Record::SystemClassWithMembersAndTypes || type == Record::ClassWithMembersAndTypes;
    if (typed) {
      for (std::int32_t i = 0; i < count; ++i) {
        const std::uint8_t t = in_.u8();
        if (t > static_cast<std::uint8_t>(BinaryType::PrimitiveArray)) fail(fmt::format("binary type {}", t));
        info->types.push_back(static_cast<BinaryType>(t));
      }
      // Keeps one entry per member, so index i fits both vectors; Null marks members without a
      // primitive type. The codes form a second run after all the binary types: a list from
      // write_int_list() has 7, 0, 0 and then 8, 8, 8.
      info->primitive_types.resize(info->types.size(), PrimitiveType::Null);
      for (std::size_t i = 0; i < info->types.size(); ++i) {
        switch (info->types[i]) {
          case BinaryType::Primitive:
          case BinaryType::PrimitiveArray: {
            const std::uint8_t t = in_.u8();
            if (!valid_value_type(t)) fail(fmt::format("primitive type {} of member {}", t, info->members[i]));
            info->primitive_types[i] = static_cast<PrimitiveType>(t);
            break;
          }
          case BinaryType::SystemClass: in_.string(); break;
          case BinaryType::Class:
            in_.string();
            in_.i32();
            break;
          default: break;
        }
      }
    }
    if (type == Record::ClassWithMembersAndTypes || type == Record::ClassWithMembers) {
      const std::int32_t library = in_.i32();
      // value_record() has collected the libraries met so far, so the library record must come
      // ahead of the class.
      if (!libraries_.count(library)) fail(fmt::format("class {} names unknown library {}", info->name, library));
    }
    return info;
  }

  std::int32_t array_record() {
    const std::int32_t id = in_.i32();
    const std::int32_t length = in_.i32();
    const std::uint8_t t = in_.u8();
    if (length < 0) fail(fmt::format("array {} has length {}", id, length));
    if (!valid_value_type(t)) fail(fmt::format("array {} has primitive type {}", id, t));
    const auto type = static_cast<PrimitiveType>(t);
    const std::size_t width = fixed_width(type);
    if (width == 0) fail(fmt::format("array {} of primitive type {} is not read here", id, t));
    // Dividing instead of multiplying avoids overflow, and checking before the reserve keeps a
    // false length from claiming memory. With 11 bytes left and width 4, 11 / 4 = 2, so a length
    // of 3 fails.
    if (static_cast<std::size_t>(length) > in_.remaining() / width) {
      fail(fmt::format("array {} of length {} runs past the data", id, length));
    }
    ArrayObject array{type, length, {}};
    if (type == PrimitiveType::Int32) {
      array.int32s.reserve(static_cast<std::size_t>(length));
      for (std::int32_t i = 0; i < length; ++i) array.int32s.push_back(in_.i32());
    } else {
      in_.skip(static_cast<std::size_t>(length) * width);
    }
    add(id, std::move(array));
    return id;
  }

  Value primitive(PrimitiveType type) {
    if (type == PrimitiveType::Int32) return Primitive{type, in_.i32()};
    if (const std::size_t width = fixed_width(type)) {
      in_.skip(width);
    } else if (type == PrimitiveType::Decimal) {
      in_.string();
    } else if (type == PrimitiveType::Char) {
      // One UTF-8 sequence; its lead byte tells how many continuation bytes follow.
      const std::uint8_t lead = in_.u8();
      if (lead >= 0x80 && lead < 0xC0) fail(fmt::format("char starting with continuation byte {}", lead));
      if (lead >= 0xF8) fail(fmt::format("char with lead byte {}", lead));
      // Lead byte E3 lies between E0 and F0, so 2 more bytes are skipped. need() inside skip()
      // catches a sequence cut short.
      in_.skip(lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3);
    } else {
      fail(fmt::format("primitive type {} has no value", static_cast<int>(type)));
    }
    return Primitive{type, 0};
  }

  Object& add(std::int32_t id, Object obj) {
    // emplace leaves an existing entry as it was, so a repeated id is reported and never replaces
    // the first object.
    auto [it, inserted] = objects_.emplace(id, std::move(obj));
    if (!inserted) fail(fmt::format("object id {} used twice", id));
    return it->second;
  }

  // Roots of other shapes give Kind::other with a description and no error, but a class named like
  // an int list must have the expected members, or the whole read fails.
  Root classify(const Object& root) const {
    Root out;
    out.kind = Root::Kind::other;
    if (const auto* array = std::get_if<ArrayObject>(&root)) {
      if (array->type == PrimitiveType::Int32) {
        out.kind = Root::Kind::int_array;
        out.array = array->int32s;
      } else {
        out.description = fmt::format("an array of primitive type {}", static_cast<int>(array->type));
      }
      return out;
    }
    if (std::holds_alternative<StringObject>(root)) {
      out.description = "a string";
      return out;
    }
    const auto& obj = std::get<ClassObject>(root);
    if (!obj.info->name.starts_with(kIntListClassPrefix)) {
      out.description = fmt::format("an object of class {}", obj.info->name);
      return out;
    }
    const ArrayObject& items = items_of(obj);
    const std::int32_t size = int32_member(obj, "_size");
    const std::int32_t version = int32_member(obj, "_version");
    // Slots past size are spare capacity, so size may be smaller than the array: 3 of 4 passes, 5
    // of 4 fails. The list is given all the slots, spare ones too.
    if (size < 0 || size > items.length) fail(fmt::format("list size {} outside its capacity {}", size, items.length));
    out.kind = Root::Kind::int_list;
    out.list = IntList(items.int32s, size, version);
    return out;
  }

  const Value& member(const ClassObject& obj, std::string_view name) const {
    for (std::size_t i = 0; i < obj.info->members.size(); ++i) {
      if (obj.info->members[i] == name) return obj.values[i];
    }
    fail(fmt::format("list without member {}", name));
  }

  std::int32_t int32_member(const ClassObject& obj, std::string_view name) const {
    const auto* p = std::get_if<Primitive>(&member(obj, name));
    // primitive() stores 0 for other types, so without the type test an Int64 _size would pass as
    // 0.
    if (!p || p->type != PrimitiveType::Int32) fail(fmt::format("list member {} is not an Int32", name));
    return p->int32;
  }

  const ArrayObject& items_of(const ClassObject& obj) const {
    // An array written in place as the member's value also arrives as a Ref, because
    // value_record() stores it in objects_ and returns its id. A null _items fails here.
    const auto* ref = std::get_if<Ref>(&member(obj, "_items"));
    if (!ref) fail("list member _items is not a reference");
    const auto it = objects_.find(ref->id);
    if (it == objects_.end()) fail(fmt::format("list member _items refers to missing object {}", ref->id));
    const auto* array = std::get_if<ArrayObject>(&it->second);
    if (!array || array->type != PrimitiveType::Int32) fail("list member _items is not an Int32 array");
    return *array;
  }

  Cursor in_;
  std::map<std::int32_t, Object> objects_;
  std::map<std::int32_t, std::shared_ptr<const ClassInfo>> class_infos_;
  std::set<std::int32_t> libraries_;
};

}  // namespace

std::optional<Root> read(std::span<const std::uint8_t> bytes, std::string& error) {
  try {
    return Parser(bytes).run();
  } catch (const Malformed& m) {
    error = m.what;
    return std::nullopt;
  }
}

}  // namespace bongaro::nrbf
