#pragma once
// Writes an int list or an int array as one [MS-NRBF] stream and returns the whole buffer
// capacity (stream, then zero bytes), which is what gets stored.
#include <cstdint>
#include <span>
#include <vector>

#include "src/state/int_list.h"

namespace bongaro::nrbf {

std::vector<std::uint8_t> write_int_list(const IntList& list);
std::vector<std::uint8_t> write_int_array(std::span<const std::int32_t> values);

}  // namespace bongaro::nrbf
