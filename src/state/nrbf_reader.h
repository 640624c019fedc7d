#pragma once
// Reads one [MS-NRBF] stream from the start of a byte block up to its MessageEnd record (what
// follows is ignored) and reports its root as one of the shapes the game stores. Any input is
// safe: a malformed stream gives an error text, never a read past the block.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "src/state/int_list.h"

namespace bongaro::nrbf {

struct Root {
  enum class Kind { null, int_list, int_array, other };
  Kind kind = Kind::null;
  IntList list;                       // kind == int_list
  std::vector<std::int32_t> array;    // kind == int_array
  std::string description;            // what the root is, for messages
};

// nullopt with `error` set when the bytes are not a well-formed stream of the records read here.
std::optional<Root> read(std::span<const std::uint8_t> bytes, std::string& error);

}  // namespace bongaro::nrbf
