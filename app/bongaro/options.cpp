/*
 * Turns the command-line arguments into an Options value or a single error text. CLI11 only splits
 * the line: flags land directly in Options, while the values are checked and stored afterwards by
 * the entries of kValueOptions, and refusal rewords some of CLI11's errors. parse_utc_instant
 * reads the instant for --utc by fixed positions and refuses times the system clock cannot hold.
 * An error can leave Options partly filled, so a caller has to look at the error first.
 */
#include "app/bongaro/options.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace bongaro::app {
namespace {

// Succeeds only when the whole text is one number that fits an int: from_chars reports overflow in
// ec and leaves p at the first character it could not use.
bool parse_int(std::string_view s, int& out) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

// Reads exactly n digits starting at the given position, or fails if the text is too short. The
// scan is needed because from_chars takes a minus sign, so "-123" would otherwise pass as a
// four-character year.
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
  // The date and time fill the first 19 characters. The length test stands before the first direct
  // index, and the || chain stops there for shorter text, so nothing is read past the end.
  if (!digits(s, 0, 4, y) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
      !digits(s, 8, 2, d) || (s[10] != 'T' && s[10] != ' ') || !digits(s, 11, 2, h) || s[13] != ':' ||
      !digits(s, 14, 2, mi) || s[16] != ':' || !digits(s, 17, 2, sec))
    return std::nullopt;
  std::size_t i = 19;
  nanoseconds frac{0};
  if (i < s.size() && s[i] == '.') {
    ++i;
    // The first digit counts for 100000000 ns, the next for a tenth of that: ".25" gives 200000000
    // + 50000000 = 250000000 ns. After nine digits scale is 0, so further ones are accepted but
    // add nothing.
    std::int64_t scale = 100000000, value = 0;
    std::size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      if (scale > 0) value += (s[i] - '0') * scale;
      scale /= 10;
      ++i;
    }
    // A dot with no digit after it is refused.
    if (i == start) return std::nullopt;
    frac = nanoseconds(value);
  }
  minutes offset{0};
  if (i < s.size() && s[i] == 'Z') {
    ++i;
  } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    int oh, om;
    // The bound on i + 3 has to come before the colon is read; digits checks its own range.
    if (!digits(s, i + 1, 2, oh) || i + 3 >= s.size() || s[i + 3] != ':' || !digits(s, i + 4, 2, om))
      return std::nullopt;
    // The offset is subtracted from the local time below: "+02:00" gives 120 minutes, so
    // 14:00:00+02:00 becomes 12:00:00 UTC, while "-01:30" gives -90 and moves the time later.
    offset = minutes((oh * 60 + om) * (s[i] == '-' ? -1 : 1));
    i += 6;
  } else {
    return std::nullopt;  // a UTC instant must say so
  }
  // Anything left after the zone makes the text invalid.
  if (i != s.size()) return std::nullopt;
  year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  // ok() knows the lengths of months and leap years, so 30 February fails here. A leap second
  // written as 60 is refused too.
  if (!ymd.ok() || h > 23 || mi > 59 || sec > 59) return std::nullopt;
  // Checked in whole seconds before the clock's nanosecond count, which ends in 2262.
  const sys_seconds whole = sys_days{ymd} + hours{h} + minutes{mi} + seconds{sec} - offset;
  // The second held back leaves room for the fraction, which is below one second and is added
  // after this check.
  const sys_seconds last = time_point_cast<seconds>(system_clock::time_point::max()) - seconds{1};
  // The range applies to the UTC result, not the written time: 1970-01-01T00:00:00+01:00 is an
  // hour before the epoch and is refused.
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

namespace {

// An option that takes a value: what it says when the value is missing, and how the value is
// checked and kept (an empty answer, or what is wrong with it). Given again, its last value counts.
struct ValueOption {
  const char* name;
  const char* missing;
  // A plain function pointer, so the lambdas in the table cannot capture anything; all they change
  // is the Options they are given.
  std::string (*apply)(Options& o, const std::string& value);
};

const ValueOption kValueOptions[] = {
    {"--data-dir", "--data-dir needs a folder",
     [](Options& o, const std::string& v) -> std::string {
       o.data_dir = v;
       return v.empty() ? "--data-dir needs a folder" : "";
     }},
    {"--script", "--script needs a file",
     [](Options& o, const std::string& v) -> std::string {
       o.script = v;
       return v.empty() ? "--script needs a file" : "";
     }},
    {"--log-file", "--log-file needs a file",
     [](Options& o, const std::string& v) -> std::string {
       o.log_file = v;
       return v.empty() ? "--log-file needs a file" : "";
     }},
    {"--backend", "--backend needs an http:// or https:// URL",
     [](Options& o, const std::string& v) -> std::string {
       o.backend = v;
       return v.starts_with("https://") || v.starts_with("http://") ? "" : "--backend needs an http:// or https:// URL";
     }},
    {"--utc", "--utc needs an instant",
     [](Options& o, const std::string& v) -> std::string {
       o.utc = parse_utc_instant(v);
       return o.utc ? "" : "--utc: not an ISO 8601 UTC instant from 1970 to 2262: " + v;
     }},
    {"--seed", "--seed needs a number",
     [](Options& o, const std::string& v) -> std::string {
       // With an unsigned target from_chars accepts no sign, so "-1" is refused and does not wrap
       // to a huge seed.
       std::uint64_t seed = 0;
       auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), seed);
       if (v.empty() || ec != std::errc() || p != v.data() + v.size()) return "--seed: not a whole number: " + v;
       o.seed = seed;
       return "";
     }},
    {"--consent-region", "--consent-region takes required or not-required",
     [](Options& o, const std::string& v) -> std::string {
       if (v != "required" && v != "not-required") return "--consent-region takes required or not-required";
       o.consent_required = v == "required";
       return "";
     }},
    {"--fixed-step", "--fixed-step needs seconds",
     [](Options& o, const std::string& v) -> std::string {
       char* end = nullptr;
       const float f = std::strtof(v.c_str(), &end);
       // strtof stops quietly at what it cannot read, so *end must be the terminator: "0.02s"
       // fails. It also reads "nan" and "inf", which isfinite turns away.
       if (v.empty() || *end != '\0' || !std::isfinite(f) || f <= 0 || f > 1) {
         return "--fixed-step: seconds between 0 and 1 expected: " + v;
       }
       o.fixed_step = f;
       return "";
     }},
};

// What CLI11 could not split, in the words of the messages above.
std::string refusal(const CLI::ParseError& e, const CLI::App& app, const std::vector<std::string>& args) {
  // Only a wrong number of values is reworded; other parse errors keep CLI11's own text.
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) == nullptr) return e.what();
  // An option that needs a value can only lack one at the end of the line.
  const std::string last = args.empty() ? std::string() : args.back().substr(0, args.back().find('='));
  // With "--headless --script" the last argument names a value option, so the answer is "--script
  // needs a file".
  for (const auto& option : kValueOptions) {
    if (last == option.name) return option.missing;
  }
  for (const auto& arg : args) {
    const auto equals = arg.find('=');
    const auto* option = app.get_option_no_throw(arg.substr(0, equals));
    // An expected maximum of 0 marks a flag: "--headless=1" is cut at the equals sign and gives
    // "--headless takes no value".
    if (equals != std::string::npos && arg.starts_with("--") && option != nullptr && option->get_expected_max() == 0) {
      return arg.substr(0, equals) + " takes no value";
    }
  }
  return e.what();
}

}  // namespace

ParseResult parse_options(const std::vector<std::string>& args) {
  ParseResult r;
  Options& o = r.options;
  CLI::App app;
  // Without arguments this removes CLI11's built-in help flag, so --help can be added below as an
  // ordinary flag that sets o.help.
  app.set_help_flag();
  // Unknown options are refused below, in our words.
  app.allow_extras();
  // These defaults reach only options added afterwards, so this must stay ahead of the add_flag
  // and add_option calls. Without disable_flag_override, a flag could be given a value such as
  // "--headless=false".
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)->disable_flag_override();
  app.add_flag("-h,--help", o.help);
  app.add_flag("--version", o.version);
  app.add_flag("--headless", o.headless);
  app.add_flag("--dump-prefs", o.dump_prefs);
  app.add_flag("--no-backend", o.no_backend);
  for (const auto& option : kValueOptions) app.add_option(option.name);
  std::vector<std::string> words;
  // Collects stray words. TakeAll replaces the TakeLast default, which would keep only the last of
  // them.
  app.add_option("words", words)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  // CLI11 reads "--data-dir= --headless" as "--data-dir --headless"; an empty value after "=" is none.
  for (const auto& arg : args) {
    for (const auto& option : kValueOptions) {
      if (arg.ends_with('=') && arg.substr(0, arg.size() - 1) == option.name) {
        r.error = option.missing;
        return r;
      }
    }
  }
  // CLI11's parse on a vector takes the arguments from the back, so they are handed over in
  // reverse.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    r.error = refusal(e, app, args);
    return r;
  }
  // Returns before unknown options and values are checked, so "--help --frobnicate" still shows
  // the help.
  if (o.help || o.version) return r;
  // The game takes no words; one is an unknown option as much as --frobnicate is.
  std::vector<std::string> unknown = app.remaining();
  // Unknown options come before stray words in the list, so one of them is reported first even if
  // a word stood earlier on the line.
  unknown.insert(unknown.end(), words.begin(), words.end());
  if (!unknown.empty()) {
    r.error = "unknown option: " + unknown.front();
    return r;
  }
  // Values are applied in the table's order, not the command line's, so with two bad values the
  // one listed first in the table is reported.
  for (const auto& option : kValueOptions) {
    const auto* given = app.get_option(option.name);
    // An option that was not given is skipped, which leaves its field at the default.
    if (given->count() == 0) continue;
    r.error = option.apply(o, given->as<std::string>());
    if (!r.error.empty()) return r;
  }
  if (o.no_backend && !o.backend.empty()) r.error = "--backend and --no-backend exclude each other";
  return r;
}

}  // namespace bongaro::app
