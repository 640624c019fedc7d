// Reading the bongaro-server command line: CLI11 splits it into options and words, the tables
// below check and apply each option's value.
#include "server/cli.h"

#include "server/base/json_input.h"
#include "server/store/postgres_storage.h"
#include "server/store/query.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <stdexcept>

namespace server {

namespace {

// Reads a whole number in [min, max] and names the option in its error. The result is an int, so
// max has to fit one; the largest passed here is 1 << 30.
int parse_int(const std::string& text, const std::string& option, long min, long max) {
  std::size_t used = 0;
  long value = 0;
  try {
    value = std::stol(text, &used);
  } catch (const std::exception&) {
    // stol throws on text without a number and on overflow. Zero used characters then differs from
    // the size of any text that is not empty, so both end in the same message.
    used = 0;
  }
  // used catches trailing characters: "12x" uses 2 of 3. Empty text needs its own test, because
  // there used and size are both 0.
  if (used != text.size() || text.empty() || value < min || value > max) {
    throw std::invalid_argument(option + " needs a whole number from " + std::to_string(min) + " to " +
                                std::to_string(max));
  }
  return static_cast<int>(value);
}

std::size_t parse_size(const std::string& text, const std::string& option, long min, long max) {
  // min must not be negative, or the cast would turn a negative value into a huge size. The
  // callers pass 0 or more.
  return static_cast<std::size_t>(parse_int(text, option, min, max));
}

void parse_listen(const std::string& text, const std::string& option, std::string& host, int& port) {
  // The last colon splits address and port, because an IPv6 address has colons of its own:
  // "[::]:443" gives host "::" and port 443.
  const auto colon = text.rfind(':');
  // A colon in front, as in ":443", is refused too: the address has to be named.
  if (colon == std::string::npos || colon == 0) throw std::invalid_argument(option + " needs ADDR:PORT");
  host = text.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  port = parse_int(text.substr(colon + 1), option + " port", 0, 65535);
}

std::chrono::milliseconds parse_seconds(const std::string& text, const std::string& option) {
  // One second to one hour. Zero is refused, so these options cannot be used to switch a timeout
  // off.
  return std::chrono::seconds(parse_int(text, option, 1, 3600));
}

// Cuts text at each separator and checks a part as soon as it is cut: "day1,score1" gives day1 and
// score1. For --rank-pair the class name goes through the same check as the members.
std::vector<std::string> split_names(const std::string& text, char separator, const std::string& option) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (true) {
    const auto end = text.find(separator, start);
    names.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (!is_valid_name(names.back()) || is_builtin_member(names.back())) {
      throw std::invalid_argument(option + ": \"" + names.back() + "\" is not a member name");
    }
    // The part after the last separator has no end of its own; it was added above, so the list is
    // complete here.
    if (end == std::string::npos) return names;
    start = end + 1;
  }
}

// "50:500" means 50 requests a second and a burst of 500. The split is at the first colon, so in
// "5:100:3" the burst is "100:3", which parse_int refuses.
RateLimit parse_rate(const std::string& text, const std::string& option) {
  const auto colon = text.find(':');
  if (colon == std::string::npos) throw std::invalid_argument(option + " needs RATE:BURST");
  return RateLimit{static_cast<double>(parse_int(text.substr(0, colon), option + " rate", 1, 1000000)),
                   static_cast<double>(parse_int(text.substr(colon + 1), option + " burst", 1, 10000000))};
}

RecordSchema read_schema(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::invalid_argument("--schema: cannot read " + file);
  // With false as the third argument nlohmann reports bad JSON as a discarded value instead of an
  // exception, so the message can name the file.
  const auto description = nlohmann::json::parse(in, nullptr, false);
  if (description.is_discarded()) throw std::invalid_argument("--schema: " + file + " is not JSON");
  try {
    return RecordSchema::from_json(description);
  } catch (const std::invalid_argument& e) {
    // from_json knows the description but not where it came from; the file name is added here for
    // the operator.
    throw std::invalid_argument("--schema " + file + ": " + e.what());
  }
}

// Hands the value back when it is one of the two, so a caller can compare it with one of them and
// know that the other outcome is the second word.
std::string one_of(const std::string& value, const std::string& option, const char* first, const char* second) {
  if (value != first && value != second) {
    throw std::invalid_argument(option + " takes " + first + " or " + second);
  }
  return value;
}

std::string class_name(const std::string& value, const std::string& option) {
  if (!is_valid_name(value)) throw std::invalid_argument(option + ": \"" + value + "\" is not a class name");
  return value;
}

// An option that takes one value; given again, its last value counts.
struct ValueOption {
  // The name does three jobs: it registers the option with CLI11, is its key in Given::values and
  // goes into the error messages.
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture; they reach what they set
  // through c. They report a bad value by throwing std::invalid_argument.
  void (*apply)(CliCommand& c, const std::string& value, const std::string& option);
};

// One row is enough for split to accept an option and for parse_command_line to apply it; its line
// in usage_text is written separately. Rows are applied in the order of the table, not of the
// command line, so with several bad values the table decides which is reported.
const ValueOption kValueOptions[] = {
    {"--listen", [](CliCommand& c, const std::string& v, const std::string& o) {
       parse_listen(v, o, c.options.listen_host, c.options.port);
     }},
    {"--metrics-listen", [](CliCommand& c, const std::string& v, const std::string& o) {
       if (v == "off") {
         // The default address is filled in before the options are applied, so "off" has to empty
         // it again.
         c.options.metrics_host.clear();
       } else {
         parse_listen(v, o, c.options.metrics_host, c.options.metrics_port);
       }
     }},
    {"--admin-listen", [](CliCommand& c, const std::string& v, const std::string& o) {
       parse_listen(v, o, c.options.admin_host, c.options.admin_port);
     }},
    {"--play", [](CliCommand& c, const std::string& v, const std::string&) { c.options.play_dir = v; }},
    {"--data-dir", [](CliCommand& c, const std::string& v, const std::string&) { c.options.data_dir = v; }},
    {"--app-key", [](CliCommand& c, const std::string& v, const std::string&) { c.options.app_key = v; }},
    {"--client-key-file", [](CliCommand& c, const std::string& v, const std::string&) { c.options.client_key_file = v; }},
    {"--cert", [](CliCommand& c, const std::string& v, const std::string&) { c.options.cert_file = v; }},
    {"--key", [](CliCommand& c, const std::string& v, const std::string&) { c.options.key_file = v; }},
    {"--timestamp-window", [](CliCommand& c, const std::string& v, const std::string& o) {
       // Up to a week: 7 * 24 * 3600 = 604800 seconds.
       c.options.timestamp_window = std::chrono::seconds(parse_int(v, o, 1, 7 * 24 * 3600));
     }},
    {"--max-body", [](CliCommand& c, const std::string& v, const std::string& o) {
       c.options.limits.body_bytes = parse_size(v, o, 1024, 1 << 30);
     }},
    {"--max-header", [](CliCommand& c, const std::string& v, const std::string& o) {
       c.options.limits.header_bytes = parse_size(v, o, 1024, 1 << 20);
     }},
    {"--header-timeout", [](CliCommand& c, const std::string& v, const std::string& o) {
       c.options.limits.header_timeout = parse_seconds(v, o);
     }},
    {"--body-timeout", [](CliCommand& c, const std::string& v, const std::string& o) {
       c.options.limits.body_timeout = parse_seconds(v, o);
     }},
    {"--keep-alive", [](CliCommand& c, const std::string& v, const std::string& o) {
       c.options.limits.idle_timeout = parse_seconds(v, o);
     }},
    {"--max-connections", [](CliCommand& c, const std::string& v, const std::string& o) {
       c.options.limits.max_connections = parse_size(v, o, 1, 1000000);
     }},
    {"--max-connections-per-address", [](CliCommand& c, const std::string& v, const std::string& o) {
       c.options.limits.max_connections_per_address = parse_size(v, o, 1, 1000000);
     }},
    {"--class", [](CliCommand& c, const std::string& v, const std::string& o) { c.import_class = class_name(v, o); }},
    {"--journal", [](CliCommand& c, const std::string& v, const std::string& o) {
       c.options.storage.wal = one_of(v, o, "wal", "delete") == "wal";
     }},
    {"--storage", [](CliCommand& c, const std::string& v, const std::string&) {
       if (v == "sqlite") {
         c.options.postgresql.clear();
       } else {
         check_conninfo(v);
         c.options.postgresql = v;
       }
     }},
    {"--rate-limit", [](CliCommand& c, const std::string& v, const std::string& o) {
       c.options.rate_limits.enabled = one_of(v, o, "on", "off") == "on";
     }},
    {"--rate-limit-address", [](CliCommand& c, const std::string& v, const std::string& o) {
       c.options.rate_limits.per_address = parse_rate(v, o);
     }},
    {"--rate-limit-session", [](CliCommand& c, const std::string& v, const std::string& o) {
       c.options.rate_limits.per_session = parse_rate(v, o);
     }},
    {"--schema", [](CliCommand& c, const std::string& v, const std::string&) {
       // "none" gives an empty schema and reads no file, so a file of that name needs a path such
       // as ./none.
       c.options.schema = v == "none" ? RecordSchema() : read_schema(v);
     }},
    {"--max-object-bytes", [](CliCommand& c, const std::string& v, const std::string& o) {
       c.options.writes.object_bytes = parse_size(v, o, 256, 1 << 24);
     }},
    {"--open-object-bytes", [](CliCommand& c, const std::string& v, const std::string& o) {
       c.options.writes.open_object_bytes = parse_size(v, o, 256, 1 << 24);
     }},
    {"--create-quota", [](CliCommand& c, const std::string& v, const std::string& o) {
       c.options.writes.creates_per_hour = static_cast<double>(parse_int(v, o, 0, 100000000));
     }},
    {"--sign-up-quota", [](CliCommand& c, const std::string& v, const std::string& o) {
       c.options.writes.sign_ups_per_hour = static_cast<double>(parse_int(v, o, 0, 100000000));
     }},
    {"--sessions-per-user", [](CliCommand& c, const std::string& v, const std::string& o) {
       c.options.sessions.per_user = parse_size(v, o, 1, 1000);
     }},
    {"--session-idle-days", [](CliCommand& c, const std::string& v, const std::string& o) {
       // The largest value gives 24 * 100000 = 2400000 hours, well within an int.
       c.options.sessions.idle = std::chrono::hours(24 * parse_int(v, o, 0, 100000));
     }},
    {"--disk-reserve", [](CliCommand& c, const std::string& v, const std::string& o) {
       // Megabytes to bytes: 256 << 20 is 268435456. The cast comes before the shift because the
       // largest value, 1 << 20, becomes 2^40, which a 32-bit int cannot hold.
       c.options.writes.disk_reserve_bytes = static_cast<std::uint64_t>(parse_int(v, o, 0, 1 << 20)) << 20;
     }},
    {"--db-writers", [](CliCommand& c, const std::string& v, const std::string& o) {
       c.options.postgresql_writers = parse_size(v, o, 1, 64);
     }},
    {"--io-threads", [](CliCommand& c, const std::string& v, const std::string& o) {
       c.options.io_threads = parse_size(v, o, 1, 256);
     }},
    {"--storage-threads", [](CliCommand& c, const std::string& v, const std::string& o) {
       c.options.storage_pool.threads = parse_size(v, o, 1, 1024);
     }},
    {"--storage-queue", [](CliCommand& c, const std::string& v, const std::string& o) {
       c.options.storage_pool.queue = parse_size(v, o, 0, 1 << 20);
     }},
    {"--storage-per-address", [](CliCommand& c, const std::string& v, const std::string& o) {
       c.options.storage_pool.per_address = parse_size(v, o, 0, 1 << 20);
     }},
    {"--db-statement-timeout", [](CliCommand& c, const std::string& v, const std::string& o) {
       c.options.postgresql_statement_timeout = std::chrono::milliseconds(parse_int(v, o, 0, 3'600'000));
     }},
    {"--log-level", [](CliCommand& c, const std::string& v, const std::string&) {
       // from_str answers "off" for names it does not know, so a real "off" has to be told apart
       // by its text.
       if (spdlog::level::from_str(v) == spdlog::level::off && v != "off") {
         throw std::invalid_argument("unknown log level " + v);
       }
       c.log_level = v;
     }},
};

// An option that may be given again, each value adding to a list; given at all, its values
// replace the list's defaults.
struct ListOption {
  const char* name;
  // Gets the values of all occurrences at once, in the order given, so apply runs once per option
  // and can clear the defaults first.
  void (*apply)(CliCommand& c, const std::vector<std::string>& values, const std::string& option);
};

const ListOption kListOptions[] = {
    {"--index", [](CliCommand& c, const std::vector<std::string>& values, const std::string& o) {
       c.options.storage.indexes.clear();
       // Each occurrence makes one index: "--index a,b --index c" gives one over a and b and one
       // over c.
       for (const auto& v : values) c.options.storage.indexes.push_back(split_names(v, ',', o));
     }},
    {"--rank-pair", [](CliCommand& c, const std::vector<std::string>& values, const std::string& o) {
       c.options.rank_pairs.clear();
       for (const auto& v : values) {
         const auto parts = split_names(v, ':', o);
         // "bongaro_user:day1:score1" counts objects of bongaro_user by equality on day1 and
         // ranges on score1. Two or four parts are refused.
         if (parts.size() != 3) throw std::invalid_argument(o + " needs CLASS:EQUALITY_MEMBER:ORDERED_MEMBER");
         c.options.rank_pairs.push_back(RankPair{parts[0], parts[1], parts[2]});
       }
     }},
    {"--open-class", [](CliCommand& c, const std::vector<std::string>& values, const std::string& o) {
       for (const auto& v : values) c.options.writes.open_classes.push_back(class_name(v, o));
     }},
};

// The command line as CLI11 splits it, before any value is checked.
struct Given {
  bool help = false;
  bool version = false;
  bool plain_http = false;
  // Set when --client-key was seen, with or without a value; the value itself is not copied into
  // Given.
  bool client_key = false;
  // An option that was not given has no entry, and its default stays untouched.
  std::map<std::string, std::string> values;                // option: its last value
  std::map<std::string, std::vector<std::string>> lists;    // option: every value
  std::vector<std::string> words;                           // the command and its arguments
  // What CLI11 could not place, and the words that begin with a dash.
  std::vector<std::string> unknown;
};

// CLI11's own words for a line it cannot split, said as the rest of the messages are.
[[noreturn]] void refuse(const CLI::ParseError& e, const CLI::App& app, const std::vector<std::string>& args) {
  // CLI11 reports both a missing value and a value too many as an ArgumentMismatch. The code below
  // looks through the arguments to tell which it was.
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
    // An option that needs a value can only lack one at the end of the line.
    const std::string last = args.empty() ? std::string() : args.back().substr(0, args.back().find('='));
    // For a line ending in "--data-dir" this finds the option, and its minimum of one value shows
    // that one is missing. A name CLI11 does not know gives null.
    const auto* option = last.starts_with("--") ? app.get_option_no_throw(last) : nullptr;
    if (option != nullptr && option->get_expected_min() > 0) {
      throw std::invalid_argument(last + " needs a value");
    }
    for (const auto& arg : args) {
      // The other case is a flag with a value: "--plain-http=yes" ends in "--plain-http takes no
      // value". A flag is known by its maximum of zero values.
      const auto equals = arg.find('=');
      const auto* flag = app.get_option_no_throw(arg.substr(0, equals));
      if (equals != std::string::npos && arg.starts_with("--") && flag != nullptr && flag->get_expected_max() == 0) {
        throw std::invalid_argument(arg.substr(0, equals) + " takes no value");
      }
    }
  }
  throw std::invalid_argument(e.what());
}

// Sorts the arguments into a Given without judging their values. Errors of form are thrown here;
// unknown options and --client-key are only noted, so that the caller decides in which order to
// refuse them.
Given split(const std::vector<std::string>& args) {
  CLI::App app;
  // Removes CLI11's own help option, which would make parse throw when used. It also frees the
  // names -h and --help for the plain flag below.
  app.set_help_flag();
  // Unknown options are refused below, in our words.
  app.allow_extras();
  // Applies to the options added after this line, so it has to stay above them. Without the flag
  // override, "--version=false" is an error instead of switching the flag off.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)->disable_flag_override();
  Given given;
  app.add_flag("-h,--help", given.help);
  app.add_flag("--version", given.version);
  app.add_flag("--plain-http", given.plain_http);
  // Only to refuse it, with or without a value.
  auto* client_key = app.add_option("--client-key")->expected(0, 1);
  for (const auto& option : kValueOptions) app.add_option(option.name);
  for (const auto& option : kListOptions) {
    // Without extra arguments each occurrence takes exactly one value. In "--index name stats" the
    // word stats is then left over as the command instead of becoming a second index.
    app.add_option(option.name)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)->allow_extra_args(false);
  }
  app.add_option("words", given.words)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  // CLI11 reads "--data-dir= stats" as "--data-dir stats"; an empty value after "=" is none.
  for (const auto& arg : args) {
    // "--data-dir=" is refused here. "--client-key=" passes, because its minimum is zero, and is
    // refused later with its own message.
    const bool empty_value = arg.starts_with("--") && arg.ends_with('=');
    const auto* option = empty_value ? app.get_option_no_throw(arg.substr(0, arg.size() - 1)) : nullptr;
    if (option != nullptr && option->get_expected_min() > 0) {
      throw std::invalid_argument(arg.substr(0, arg.size() - 1) + " needs a value");
    }
  }
  // CLI11's parse of a vector takes the arguments from the back, so they are handed over last to
  // first.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    refuse(e, app, args);
  }
  for (const auto& option : kValueOptions) {
    // count tells an option that was given from one that was not. With the TakeLast policy as()
    // yields the last value: "--listen a:1 --listen b:2" keeps "b:2".
    if (const auto* o = app.get_option(option.name); o->count() > 0) given.values[option.name] = o->as<std::string>();
  }
  for (const auto& option : kListOptions) {
    if (const auto* o = app.get_option(option.name); o->count() > 0) {
      given.lists[option.name] = o->as<std::vector<std::string>>();
    }
  }
  given.client_key = client_key->count() > 0;
  // Left over because of allow_extras; without that, CLI11 would throw for an unknown option in
  // its own words.
  given.unknown = app.remaining();
  // A word that looks like an option is an unknown one.
  std::copy_if(given.words.begin(), given.words.end(), std::back_inserter(given.unknown),
               [](const std::string& word) { return word.starts_with('-'); });
  return given;
}

// The command named by the first word, and its arguments.
void read_command(CliCommand& c, const std::vector<std::string>& words) {
  // No word means no command, and kind stays at serve.
  if (words.empty()) return;
  const std::string& name = words[0];
  // The count includes the command itself, so "mask NAME on" is three words.
  const std::size_t n = words.size();
  if (name == "mask") {
    if (n != 3 || (words[2] != "on" && words[2] != "off")) {
      throw std::invalid_argument("usage: bongaro-server mask NAME on|off");
    }
    c.kind = CliCommand::Kind::mask;
    c.mask_name = words[1];
    c.mask_on = words[2] == "on";
  } else if (name == "import") {
    // import_class comes from --class, so the options have to be applied before this function
    // runs.
    if (n != 2 || c.import_class.empty()) throw std::invalid_argument("usage: bongaro-server import --class NAME FILE");
    c.kind = CliCommand::Kind::import_records;
    c.import_file = words[1];
  } else if (name == "export") {
    if (n > 2 || c.import_class.empty()) throw std::invalid_argument("usage: bongaro-server export --class NAME [FILE]");
    c.kind = CliCommand::Kind::export_records;
    // Without FILE the path stays empty, which run_export takes as standard output.
    if (n == 2) c.import_file = words[1];
  } else if (name == "backup") {
    if (n != 2) throw std::invalid_argument("usage: bongaro-server backup FILE");
    c.kind = CliCommand::Kind::backup;
    c.backup_file = words[1];
  } else if (name == "admin-token") {
    if (n != 1) throw std::invalid_argument("usage: bongaro-server admin-token");
    c.kind = CliCommand::Kind::admin_token;
  } else if (name == "stats") {
    if (n != 1) throw std::invalid_argument("usage: bongaro-server stats");
    c.kind = CliCommand::Kind::stats;
  } else {
    throw std::invalid_argument("unknown command " + name);
  }
}

}  // namespace

// Puts the steps in a fixed order: split, refuse --client-key, set defaults, answer --help and
// --version, refuse unknown options, apply the tables, read the command, and last check what
// belongs together. The later steps rely on the earlier ones.
CliCommand parse_command_line(const std::vector<std::string>& args, const char* client_key_env) {
  const Given given = split(args);
  // Before anything that could repeat the words after it.
  if (given.client_key) {
    throw std::invalid_argument(
        "the client key is never given on the command line, where other users can read it; "
        "use --client-key-file FILE or the environment variable BONGARO_CLIENT_KEY");
  }
  CliCommand c;
  // The defaults go in before the tables are applied, so a given option overwrites them.
  // usage_text repeats them and has to follow a change.
  c.options.data_dir = "bongaro-data";
  c.options.play_dir = BONGARO_PLAY_DIR;
  c.options.metrics_host = "127.0.0.1";
  c.options.metrics_port = 9464;
  // Returns before unknown options and values are checked, so "--help --nonsense" still shows the
  // help. With both flags given, help wins.
  if (given.help || given.version) {
    c.kind = given.help ? CliCommand::Kind::help : CliCommand::Kind::version;
    return c;
  }
  if (!given.unknown.empty()) throw std::invalid_argument("unknown option " + given.unknown.front());
  c.options.plain_http = given.plain_http;
  for (const auto& option : kValueOptions) {
    if (const auto value = given.values.find(option.name); value != given.values.end()) {
      option.apply(c, value->second, option.name);
    }
  }
  for (const auto& option : kListOptions) {
    if (const auto values = given.lists.find(option.name); values != given.lists.end()) {
      option.apply(c, values->second, option.name);
    }
  }
  read_command(c, given.words);

  // The option table accepts --class with any command, so it is refused here, once the command is
  // known: "stats --class x" fails instead of ignoring the class.
  if (!c.import_class.empty() && c.kind != CliCommand::Kind::import_records &&
      c.kind != CliCommand::Kind::export_records) {
    throw std::invalid_argument("--class belongs to the import and export commands");
  }
  // The two tests differ exactly when one file is given without the other. Both or neither is
  // fine.
  if (c.options.cert_file.empty() != c.options.key_file.empty()) {
    throw std::invalid_argument("--cert and --key go together");
  }
  // A key file wins over the environment, and a variable set to nothing counts as unset. With
  // neither, client_key stays as it was and the data folder's key is used.
  if (c.options.client_key_file.empty() && client_key_env != nullptr && *client_key_env != '\0') {
    c.options.client_key = std::string(client_key_env);
  }
  return c;
}

}  // namespace server
