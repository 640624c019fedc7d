#include "app/bongaro/options.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace bongaro::app {
namespace {

bool parse_int(std::string_view s, int& out) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

bool digits(std::string_view s, std::size_t at, std::size_t n, int& out) {
  if (at + n > s.size()) return false;
  for (std::size_t i = at; i < at + n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return parse_int(s.substr(at, n), out);
}

}  // namespace

std::optional<std::chrono::system_clock::time_point> parse_utc_instant(const std::string& text) {
  using namespace std::chrono;
  std::string_view s = text;
  int y, mo, d, h, mi, sec;
  if (!digits(s, 0, 4, y) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
      !digits(s, 8, 2, d) || (s[10] != 'T' && s[10] != ' ') || !digits(s, 11, 2, h) || s[13] != ':' ||
      !digits(s, 14, 2, mi) || s[16] != ':' || !digits(s, 17, 2, sec))
    return std::nullopt;
  std::size_t i = 19;
  nanoseconds frac{0};
  if (i < s.size() && s[i] == '.') {
    ++i;
    std::int64_t scale = 100000000, value = 0;
    std::size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      if (scale > 0) value += (s[i] - '0') * scale;
      scale /= 10;
      ++i;
    }
    if (i == start) return std::nullopt;
    frac = nanoseconds(value);
  }
  minutes offset{0};
  if (i < s.size() && s[i] == 'Z') {
    ++i;
  } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    int oh, om;
    if (!digits(s, i + 1, 2, oh) || i + 3 >= s.size() || s[i + 3] != ':' || !digits(s, i + 4, 2, om))
      return std::nullopt;
    offset = minutes((oh * 60 + om) * (s[i] == '-' ? -1 : 1));
    i += 6;
  } else {
    return std::nullopt;  // a UTC instant must say so
  }
  if (i != s.size()) return std::nullopt;
  year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  if (!ymd.ok() || h > 23 || mi > 59 || sec > 59) return std::nullopt;
  // Checked in whole seconds before the clock's nanosecond count, which ends in 2262.
  const sys_seconds whole = sys_days{ymd} + hours{h} + minutes{mi} + seconds{sec} - offset;
  const sys_seconds last = time_point_cast<seconds>(system_clock::time_point::max()) - seconds{1};
  if (whole < sys_seconds{} || whole > last) return std::nullopt;
  return time_point_cast<system_clock::duration>(whole) + duration_cast<system_clock::duration>(frac);
}

const char* usage_text() {
  return "Usage: bongaro [OPTIONS]\n"
         "\n"
         "Options:\n"
         "  --help                 show this text\n"
         "  --version              print the game's version and exit\n"
         "  --data-dir DIR         keep the player's data in DIR (default: the per-user data folder)\n"
         "  --headless             no window and no audio device; the clock is simulated\n"
         "  --utc INSTANT          start the simulated clock at an ISO 8601 UTC instant\n"
         "                         (e.g. 2023-01-01T14:59:50Z)\n"
         "  --seed N               seed of the game's random generator\n"
         "  --fixed-step SECONDS   length of the fixed step (default 0.02)\n"
         "  --script FILE          run the commands of FILE (see the README)\n"
         "  --dump-prefs           print every stored preference as one JSON object and exit\n"
         "  --backend URL          use the backend at URL instead of the embedded one\n"
         "  --no-backend           play offline\n"
         "  --log-file FILE        also write the log to FILE\n"
         "  --consent-region R     required or not-required: whether ads wait for the consent form\n"
         "                         (default: required in a window, not required headless)\n";
}

ParseResult parse_options(const std::vector<std::string>& args) {
  ParseResult r;
  Options& o = r.options;
  auto fail = [&](std::string message) {
    r.error = std::move(message);
    return r;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) -> bool {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--dump-prefs") {
      o.dump_prefs = true;
    } else if (a == "--no-backend") {
      o.no_backend = true;
    } else if (a == "--data-dir") {
      if (!value(o.data_dir) || o.data_dir.empty()) return fail("--data-dir needs a folder");
    } else if (a == "--script") {
      if (!value(o.script) || o.script.empty()) return fail("--script needs a file");
    } else if (a == "--log-file") {
      if (!value(o.log_file) || o.log_file.empty()) return fail("--log-file needs a file");
    } else if (a == "--backend") {
      if (!value(o.backend) || (o.backend.rfind("https://", 0) != 0 && o.backend.rfind("http://", 0) != 0))
        return fail("--backend needs an http:// or https:// URL");
    } else if (a == "--utc") {
      if (!value(v)) return fail("--utc needs an instant");
      o.utc = parse_utc_instant(v);
      if (!o.utc) return fail("--utc: not an ISO 8601 UTC instant from 1970 to 2262: " + v);
    } else if (a == "--seed") {
      if (!value(v)) return fail("--seed needs a number");
      std::uint64_t seed = 0;
      auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), seed);
      if (v.empty() || ec != std::errc() || p != v.data() + v.size()) return fail("--seed: not a whole number: " + v);
      o.seed = seed;
    } else if (a == "--consent-region") {
      if (!value(v) || (v != "required" && v != "not-required"))
        return fail("--consent-region takes required or not-required");
      o.consent_required = v == "required";
    } else if (a == "--fixed-step") {
      if (!value(v)) return fail("--fixed-step needs seconds");
      char* end = nullptr;
      float f = std::strtof(v.c_str(), &end);
      if (v.empty() || *end != '\0' || !std::isfinite(f) || f <= 0 || f > 1)
        return fail("--fixed-step: seconds between 0 and 1 expected: " + v);
      o.fixed_step = f;
    } else {
      return fail("unknown option: " + a);
    }
  }
  if (o.no_backend && !o.backend.empty()) return fail("--backend and --no-backend exclude each other");
  return r;
}

}  // namespace bongaro::app
