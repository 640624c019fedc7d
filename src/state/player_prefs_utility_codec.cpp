// Serialize and Deserialize, apart from the preference store so they can be built alone.
#include <fmt/format.h>

#include "src/state/base64.h"
#include "src/state/nrbf_reader.h"
#include "src/state/nrbf_writer.h"
#include "src/state/player_prefs_utility.h"

namespace bongaro {
namespace {

// Decodes in two stages, Base64 and then the stream, and compares the root's kind with the wanted
// one before taking a member out of it. A null root comes back with neither value nor error.
template <class T>
Deserialized<T> decode_root(std::string_view text, nrbf::Root::Kind wanted, const char* wanted_name) {
  Deserialized<T> out;
  const auto bytes = base64::decode(text);
  if (!bytes) {
    out.error = "not Base64 text";
    return out;
  }
  // The reader gets out.error for its message, so a missing root needs no text of its own here.
  auto root = nrbf::read(*bytes, out.error);
  if (!root) return out;
  if (root->kind == nrbf::Root::Kind::null) return out;
  if (root->kind != wanted) {
    // An int array under a list's key gives "the root is an int array, not an int list"; other
    // kinds use the reader's own description.
    const std::string what = root->kind == nrbf::Root::Kind::int_list    ? "an int list"
                             : root->kind == nrbf::Root::Kind::int_array ? "an int array"
                                                                         : root->description;
    out.error = fmt::format("the root is {}, not {}", what, wanted_name);
    return out;
  }
  // The two members differ in type, so only the assignment that fits T may be compiled.
  if constexpr (std::is_same_v<T, IntList>) {
    out.value = std::move(root->list);
  } else {
    out.value = std::move(root->array);
  }
  return out;
}

}  // namespace

std::string PlayerPrefsUtility::Serialize(const IntList& list) { return base64::encode(nrbf::write_int_list(list)); }

std::string PlayerPrefsUtility::Serialize(std::span<const std::int32_t> array) {
  return base64::encode(nrbf::write_int_array(array));
}

template <>
Deserialized<IntList> PlayerPrefsUtility::Deserialize<IntList>(std::string_view text) {
  return decode_root<IntList>(text, nrbf::Root::Kind::int_list, "an int list");
}

template <>
Deserialized<IntArray> PlayerPrefsUtility::Deserialize<IntArray>(std::string_view text) {
  return decode_root<IntArray>(text, nrbf::Root::Kind::int_array, "an int array");
}

}  // namespace bongaro
