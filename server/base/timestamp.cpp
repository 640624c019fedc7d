/*
 * Turns instants into the protocol's fixed 24-character text and back. Writing rounds down to
 * whole milliseconds and splits the result into date and time of day. Reading first undoes the
 * encoded colons, then checks length, separators, digits and ranges in that order, and answers
 * nullopt at the first failure.
 */
#include "server/base/timestamp.h"

#include <fmt/format.h>

#include <array>

namespace server {

namespace {
using days = std::chrono::days;

// Takes exactly count digits at pos and sets out only on success. Signs and spaces fail, so "+5"
// is no two-digit number.
bool read_digits(std::string_view s, std::size_t pos, std::size_t count, int& out) {
  if (pos + count > s.size()) return false;
  int v = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

std::string decode_colons(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Other escapes stay as they are; "02%3A44" becomes "02:44".
    if (text[i] == '%' && i + 2 < text.size() && text[i + 1] == '3' && (text[i + 2] == 'A' || text[i + 2] == 'a')) {
      out.push_back(':');
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}
}  // namespace

std::string format_timestamp(Clock::time_point t) {
  // Rounding down, not towards zero, keeps the time of day from going negative before 1970: -1 ms
  // gives 1969-12-31T23:59:59.999Z.
  const auto ms = std::chrono::floor<std::chrono::milliseconds>(t);
  const auto day = std::chrono::floor<days>(ms);
  const std::chrono::year_month_day ymd{day};
  const std::chrono::hh_mm_ss<std::chrono::milliseconds> hms{ms - day};
  return fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}.{:03d}Z", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), hms.hours().count(),
                     hms.minutes().count(), hms.seconds().count(), hms.subseconds().count());
}

std::optional<Instant> parse_timestamp(std::string_view raw) {
  const std::string text = decode_colons(raw);
  const std::string_view s = text;
  // 0123456789012345678901234
  // 2013-12-02T02:44:35.452Z
  if (s.size() != 24) return std::nullopt;
  constexpr std::array<std::pair<std::size_t, char>, 7> separators{
      {{4, '-'}, {7, '-'}, {10, 'T'}, {13, ':'}, {16, ':'}, {19, '.'}, {23, 'Z'}}};
  for (const auto& [pos, c] : separators) {
    if (s[pos] != c) return std::nullopt;
  }
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, milli = 0;
  if (!read_digits(s, 0, 4, year) || !read_digits(s, 5, 2, month) || !read_digits(s, 8, 2, day) ||
      !read_digits(s, 11, 2, hour) || !read_digits(s, 14, 2, minute) || !read_digits(s, 17, 2, second) ||
      !read_digits(s, 20, 3, milli)) {
    return std::nullopt;
  }
  const std::chrono::year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                        std::chrono::day{static_cast<unsigned>(day)}};
  // ok() refuses dates the calendar lacks, such as 2023-02-29; hour 24 and a leap second's 60 are
  // refused as well.
  if (year < 1970 || !ymd.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  return Instant{std::chrono::sys_days{ymd}} + std::chrono::hours{hour} + std::chrono::minutes{minute} +
         std::chrono::seconds{second} + std::chrono::milliseconds{milli};
}

}  // namespace server
