/*
 * Describes which members a class may hold and checks request bodies against that. A schema is
 * built once, by game_default from fixed rules or by from_json from a description, and ends up as
 * a map from class to member to MemberRule. check then looks up each member of a body in that map
 * and throws at the first one that doesn't fit. It is const and changes nothing, so it can run
 * before a write without side effects.
 */
#include "server/store/record_schema.h"

#include "server/base/api_error.h"
#include "server/base/json_input.h"

#include <fmt/format.h>

#include <limits>
#include <optional>
#include <stdexcept>

namespace server {

namespace {

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

std::size_t code_points(const std::string& text) {
  std::size_t n = 0;
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). "é" is C3 A9: C3 counts, A9
  // doesn't, so the length is 1.
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// The first control character (C0, DEL, C1) or bidirectional formatting character in UTF-8
// text, if any: either could make a name show as something else in a list or the console
// ("\u202Eevil" reads as "live"). The parser has already refused broken UTF-8.
std::optional<char32_t> hidden_character(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    char32_t cp = c;
    std::size_t n = 1;
    // The lead byte gives the length of the sequence and the top bits of the code point. The tests
    // run from the highest range down, since a lead byte of F0 would also satisfy the lower ones.
    if (c >= 0xF0) {
      n = 4;
      cp = c & 0x07;
    } else if (c >= 0xE0) {
      n = 3;
      cp = c & 0x0F;
    } else if (c >= 0xC0) {
      n = 2;
      cp = c & 0x1F;
    }
    // Each continuation byte adds six bits. E2 80 AE starts as 2, becomes 0x80, then 0x202E, which
    // the bidi test below catches. The bound on i + k keeps the read inside the text.
    for (std::size_t k = 1; k < n && i + k < text.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += n;
    const bool control = cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
    const bool bidi = cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
                      (cp >= 0x2066 && cp <= 0x2069);
    if (control || bidi) return cp;
  }
  return std::nullopt;
}

MemberRule integer(std::int64_t min, std::int64_t max) {
  return MemberRule{MemberRule::Type::integer, min, max, 0};
}

MemberRule text(std::size_t max_length) { return MemberRule{MemberRule::Type::string, 0, 0, max_length}; }

}  // namespace

RecordSchema RecordSchema::game_default() {
  // The game's own bounds: names as long as its name input takes, festival numbers for some
  // centuries, scores and counts in the game's 32-bit integers, skins of a small table.
  constexpr std::int64_t kMaxDay = 1000000;
  std::map<std::string, MemberRule> user = {
      {"name", text(16)},
      {"first", text(64)},
      {"kingCnt", integer(0, kMaxDay)},
      {"straightwins", integer(0, kMaxDay)},
      {"skin", integer(0, 999)},
      {"totalScore", integer(0, kInt32Max)},
  };
  // Seven scores and seven days, which with the six members above make the twenty of the class.
  for (int k = 1; k <= 7; ++k) {
    user["score" + std::to_string(k)] = integer(0, kInt32Max);
    user["day" + std::to_string(k)] = integer(0, kMaxDay);
  }
  RecordSchema schema;
  // Lets callers see that classes missing from the map are closed; check itself lets them through.
  schema.lists_classes_ = true;
  schema.classes_["bongaro_user"] = std::move(user);
  return schema;
}

RecordSchema RecordSchema::from_json(const nlohmann::json& description) {
  if (!description.is_object()) throw std::invalid_argument("a schema is a JSON object of classes");
  RecordSchema schema;
  schema.lists_classes_ = true;
  for (const auto& [class_name, members] : description.items()) {
    if (!is_valid_name(class_name)) throw std::invalid_argument("schema: \"" + class_name + "\" is not a class name");
    if (!members.is_object()) throw std::invalid_argument("schema: " + class_name + " needs an object of members");
    // Creates the entry even when the class has no members. Such a class is then listed with no
    // rules, and check refuses every member but "acl".
    auto& rules = schema.classes_[class_name];
    for (const auto& item : members.items()) {
      // Named apart from the structured form: clang 14 cannot capture structured bindings.
      const std::string& member = item.key();
      const nlohmann::json& rule = item.value();
      const std::string where = "schema: " + class_name + "." + member;
      // check skips "acl" before it looks at the rules, so a rule for it would have no effect; it
      // is refused here instead of being ignored.
      if (!is_valid_name(member) || is_reserved_member(member) || member == "acl") {
        throw std::invalid_argument(where + " is not a member that can be described");
      }
      if (!rule.is_object() || !rule.contains("type") || !rule["type"].is_string()) {
        throw std::invalid_argument(where + " needs a \"type\"");
      }
      const std::string type = rule["type"];
      MemberRule r;
      // Reads an optional bound. A missing key gives the fallback, while one that is present but
      // fractional, such as 1.5, or a string is an error that names the member and key.
      auto bound = [&](const char* key, std::int64_t fallback) {
        if (!rule.contains(key)) return fallback;
        if (!rule[key].is_number_integer()) throw std::invalid_argument(where + "." + key + " must be a whole number");
        return rule[key].get<std::int64_t>();
      };
      if (type == "string") {
        r.type = MemberRule::Type::string;
        // A negative length becomes 0, which check reads as no bound.
        r.max_length = static_cast<std::size_t>(std::max<std::int64_t>(bound("max_length", 0), 0));
      } else if (type == "integer") {
        r.type = MemberRule::Type::integer;
        // A missing bound leaves that side open to the limit of 64 bits: {"type": "integer",
        // "min": 0} takes any value from 0 to the largest int64.
        r.min = bound("min", std::numeric_limits<std::int64_t>::min());
        r.max = bound("max", std::numeric_limits<std::int64_t>::max());
        if (r.min > r.max) throw std::invalid_argument(where + ": min is above max");
      } else if (type == "number") {
        r.type = MemberRule::Type::number;
      } else if (type == "boolean") {
        r.type = MemberRule::Type::boolean;
      } else {
        throw std::invalid_argument(where + ": unknown type " + type);
      }
      rules[member] = r;
    }
  }
  return schema;
}

void RecordSchema::check(const std::string& class_name, const nlohmann::json& body) const {
  const auto found = classes_.find(class_name);
  // A class without rules accepts any body.
  if (found == classes_.end()) return;
  const auto& rules = found->second;
  // Only members present in the body are checked; one that the schema describes but the body lacks
  // is no error, which lets a body carry just some of the members.
  for (const auto& [member, value] : body.items()) {
    if (member == "acl") continue;
    const auto rule = rules.find(member);
    if (rule == rules.end()) throw errors::bad_request(member + " is not a member of " + class_name);
    const MemberRule& r = rule->second;
    switch (r.type) {
      case MemberRule::Type::string:
        if (!value.is_string()) throw errors::bad_request(member + " must be a string");
        // The length is counted in code points, not bytes, so 16 three-byte characters fit a bound
        // of 16 although they take 48 bytes.
        if (r.max_length > 0 && code_points(value.get_ref<const std::string&>()) > r.max_length) {
          throw errors::bad_request(member + " must be at most " + std::to_string(r.max_length) + " characters");
        }
        // Applies to strings without a length bound as well.
        if (const auto hidden = hidden_character(value.get_ref<const std::string&>())) {
          throw errors::bad_request(fmt::format("{} may not hold control or bidirectional formatting characters (U+{:04X})",
                                                member, static_cast<std::uint32_t>(*hidden)));
        }
        break;
      case MemberRule::Type::integer: {
        bool in_range = false;
        // Unsigned is tested first because is_number_integer is true for unsigned values too. A
        // value such as 9223372036854775808 doesn't fit an int64 and would turn negative if read
        // as one.
        if (value.is_number_unsigned()) {
          const auto u = value.get<std::uint64_t>();
          // The comparison with max is made unsigned, after ruling out a negative max that the
          // cast would turn into a huge number. Once u is known to be at most max, casting it to
          // signed for the min test can't overflow.
          in_range = r.max >= 0 && u <= static_cast<std::uint64_t>(r.max) && static_cast<std::int64_t>(u) >= r.min;
        } else if (value.is_number_integer()) {
          const auto n = value.get<std::int64_t>();
          in_range = n >= r.min && n <= r.max;
        }
        // A floating-point value reaches this with in_range still false, so 5.0 is refused like
        // 5.5.
        if (!in_range) {
          throw errors::bad_request(member + " must be a whole number from " + std::to_string(r.min) + " to " +
                                    std::to_string(r.max));
        }
        break;
      }
      case MemberRule::Type::number:
        if (!value.is_number()) throw errors::bad_request(member + " must be a number");
        break;
      case MemberRule::Type::boolean:
        if (!value.is_boolean()) throw errors::bad_request(member + " must be true or false");
        break;
    }
  }
}

}  // namespace server
