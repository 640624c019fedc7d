/*
 * Converts instants to a fixed UTC text and back. Writing floors to whole seconds and splits them
 * into date and time of day. Reading walks the text once with a Scanner, field by field, stops at
 * the first mismatch, and checks the calendar and the clock's range before building the time
 * point.
 */
#include "src/state/utc_time.h"

#include <fmt/format.h>

#include "engine/core/log.h"

namespace bongaro {
namespace {

using namespace std::chrono;

// A cursor that moves only forward. A failed take consumes nothing, but a failed number may have
// consumed digits, so parsing has to stop there.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}
  bool done() const { return pos_ == text_.size(); }
  bool take(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // Between min_digits and max_digits decimal digits.
  std::optional<int> number(int min_digits, int max_digits) {
    // max_digits also bounds the value: the callers here ask for four digits at most, so it can't
    // pass 9999.
    int value = 0;
    int n = 0;
    while (n < max_digits && pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      value = value * 10 + (text_[pos_] - '0');
      ++pos_;
      ++n;
    }
    if (n < min_digits) return std::nullopt;
    return value;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

std::string utc_text(UtcTime t) {
  // floor also rounds down before 1970: half a second before the epoch becomes -1 s, where a plain
  // cast would give 0.
  const auto secs = floor<seconds>(t);
  const auto day = floor<days>(secs);
  const year_month_day ymd{day};
  const hh_mm_ss hms{secs - day};
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}Z", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), hms.hours().count(),
                     hms.minutes().count(), hms.seconds().count());
}

std::optional<UtcTime> parse_utc_text(std::string_view text) {
  Scanner s(text);
  const auto y = s.number(4, 4);
  if (!y) return std::nullopt;
  // The separator found here must come again after the month, so "2024-05/01" is refused.
  const char sep = s.take('-') ? '-' : s.take('/') ? '/' : '\0';
  if (!sep) return std::nullopt;
  const auto mo = s.number(1, 2);
  if (!mo || !s.take(sep)) return std::nullopt;
  const auto d = s.number(1, 2);
  if (!d || !(s.take(' ') || s.take('T'))) return std::nullopt;
  const auto h = s.number(1, 2);
  if (!h || !s.take(':')) return std::nullopt;
  const auto mi = s.number(2, 2);
  if (!mi || !s.take(':')) return std::nullopt;
  const auto sec = s.number(2, 2);
  if (!sec) return std::nullopt;
  // The Z is optional, so the result is ignored; done then refuses anything left over.
  s.take('Z');
  if (!s.done()) return std::nullopt;

  // Digits alone allow 2023-02-30; ok() is what refuses it.
  const year_month_day ymd{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
  if (!ymd.ok() || *h > 23 || *mi > 59 || *sec > 59) return std::nullopt;
  // system_clock counts nanoseconds in 64 bits: about 1677 to 2262.
  if (*y < 1678 || *y > 2261) return std::nullopt;
  return UtcTime{sys_days{ymd} + hours{*h} + minutes{*mi} + seconds{*sec}};
}

std::optional<UtcTime> read_stored_instant(std::string_view key, std::string_view text) {
  if (text.empty()) return std::nullopt;
  auto t = parse_utc_text(text);
  if (!t) engine::log::warn("state: stored instant \"{}\" is not a UTC time text (\"{}\"); treated as absent", key, text);
  return t;
}

}  // namespace bongaro
