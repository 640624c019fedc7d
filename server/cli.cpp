#include "server/cli.h"

#include "server/console/admin_token.h"
#include "server/data_store.h"
#include "server/json_input.h"
#include "server/server.h"

#include <spdlog/spdlog.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

namespace server {

namespace {

int parse_int(const std::string& text, const std::string& option, long min, long max) {
  std::size_t used = 0;
  long value = 0;
  try {
    value = std::stol(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != text.size() || text.empty() || value < min || value > max) {
    throw std::invalid_argument(option + " needs a whole number from " + std::to_string(min) + " to " +
                                std::to_string(max));
  }
  return static_cast<int>(value);
}

void parse_listen(const std::string& text, ServerOptions& options) {
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) throw std::invalid_argument("--listen needs ADDR:PORT");
  std::string host = text.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  options.listen_host = host;
  options.port = parse_int(text.substr(colon + 1), "--listen port", 0, 65535);
}

std::vector<std::string> split_names(const std::string& text, char separator, const std::string& option) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (true) {
    const auto end = text.find(separator, start);
    names.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (!is_valid_name(names.back()) || is_builtin_member(names.back())) {
      throw std::invalid_argument(option + ": \"" + names.back() + "\" is not a member name");
    }
    if (end == std::string::npos) return names;
    start = end + 1;
  }
}

std::filesystem::path require_database(const CliCommand& command) {
  const auto file = database_file(command.options.data_dir);
  if (!std::filesystem::exists(file)) {
    throw std::runtime_error("no database in " + command.options.data_dir.string() + " (give --data-dir)");
  }
  return file;
}

}  // namespace

std::string usage_text() {
  return R"(Usage:
  bongaro-server [OPTIONS]                    serve the backend
  bongaro-server mask NAME on|off [OPTIONS]   set "mask" to 1 or 0 on every bongaro_user record named NAME
  bongaro-server stats [OPTIONS]              print the number of records of every class
  bongaro-server admin-token [OPTIONS]        make a new sign-in token for the web console and print it
                                              (only its hash is kept; the previous token stops working)

Options:
  --help                   show this text
  --listen ADDR:PORT       address to serve on (default 127.0.0.1:8443; [::]:443 for every IPv6 address)
  --data-dir DIR           data folder: database, keys, certificate, bongaro/version_and.txt
                           (default ./bongaro-data)
  --app-key KEY            application key (default: DIR/app_key, created on first start)
  --client-key-file FILE   file holding the client key; otherwise $BONGARO_CLIENT_KEY, otherwise
                           DIR/client_key (created on first start, mode 0600). The client key is never
                           given on the command line.
  --cert FILE --key FILE   PEM certificate chain and private key (default: DIR/tls/cert.pem and key.pem,
                           a self-signed P-256 certificate for localhost and 127.0.0.1 created on first start)
  --plain-http             serve plain HTTP instead of HTTPS
  --timestamp-window SEC   accepted clock difference of X-NCMB-Timestamp (default 900)
  --max-body BYTES         largest request body (default 1048576)
  --threads N              worker threads; each kept-alive connection holds one (default 64)
  --keep-alive SEC         how long an idle connection is kept open (default 10)
  --index M1[,M2...]       an index over these members' values, for every class (repeatable; replaces
                           the default list day1,score1 ... day7,score7 and name)
  --rank-pair CLASS:E:O    count in memory the objects of CLASS by equality on E and ranges on O
                           (repeatable; replaces the default bongaro_user:dayK:scoreK for K = 1..7)
  --journal wal|delete     SQLite journal (default wal)
  --log-level LEVEL        trace, debug, info, warn or error (default info)
)";
}

CliCommand parse_command_line(const std::vector<std::string>& args, const char* client_key_env) {
  CliCommand c;
  c.options.data_dir = "bongaro-data";
  bool custom_indexes = false;
  bool custom_pairs = false;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
      return args[++i];
    };
    if (a == "--help" || a == "-h") {
      c.kind = CliCommand::Kind::help;
      return c;
    } else if (a == "--listen") {
      parse_listen(value(), c.options);
    } else if (a == "--data-dir") {
      c.options.data_dir = value();
    } else if (a == "--app-key") {
      c.options.app_key = value();
    } else if (a == "--client-key-file") {
      c.options.client_key_file = value();
    } else if (a == "--client-key" || a.rfind("--client-key=", 0) == 0) {
      throw std::invalid_argument(
          "the client key is never given on the command line, where other users can read it; "
          "use --client-key-file FILE or the environment variable BONGARO_CLIENT_KEY");
    } else if (a == "--cert") {
      c.options.cert_file = value();
    } else if (a == "--key") {
      c.options.key_file = value();
    } else if (a == "--plain-http") {
      c.options.plain_http = true;
    } else if (a == "--timestamp-window") {
      c.options.timestamp_window = std::chrono::seconds(parse_int(value(), a, 1, 7 * 24 * 3600));
    } else if (a == "--max-body") {
      c.options.max_body_bytes = static_cast<std::size_t>(parse_int(value(), a, 1024, 1 << 30));
    } else if (a == "--index") {
      if (!custom_indexes) c.options.storage.indexes.clear();
      custom_indexes = true;
      c.options.storage.indexes.push_back(split_names(value(), ',', a));
    } else if (a == "--rank-pair") {
      if (!custom_pairs) c.options.rank_pairs.clear();
      custom_pairs = true;
      const auto parts = split_names(value(), ':', a);
      if (parts.size() != 3) throw std::invalid_argument("--rank-pair needs CLASS:EQUALITY_MEMBER:ORDERED_MEMBER");
      c.options.rank_pairs.push_back(RankPair{parts[0], parts[1], parts[2]});
    } else if (a == "--journal") {
      const std::string mode = value();
      if (mode != "wal" && mode != "delete") throw std::invalid_argument("--journal takes wal or delete");
      c.options.storage.wal = mode == "wal";
    } else if (a == "--keep-alive") {
      c.options.keep_alive_timeout = std::chrono::seconds(parse_int(value(), a, 1, 3600));
    } else if (a == "--threads") {
      c.options.threads = static_cast<std::size_t>(parse_int(value(), a, 2, 4096));
    } else if (a == "--log-level") {
      c.log_level = value();
      if (spdlog::level::from_str(c.log_level) == spdlog::level::off && c.log_level != "off") {
        throw std::invalid_argument("unknown log level " + c.log_level);
      }
    } else if (!a.empty() && a[0] == '-') {
      throw std::invalid_argument("unknown option " + a);
    } else {
      positional.push_back(a);
    }
  }

  if (!positional.empty()) {
    if (positional[0] == "mask") {
      if (positional.size() != 3 || (positional[2] != "on" && positional[2] != "off")) {
        throw std::invalid_argument("usage: bongaro-server mask NAME on|off");
      }
      c.kind = CliCommand::Kind::mask;
      c.mask_name = positional[1];
      c.mask_on = positional[2] == "on";
    } else if (positional[0] == "admin-token") {
      if (positional.size() != 1) throw std::invalid_argument("usage: bongaro-server admin-token");
      c.kind = CliCommand::Kind::admin_token;
    } else if (positional[0] == "stats") {
      if (positional.size() != 1) throw std::invalid_argument("usage: bongaro-server stats");
      c.kind = CliCommand::Kind::stats;
    } else {
      throw std::invalid_argument("unknown command " + positional[0]);
    }
  }
  if (c.options.cert_file.empty() != c.options.key_file.empty()) {
    throw std::invalid_argument("--cert and --key go together");
  }
  if (c.options.client_key_file.empty() && client_key_env != nullptr && *client_key_env != '\0') {
    c.options.client_key = std::string(client_key_env);
  }
  return c;
}

int run_mask(const CliCommand& command, std::ostream& out) {
  auto storage = std::make_shared<SqliteStorage>(require_database(command), command.options.storage);
  DataStore store(storage, DataStoreOptions{{}, 1, {}});
  const auto n = store.set_member_where("bongaro_user", "name", command.mask_name, "mask", command.mask_on ? 1 : 0);
  out << "mask " << (command.mask_on ? "on" : "off") << ": " << n << " record" << (n == 1 ? "" : "s") << " named \""
      << command.mask_name << "\"\n";
  return 0;
}

int run_stats(const CliCommand& command, std::ostream& out) {
  SqliteStorage storage(require_database(command), command.options.storage);
  std::int64_t total = 0;
  for (const auto& [name, n] : storage.class_counts()) {
    out << name << "\t" << n << "\n";
    total += n;
  }
  out << "total\t" << total << "\n";
  return 0;
}

int run_admin_token(const CliCommand& command, std::ostream& out) {
  out << console::create_admin_token(command.options.data_dir) << "\n";
  return 0;
}

int run_cli(int argc, char** argv) {
  CliCommand command;
  try {
    command = parse_command_line(std::vector<std::string>(argv + 1, argv + argc), std::getenv("BONGARO_CLIENT_KEY"));
  } catch (const std::exception& e) {
    std::cerr << "bongaro-server: " << e.what() << "\n\n" << usage_text();
    return 2;
  }
  spdlog::set_level(spdlog::level::from_str(command.log_level));
  try {
    switch (command.kind) {
      case CliCommand::Kind::help: std::cout << usage_text(); return 0;
      case CliCommand::Kind::mask: return run_mask(command, std::cout);
      case CliCommand::Kind::stats: return run_stats(command, std::cout);
      case CliCommand::Kind::admin_token: return run_admin_token(command, std::cout);
      case CliCommand::Kind::serve: break;
    }
    // Every thread started from here on inherits the blocked signals; this one waits for them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    Server server(command.options);
    server.start();
    int received = 0;
    sigwait(&signals, &received);
    spdlog::info("stopping on signal {}", received);
    server.stop();
    return 0;
  } catch (const std::exception& e) {
    spdlog::error("{}", e.what());
    return 1;
  }
}

}  // namespace server
