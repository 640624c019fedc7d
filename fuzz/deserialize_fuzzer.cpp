// Feeds arbitrary stored texts to the list and array decoders. Besides crashes and bad reads it
// checks that whatever decodes is a consistent value that survives a save and a reload.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "src/state/base64.h"
#include "src/state/player_prefs_utility.h"

namespace {

using bongaro::IntArray;
using bongaro::IntList;
using bongaro::PlayerPrefsUtility;

void require(bool ok) {
  if (!ok) std::abort();
}

void check_list(const std::string& text) {
  const auto result = PlayerPrefsUtility::Deserialize<IntList>(text);
  require(result.ok() || !result.value);
  if (!result.value) return;
  const IntList& list = *result.value;
  require(list.size() >= 0 && list.size() <= list.capacity());
  const auto again = PlayerPrefsUtility::Deserialize<IntList>(PlayerPrefsUtility::Serialize(list));
  require(again.ok() && again.value);
  require(again.value->storage() == list.storage() && again.value->size() == list.size() &&
          again.value->version() == list.version());
}

void check_array(const std::string& text) {
  const auto result = PlayerPrefsUtility::Deserialize<IntArray>(text);
  require(result.ok() || !result.value);
  if (!result.value) return;
  const auto again = PlayerPrefsUtility::Deserialize<IntArray>(PlayerPrefsUtility::Serialize(*result.value));
  require(again.ok() && again.value == result.value);
}

}  // namespace

// The first byte chooses the reading: bit 0 set means the rest is raw stream bytes, Base64-encoded
// before decoding (so mutations reach the record parser); clear means the rest is the stored text
// as is. Bit 1 chooses the array decoder instead of the list decoder.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  std::string text;
  if (mode & 1) {
    text = bongaro::base64::encode(std::span(data + 1, size - 1));
  } else {
    text.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    // Only canonical text decodes, so decoding and encoding again must give the same text.
    if (const auto bytes = bongaro::base64::decode(text)) require(bongaro::base64::encode(*bytes) == text);
  }
  if (mode & 2) {
    check_array(text);
  } else {
    check_list(text);
  }
  return 0;
}
