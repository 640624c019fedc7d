/*
 * Runs the program from its arguments to its exit status: a parsed command goes to one function,
 * or the process serves until a signal ends it. mask, stats, export and backup look for whoever
 * holds the data folder: a running server gets the request over its control socket, otherwise the
 * folder's lock is taken and the files are used directly. Import takes the lock itself; import and
 * export on PostgreSQL need none. Errors travel as exceptions to the entry point, which turns them
 * into a message and a status. Serving depends on its order: signals, limits, certificate, then
 * the server.
 */
#include "server/cli.h"

#include "server/api/ads_api.h"
#include "server/console/admin_token.h"
#include "server/ops/control_commands.h"
#include "server/ops/control_socket.h"
#include "server/data/data_store.h"
#include "server/base/data_folder.h"
#include "server/base/json_input.h"
#include "server/store/record_export.h"
#include "server/store/record_import.h"
#include "server/store/store_backup.h"
#include "server/store/postgres_bulk_load.h"
#include "server/store/postgres_storage.h"
#include "server/server.h"
#include "server/service_credentials.h"

#include <spdlog/spdlog.h>

#include <csignal>
#include <cstdlib>
#include <thread>
#include <fstream>
#include <iostream>
#include <sys/resource.h>
#include <stdexcept>

namespace server {

namespace {

constexpr const char* kServerVersion = BONGARO_SERVER_VERSION;

// The storage of mask and stats: PostgreSQL when given, else the data folder's existing file.
std::shared_ptr<Storage> require_storage(const CliCommand& command) {
  // A missing file is an error here rather than something to open, so a mistyped --data-dir ends
  // with a message that names the folder.
  if (command.options.postgresql.empty() && !std::filesystem::exists(database_file(command.options.data_dir))) {
    throw std::runtime_error("no database in " + command.options.data_dir.string() + " (give --data-dir)");
  }
  return open_storage(command.options);
}

}  // namespace

// The raw string is in two halves with the BONGARO_PLAY_DIR literal between them, joined at
// compile time. Defaults are written out by hand here, so a default changed in parse_command_line
// or in the options has to be changed in this text too.
std::string usage_text() {
  return R"(Usage:
  bongaro-server [OPTIONS]                    serve the backend
  bongaro-server mask NAME on|off [OPTIONS]   set "mask" to 1 or 0 on every bongaro_user record named NAME
  bongaro-server stats [OPTIONS]              print the number of records of every class and the
                                              house ads' impressions, clicks and rewards per day
  bongaro-server import --class NAME FILE [OPTIONS]
                                              add the JSON objects of FILE, one a line, to class NAME
                                              in one transaction (the server must not be running), each
                                              checked against the class's schema as a create is; with
                                              --storage postgresql://... into PostgreSQL (COPY). A line of
                                              export keeps its objectId, createDate and updateDate
  bongaro-server export --class NAME [FILE] [OPTIONS]
                                              write every object of class NAME to FILE (default: standard
                                              output), one JSON object a line, from one consistent snapshot;
                                              import reads it back with the same ids, dates and acl
  bongaro-server backup FILE [OPTIONS]        write a consistent copy of the SQLite database to FILE, while
                                              the server runs too. To restore: stop the server, remove
                                              DIR/bongaro.sqlite3-wal and -shm, copy FILE to
                                              DIR/bongaro.sqlite3 (owner-only, the server's user), start it
  bongaro-server --version                    print the version
  bongaro-server admin-token [OPTIONS]        make a new sign-in token for the web console and print it
                                              (only its hash is kept; the previous token stops working)
While a server serves from the data folder, mask, stats, export and backup go through it (its control
socket DIR/control.sock), so that it serves what they change at once.

Options:
  --help                   show this text
  --version                print the program's version
  --listen ADDR:PORT       address to serve on (default 127.0.0.1:8443; [::]:443 for every IPv6 address)
  --data-dir DIR           data folder: database, keys, certificate, bongaro/version_and.txt,
                           ads/ (the house ads: manifest.json, their pictures, stats.sqlite3)
                           (default ./bongaro-data)
  --play DIR               the web game served at /play/ (index.html and what it loads), with env.js
                           holding this server's keys unless DIR has one (default )" BONGARO_PLAY_DIR R"();
                           no such folder: /play/ answers 404
  --app-key KEY            application key (default: DIR/app_key, created on first start)
  --client-key-file FILE   file holding the client key; otherwise $BONGARO_CLIENT_KEY, otherwise
                           DIR/client_key (created on first start, mode 0600). The client key is never
                           given on the command line.
  --cert FILE --key FILE   PEM certificate chain and private key (default: cert.pem and key.pem of
                           $CREDENTIALS_DIRECTORY when systemd hands both over, else DIR/tls/cert.pem and
                           key.pem, a self-signed P-256 certificate for localhost and 127.0.0.1 created on
                           first start); SIGHUP loads them again
  --plain-http             serve plain HTTP instead of HTTPS
  --timestamp-window SEC   accepted clock difference of X-NCMB-Timestamp (default 900)
  --max-body BYTES         largest request body, refused with 413 from its Content-Length (default 1048576)
  --max-header BYTES       largest request line and headers, refused with 431 (default 16384)
  --header-timeout SEC     time for a request's headers from their first byte (default 10); the TLS
                           handshake gets 5 s, or this when shorter
  --body-timeout SEC       time for a request's body (default 20)
  --keep-alive SEC         how long an idle connection is kept open (default 5)
  --max-connections N      open connections at most (default 10000)
  --max-connections-per-address N
                           open connections from one address at most (default 256)
  --io-threads N           threads serving every connection and what memory answers (default 8)
  --storage-threads N      threads for the requests that reach the database (default 8)
  --storage-queue N        such requests waiting for one of them at most; more are answered 503 (default 512)
  --storage-per-address N  such requests of one address, waiting or running, at most; more are
                           answered 429; 0: no limit (default 4)
  --db-statement-timeout MS
                           what one PostgreSQL statement of a request may take; 0: no limit (default 5000)
  --metrics-listen ADDR:PORT|off
                           Prometheus metrics at http://ADDR:PORT/metrics (default 127.0.0.1:9464)
  --admin-listen ADDR:PORT the operator's web console at https://ADDR:PORT/ (none unless given; keep it
                           on loopback, for example 127.0.0.1:8444, and reach it through a tunnel)
  --index M1[,M2...]       an index over these members' values, for every class (repeatable; replaces
                           the default list day1,score1 ... day7,score7 and name)
  --rank-pair CLASS:E:O    count in memory the objects of CLASS by equality on E and ranges on O
                           (repeatable; replaces the default bongaro_user:dayK:scoreK for K = 1..7)
  --journal wal|delete     SQLite journal (default wal)
  --storage WHERE          sqlite (default: DIR/bongaro.sqlite3) or a PostgreSQL connection string
                           (postgresql://USER@HOST:PORT/DB or "host=... dbname=..."), the database that
                           several server processes share. Its password is never given here: libpq reads
                           it from $PGPASSWORD or a password file ($PGPASSFILE, ~/.pgpass).
  --db-writers N           PostgreSQL: write transactions side by side, each on a connection of its own
                           (default 2)
  --rate-limit on|off      per-address and per-session request limits (default on)
  --rate-limit-address R:B requests a second and burst of one source address (default 50:500)
  --rate-limit-session R:B requests a second and burst of one session (default 5:100)
  --schema FILE|none       the members each class may hold, as JSON (default: the game's bongaro_user);
                           writes to classes it does not list are refused, "none" opens every class
  --open-class NAME        also take writes to this class, without a schema (repeatable)
  --max-object-bytes N     the largest object of a class of the schema (default 4096)
  --open-object-bytes N    the largest object of an open class (default 65536)
  --create-quota N         objects one source address may create an hour (default 500, 0: no quota)
  --sign-up-quota N        sign-ups and sign-ins of one source address an hour (default 500, 0: no quota)
  --sessions-per-user N    sessions a user keeps; each sign-in adds one, the oldest go (default 5)
  --session-idle-days N    sessions unused this long expire and are deleted (default 365, 0: never)
  --disk-reserve MB        refuse writes (503) once the data folder's disk has less free room (default 256)
  --log-level LEVEL        trace, debug, info, warn or error (default info)
)";
}

namespace {

// The way to the data folder: the server that holds it, or else the folder's lock, which keeps
// a server from starting while a command works on the files.
struct FolderAccess {
  // At most one of the two is set. Both are empty when the folder has neither a database nor a
  // lock file, and for an export from PostgreSQL, which leaves the folder alone.
  std::unique_ptr<ControlClient> server;
  std::unique_ptr<DataFolderLock> lock;
};

// Tries the server, then the lock, and starts over until one of them works or five seconds have
// passed. The callers keep the result in a local variable for as long as they work, since
// destroying it destroys the lock object too.
FolderAccess reach_folder(const std::filesystem::path& dir) {
  // The deadline is looked at after a failed lock, so there is at least one full attempt. The
  // steady clock keeps a change of the system time from stretching or cutting the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    // Asked again in each round: a server that held the lock but had no socket yet in the last
    // round may answer in this one.
    if (auto client = ControlClient::connect(dir)) return FolderAccess{std::move(client), nullptr};
    // With ec given, exists answers false on an error instead of throwing.
    std::error_code ec;
    // No server ever served from a folder without a database or a lock: nothing to keep off.
    if (!std::filesystem::exists(database_file(dir), ec) && !std::filesystem::exists(dir / "lock", ec)) return {};
    try {
      return FolderAccess{nullptr, std::make_unique<DataFolderLock>(dir)};
    } catch (const std::runtime_error&) {
      // A server starting (its socket comes soon) or another command on the files.
      if (std::chrono::steady_clock::now() > deadline) throw;
      // With 100 ms between attempts, the five seconds allow about 50 of them.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
}

// Runs a request on the running server, its output lines to out.
void through_server(ControlClient& server, const nlohmann::json& request, std::ostream& out,
                    const std::function<void(std::string_view)>& on_data = {}) {
  // Blocks until the server has finished the command. Text lines come through the first callback;
  // raw bytes, which backup asks for, go to on_data.
  const auto result = server.run(request, [&out](std::string_view line) { out << line << '\n'; }, on_data);
  // A stream keeps its failed state, so one check after the last line covers every line written.
  // It comes before the server's status, so an output error is the one reported when both went
  // wrong.
  if (!out) throw std::runtime_error("cannot write the output");
  if (result.status != 0) throw std::runtime_error("the server refused: " + result.error);
}

}  // namespace

// Both ways print their result to out. On the direct way access stays in scope to the end of the
// function, and with it the lock, so no server starts on the files while the records are being
// changed.
int run_mask(const CliCommand& command, std::ostream& out) {
  auto access = reach_folder(command.options.data_dir);
  if (access.server) {
    through_server(*access.server, {{"command", "mask"}, {"name", command.mask_name}, {"on", command.mask_on}}, out);
    return 0;
  }
  DataStoreOptions options;
  // The rank pairs are counts kept in memory for ranking queries. This store lives for one command
  // that asks none, so it goes without them.
  options.rank_pairs = {};
  options.max_batch = 1;
  DataStore store(require_storage(command), options);
  out << mask_records(store, command.mask_name, command.mask_on) << "\n";
  return 0;
}

int run_stats(const CliCommand& command, std::ostream& out) {
  auto access = reach_folder(command.options.data_dir);
  if (access.server) {
    through_server(*access.server, {{"command", "stats"}}, out);
    return 0;
  }
  // Reached when no server answered. access still holds the lock, if one was taken, while the
  // storage is read.
  auto storage = require_storage(command);
  stats_lines(*storage, command.options.data_dir, [&out](std::string_view line) { out << line << '\n'; });
  return 0;
}

// Three sources feed the same line callback: the running server, PostgreSQL, or the SQLite file
// under the lock. The callback counts the records and sends them on, so the count in the summary
// is right whichever source was used.
int run_export(const CliCommand& command, std::ostream& out, std::ostream& summary) {
  std::unique_ptr<DurableFileWriter> file;
  // Opened before the first record is read, so a target that cannot be written fails early. commit
  // comes after the last record; an export that throws halfway does not reach it.
  if (!command.import_file.empty()) file = std::make_unique<DurableFileWriter>(command.import_file);
  std::string buffer;
  std::int64_t n = 0;
  const auto line = [&](std::string_view text) {
    ++n;
    if (!file) {
      out << text << '\n';
      return;
    }
    buffer.append(text);
    buffer += '\n';
    // Collects about 1 MiB (1 << 20 = 1048576 bytes) before a write, which saves a write per
    // record. What is left below that size is written just before the commit.
    if (buffer.size() >= (1 << 20)) {
      file->write(buffer.data(), buffer.size());
      buffer.clear();
    }
  };
  const auto& postgresql = command.options.postgresql;
  // With PostgreSQL the empty FolderAccess makes the test for a server fail, and the branch after
  // it reads the database.
  auto access = postgresql.empty() ? reach_folder(command.options.data_dir) : FolderAccess{};
  if (access.server) {
    // Calls run itself instead of through_server, because the lines have to pass through the
    // counting callback. The status must be checked here for that reason: a refused export would
    // otherwise pass for a short one.
    const auto result = access.server->run({{"command", "export"}, {"class", command.import_class}}, line);
    if (result.status != 0) throw std::runtime_error("the server refused: " + result.error);
  } else if (!postgresql.empty()) {
    // Shared by every server: read from the database itself, in one snapshot.
    PostgresStorage storage(PostgresOptions{.conninfo = postgresql, .indexes = command.options.storage.indexes});
    export_class(storage, postgresql, command.import_class, line);
  } else {
    // The temporary shared_ptr lives until the end of this full expression, so the storage
    // outlasts the whole export.
    export_class(*require_storage(command), {}, command.import_class, line);
  }
  if (!out) throw std::runtime_error("cannot write the output");
  if (file) {
    // Writes the rest of the buffer, which has to happen before the commit or the last records
    // would be lost.
    file->write(buffer.data(), buffer.size());
    file->commit();
  }
  (file ? out : summary) << "exported " << n << " record" << (n == 1 ? "" : "s") << " of " << command.import_class
                         << (file ? " to " + command.import_file.string() : std::string()) << "\n";
  return 0;
}

int run_backup(const CliCommand& command, std::ostream& out) {
  // Checked before the folder is touched or FILE is opened, so the refusal has no side effects.
  if (!command.options.postgresql.empty()) {
    throw std::runtime_error("backup copies the SQLite database; back up PostgreSQL with pg_dump");
  }
  auto access = reach_folder(command.options.data_dir);
  if (access.server) {
    DurableFileWriter file(command.backup_file);
    std::int64_t bytes = 0;
    // The copy arrives as raw blocks rather than lines and goes straight to the file, so a large
    // database is not gathered in memory here.
    through_server(*access.server, {{"command", "backup"}}, out, [&](std::string_view data) {
      file.write(data.data(), data.size());
      bytes += static_cast<std::int64_t>(data.size());
    });
    // Reached only when through_server returned, and that throws on a refusal or a nonzero status.
    // A copy that broke off is therefore not committed.
    file.commit();
    out << "backed up " << bytes << " bytes to " << command.backup_file.string() << "\n";
    return 0;
  }
  // No server answered, so the file is copied from here, with the lock held if there was one to
  // take.
  const auto db = database_file(command.options.data_dir);
  if (!std::filesystem::exists(db)) {
    throw std::runtime_error("no database in " + command.options.data_dir.string() + " (give --data-dir)");
  }
  const auto bytes = backup_sqlite_store(db, command.backup_file);
  out << "backed up " << bytes << " bytes to " << command.backup_file.string() << "\n";
  return 0;
}

int run_import(const CliCommand& command, std::ostream& out) {
  // Opened before any database work: a misspelt FILE ends the command before a data folder is
  // prepared or a table is made.
  std::ifstream in(command.import_file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + command.import_file.string());
  const auto started = std::chrono::steady_clock::now();
  std::int64_t n = 0;
  if (!command.options.postgresql.empty()) {
    // Makes the tables when they are missing; the servers that follow the database rebuild
    // their counts at the load's commit.
    PostgresStorage storage(PostgresOptions{.conninfo = command.options.postgresql,
                                            .indexes = command.options.storage.indexes});
    n = import_json_lines(begin_postgres_bulk_load(command.options.postgresql), command.import_class, in, Clock::now(),
                          &command.options.schema);
  } else {
    // Import does not go through reach_folder: it neither hands the work to a running server nor
    // waits for one. The constructor of the lock throws when another process holds the folder, and
    // the command ends there.
    const auto& dir = command.options.data_dir;
    // Comes before the lock, because the lock file lies inside this folder.
    prepare_data_folder(dir);
    // The rank index of a running server would not see these records.
    DataFolderLock lock(dir);
    // Runs under the lock and before SqliteStorage opens the file, so what it sets up is in place
    // before the first record is written.
    make_private_database(database_file(dir));
    SqliteStorage storage(database_file(dir), command.options.storage);
    // The lock keeps every server and other import off the file.
    n = import_json_lines(storage.begin_sole_bulk_load(), command.import_class, in, Clock::now(),
                          &command.options.schema);
  }
  // Measured on the steady clock and cut to whole milliseconds when printed: 1.2345 s shows as
  // 1234 ms.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  out << "imported " << n << " record" << (n == 1 ? "" : "s") << " into " << command.import_class << " in "
      << static_cast<long long>(seconds * 1000) << " ms\n";
  return 0;
}

namespace {
// Each connection is a descriptor; the usual soft limit of 1024 would refuse connections
// long before the connection limits do.
void raise_descriptor_limit() {
  rlimit limit{};
  // Raising the soft limit up to the hard one needs no privilege. With 1024 soft and 524288 hard,
  // the process gets 524288. A failure is ignored, and the server then runs with the limit it was
  // given.
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}
}  // namespace

// Works on the data folder directly, without asking for a server or the lock, so it runs the same
// way whether a server is up or not.
int run_admin_token(const CliCommand& command, std::ostream& out) {
  out << console::create_admin_token(command.options.data_dir) << "\n";
  return 0;
}

// Exit status 2 means the command line was refused, 1 that the command or the server failed, and 0
// success. The two try blocks keep these apart: the usage text follows only a bad command line.
int run_cli(int argc, char** argv) {
  CliCommand command;
  try {
    // argv + 1 skips the program name. getenv gives null for an unset variable, which
    // parse_command_line accepts.
    command = parse_command_line(std::vector<std::string>(argv + 1, argv + argc), std::getenv("BONGARO_CLIENT_KEY"));
  } catch (const std::exception& e) {
    std::cerr << "bongaro-server: " << e.what() << "\n\n" << usage_text();
    return 2;
  }
  // The parser has already refused unknown level names; from_str would turn one into "off" and
  // silence the log.
  spdlog::set_level(spdlog::level::from_str(command.log_level));
  try {
    switch (command.kind) {
      case CliCommand::Kind::help: std::cout << usage_text(); return 0;
      case CliCommand::Kind::version: std::cout << "bongaro-server " << kServerVersion << "\n"; return 0;
      case CliCommand::Kind::mask: return run_mask(command, std::cout);
      case CliCommand::Kind::stats: return run_stats(command, std::cout);
      case CliCommand::Kind::import_records: return run_import(command, std::cout);
      // The records may go to standard output, so the summary gets standard error and does not end
      // up among the JSON lines of a pipe.
      case CliCommand::Kind::export_records: return run_export(command, std::cout, std::cerr);
      case CliCommand::Kind::backup: return run_backup(command, std::cout);
      case CliCommand::Kind::admin_token: return run_admin_token(command, std::cout);
      case CliCommand::Kind::serve: break;
    }
    // Every thread started from here on inherits the blocked signals; this one waits for them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    // sigwait needs the signals blocked in all threads. If a thread left SIGTERM open, its default
    // action could end the process without server.stop().
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Writing to a connection the peer has closed then fails with EPIPE instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    // Done before the server exists, so the connections it accepts already fall under the higher
    // limit.
    raise_descriptor_limit();
    // May change command.options, so it has to run before the Server is built from them.
    if (use_credentials(command.options, std::getenv("CREDENTIALS_DIRECTORY"))) {
      spdlog::info("using the certificate and key systemd handed over in {}",
                   command.options.cert_file.parent_path().string());
    }
    Server server(command.options);
    server.start();
    // The loop below goes round for SIGHUP alone. SIGINT and SIGTERM end it, and so does an error
    // of sigwait; in each case the server is then stopped.
    int received = 0;
    // SIGHUP reloads (systemctl reload); a failed reload keeps what was loaded before.
    while (sigwait(&signals, &received) == 0 && received == SIGHUP) {
      // Without this inner try, a broken certificate file at reload would reach the outer catch
      // and end a server that was running well.
      try {
        server.reload();
      } catch (const std::exception& e) {
        spdlog::error("reload failed, serving on with what was loaded before: {}", e.what());
      }
    }
    spdlog::info("stopping on signal {}", received);
    server.stop();
    return 0;
  } catch (const std::exception& e) {
    // Failures of the commands end here as well as those of serving. With --log-level off nothing
    // is written, and status 1 is the only sign.
    spdlog::error("{}", e.what());
    return 1;
  }
}

}  // namespace server
