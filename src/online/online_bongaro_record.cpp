/*
 * Builds what is sent to the backend about a player: the query texts for ranks and lists, and the
 * record taken from Key's state. It also measures names in UTF-16 units, which masked_name uses to
 * replace a hidden name with as many squares. The functions keep no state of their own.
 */
#include "src/online/online_bongaro_record.h"

#include <cstdint>

#include "src/state/key.h"

namespace bongaro::online {
namespace {

// Gives 0 for a slot beyond the end, so a history shorter than seven entries still fills the
// record.
int slot_value(const IntArray& values, std::size_t i) { return i < values.size() ? values[i] : 0; }

// Length of the UTF-8 sequence that starts with `lead` and the smallest code point it may encode
// (shorter forms are overlong, hence broken); 0 for a byte that cannot start one.
struct Lead {
  int length;
  std::uint32_t minimum;
  std::uint32_t bits;
};
// Example: 0xE3 gives length 3, minimum 0x800 and payload bits 0x3.
Lead lead_of(unsigned char c) {
  if (c < 0x80) return {1, 0, c};
  if ((c & 0xE0) == 0xC0) return {2, 0x80, c & 0x1Fu};
  if ((c & 0xF0) == 0xE0) return {3, 0x800, c & 0x0Fu};
  if ((c & 0xF8) == 0xF0) return {4, 0x10000, c & 0x07u};
  return {0, 0, 0};
}

}  // namespace

// Festivals 1 to 7 take slots 0 to 6, and festival 8 reuses slot 0.
int day_slot(int festival) { return (festival - 1) % Key::kHistoryLength; }

std::string rank_where(int k, int v, int n) {
  return "{\"score" + std::to_string(k) + "\":{ \"$gte\":" + std::to_string(v) + "},\"day" + std::to_string(k) +
         "\":" + std::to_string(n) + "}";
}

std::string ranking_where(int k, int n) { return "{\"day" + std::to_string(k) + "\":" + std::to_string(n) + "}"; }

nlohmann::ordered_json player_record(bool with_history) {
  // ordered_json keeps insertion order, so the order of these assignments is the order of the
  // written members.
  nlohmann::ordered_json r;
  r["name"] = Key::playername();
  r["first"] = Key::firstTime();
  r["kingCnt"] = Key::kingCnt();
  r["straightwins"] = Key::straightwins();
  r["skin"] = Key::skinid();
  r["totalScore"] = Key::totalScore();
  constexpr auto slots = static_cast<std::size_t>(Key::kHistoryLength);
  for (std::size_t i = 0; i < slots; ++i)
    r["score" + std::to_string(i + 1)] = with_history ? slot_value(Key::historyScores(), i) : 0;
  for (std::size_t i = 0; i < slots; ++i)
    r["day" + std::to_string(i + 1)] = with_history ? slot_value(Key::historyDays(), i) : 0;
  return r;
}

int utf16_length(std::string_view s) {
  int units = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    const Lead lead = lead_of(static_cast<unsigned char>(s[i]));
    std::uint32_t cp = lead.bits;
    // Checking the length here keeps the loop from reading past the end; a sequence cut off by it
    // counts as broken.
    bool ok = lead.length > 0 && i + static_cast<std::size_t>(lead.length) <= s.size();
    for (int j = 1; ok && j < lead.length; ++j) {
      const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(j)]);
      ok = (c & 0xC0) == 0x80;
      // Each continuation byte adds six bits: E3 81 82 goes from 0x3 to 0xC1 to 0x3042.
      cp = (cp << 6) | (c & 0x3Fu);
    }
    ok = ok && cp >= lead.minimum && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
    if (!ok) {
      ++units;
      // Skipping only one byte lets a valid character right after the broken one be recognised.
      ++i;
      continue;
    }
    units += cp >= 0x10000 ? 2 : 1;
    i += static_cast<std::size_t>(lead.length);
  }
  return units;
}

std::string masked_name(std::string_view name) {
  std::string out;
  for (int i = utf16_length(name); i > 0; --i) out += "□";
  return out;
}

}  // namespace bongaro::online
