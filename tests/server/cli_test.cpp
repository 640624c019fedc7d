/*
 * Checks how parse_command_line turns a list of words, plus the client key from the environment as
 * its second argument, into a CliCommand with its kind, options and operands. Refused input must
 * raise std::invalid_argument, with messages that name the option but keep secrets out. The later
 * tests hand such commands to run_mask, run_stats and run_admin_token on a temporary data folder
 * and compare the printed text and what is left on disk. No process is started: everything runs
 * inside the test.
 */
#include "server/cli.h"
#include "server/base/api_error.h"
#include "server/server.h"
#include "tests/server/support.h"

#include "server/console/admin_token.h"

#include <fstream>
#include <sstream>

namespace server {
namespace {

using nlohmann::json;
using testing::TempDir;

// Nearly every value here is chosen to be told apart from its neighbours, so an option stored in
// the wrong field shows up. A new option belongs both in the list and among the checks.
TEST(Cli, ReadsEveryOption) {
  const auto c = parse_command_line({"--listen", "0.0.0.0:443", "--data-dir", "/srv/bongaro", "--app-key", "k",
                                     "--client-key-file", "/etc/bongaro/client_key", "--cert", "c.pem", "--key",
                                     "k.pem", "--plain-http", "--timestamp-window", "60", "--max-body", "2048",
                                     "--io-threads", "16", "--db-writers", "3", "--keep-alive", "30", "--log-level", "warn", "--max-header", "4096",
                                     "--header-timeout", "5", "--body-timeout", "7", "--max-connections", "900",
                                     "--max-connections-per-address", "9", "--metrics-listen", "[::1]:9100", "--storage-threads", "12",
                                     "--storage-queue", "64", "--storage-per-address", "0", "--db-statement-timeout", "1500",
                                     "--play", "/srv/web"},
                                    nullptr);
  EXPECT_EQ(c.kind, CliCommand::Kind::serve);
  EXPECT_EQ(c.options.play_dir, "/srv/web");
  // Without it, the folder the web game's package installs.
  EXPECT_EQ(parse_command_line({}, nullptr).options.play_dir, BONGARO_PLAY_DIR);
  EXPECT_EQ(c.options.listen_host, "0.0.0.0");
  EXPECT_EQ(c.options.port, 443);
  EXPECT_EQ(c.options.data_dir, "/srv/bongaro");
  EXPECT_EQ(c.options.app_key, "k");
  EXPECT_EQ(c.options.client_key_file, "/etc/bongaro/client_key");
  // Parsing keeps the path and leaves the key itself unset, so the two fields are not filled from
  // one option.
  EXPECT_FALSE(c.options.client_key.has_value());
  EXPECT_EQ(c.options.cert_file, "c.pem");
  EXPECT_EQ(c.options.key_file, "k.pem");
  EXPECT_TRUE(c.options.plain_http);
  EXPECT_EQ(c.options.timestamp_window, std::chrono::seconds(60));
  EXPECT_EQ(c.options.limits.body_bytes, 2048u);
  EXPECT_EQ(c.options.io_threads, 16u);
  EXPECT_EQ(c.options.postgresql_writers, 3u);
  EXPECT_EQ(c.options.storage_pool.threads, 12u);
  EXPECT_EQ(c.options.storage_pool.queue, 64u);
  // 0 is a legal value here, whereas --db-writers refuses it.
  EXPECT_EQ(c.options.storage_pool.per_address, 0u);
  // This option counts in milliseconds; the other timeouts in this line count in seconds.
  EXPECT_EQ(c.options.postgresql_statement_timeout, std::chrono::milliseconds(1500));
  EXPECT_EQ(c.options.limits.idle_timeout, std::chrono::seconds(30));
  EXPECT_EQ(c.options.limits.header_bytes, 4096u);
  EXPECT_EQ(c.options.limits.header_timeout, std::chrono::seconds(5));
  EXPECT_EQ(c.options.limits.body_timeout, std::chrono::seconds(7));
  EXPECT_EQ(c.options.limits.max_connections, 900u);
  EXPECT_EQ(c.options.limits.max_connections_per_address, 9u);
  // The brackets only separate an IPv6 address from its port, and are dropped from the stored
  // host.
  EXPECT_EQ(c.options.metrics_host, "::1");
  EXPECT_EQ(c.options.metrics_port, 9100);
  EXPECT_EQ(c.log_level, "warn");

  const auto custom = parse_command_line({"--index", "level,points", "--index", "name", "--rank-pair", "player:level:points",
                                          "--journal", "delete"},
                                         nullptr);
  // Each --index makes one index, and commas part its members in order. The list holds just these
  // two, so naming any index replaces the default set instead of adding to it.
  EXPECT_EQ(custom.options.storage.indexes,
            (std::vector<std::vector<std::string>>{{"level", "points"}, {"name"}}));
  ASSERT_EQ(custom.options.rank_pairs.size(), 1u);
  // "player:level:points" splits into the class, the member compared for equality and the member
  // that gives the order. As with indexes, one pair given leaves none of the seven defaults.
  EXPECT_EQ(custom.options.rank_pairs[0].class_name, "player");
  EXPECT_EQ(custom.options.rank_pairs[0].eq_member, "level");
  EXPECT_EQ(custom.options.rank_pairs[0].ordered_member, "points");
  // "delete" turns the write-ahead log off.
  EXPECT_FALSE(custom.options.storage.wal);
  EXPECT_EQ(parse_command_line({}, nullptr).options.storage.indexes, default_sqlite_indexes());
  EXPECT_EQ(parse_command_line({}, nullptr).options.rank_pairs.size(), 7u);

  // Metrics are served on loopback unless moved or turned off.
  EXPECT_EQ(parse_command_line({}, nullptr).options.metrics_host, "127.0.0.1");
  // An empty host is how "off" is stored.
  EXPECT_TRUE(parse_command_line({"--metrics-listen", "off"}, nullptr).options.metrics_host.empty());

  const auto import = parse_command_line({"import", "--class", "player", "records.jsonl"}, nullptr);
  EXPECT_EQ(import.kind, CliCommand::Kind::import_records);
  EXPECT_EQ(import.import_class, "player");
  EXPECT_EQ(import.import_file, "records.jsonl");
  const auto shared = parse_command_line({"--storage", "postgresql://bongaro@db:5432/bongaro", "--rate-limit-address",
                                          "10:100", "--rate-limit-session", "2:20"},
                                         nullptr);
  EXPECT_EQ(shared.options.postgresql, "postgresql://bongaro@db:5432/bongaro");
  EXPECT_TRUE(shared.options.rate_limits.enabled);
  // "10:100" is the rate, then the burst.
  EXPECT_EQ(shared.options.rate_limits.per_address.rate, 10);
  EXPECT_EQ(shared.options.rate_limits.per_address.burst, 100);
  EXPECT_EQ(shared.options.rate_limits.per_session.burst, 20);
  // Left empty unless --storage is given.
  EXPECT_TRUE(parse_command_line({}, nullptr).options.postgresql.empty());
  EXPECT_FALSE(parse_command_line({"--rate-limit", "off"}, nullptr).options.rate_limits.enabled);
  // A schema that knows the game's class applies by default; "none" takes it away.
  EXPECT_TRUE(parse_command_line({}, nullptr).options.schema.has("bongaro_user"));
  EXPECT_FALSE(parse_command_line({"--schema", "none"}, nullptr).options.schema.has("bongaro_user"));

  const auto v6 = parse_command_line({"--listen", "[::1]:8443"}, nullptr);
  EXPECT_EQ(v6.options.listen_host, "::1");
  EXPECT_EQ(v6.options.port, 8443);
  // Parsing only reports which command was asked for; printing the text is left to the caller.
  EXPECT_EQ(parse_command_line({"--help"}, nullptr).kind, CliCommand::Kind::help);
  EXPECT_NE(usage_text().find("--client-key-file"), std::string::npos);
}

TEST(Cli, ReadsTheWriteAndSessionLimitsAndTheConsole) {
  const auto c = parse_command_line({"--admin-listen", "127.0.0.1:8444", "--open-class", "scores", "--open-class", "notes",
                                     "--max-object-bytes", "512", "--open-object-bytes", "300", "--create-quota", "0",
                                     "--sign-up-quota", "7", "--sessions-per-user", "2", "--session-idle-days", "3",
                                     "--disk-reserve", "10"},
                                    nullptr);
  EXPECT_EQ(c.options.admin_host, "127.0.0.1");
  EXPECT_EQ(c.options.admin_port, 8444);
  // Repeated values are kept in the order given.
  EXPECT_EQ(c.options.writes.open_classes, (std::vector<std::string>{"scores", "notes"}));
  EXPECT_EQ(c.options.writes.object_bytes, 512u);
  EXPECT_EQ(c.options.writes.open_object_bytes, 300u);
  // 0 is accepted for this quota, while --sessions-per-user refuses it.
  EXPECT_EQ(c.options.writes.creates_per_hour, 0);
  EXPECT_EQ(c.options.writes.sign_ups_per_hour, 7);
  EXPECT_EQ(c.options.sessions.per_user, 2u);
  // The option counts days: 3 * 24 = 72 hours.
  EXPECT_EQ(c.options.sessions.idle, std::chrono::hours(72));
  // The option counts MiB: 10 << 20 = 10485760 bytes. The shift is done in 64 bits, so the
  // expected value has the width of a byte count.
  EXPECT_EQ(c.options.writes.disk_reserve_bytes, std::uint64_t{10} << 20);
}

// How the words of a line are split: what a service's extra arguments or a script may rely on.
TEST(Cli, SplitsTheLineAsAnOperatorWrites) {
  // Given again (the unit's options, then the operator's), the last value counts.
  const auto again = parse_command_line({"--listen", "127.0.0.1:8443", "--data-dir", "a", "--listen", "[::]:443"}, nullptr);
  EXPECT_EQ(again.options.listen_host, "::");
  EXPECT_EQ(again.options.port, 443);
  // Repeating one option leaves the others as they were.
  EXPECT_EQ(again.options.data_dir, "a");
  // A repeatable option takes one value each time: the command after it stays the command.
  const auto listed = parse_command_line({"--index", "name", "stats", "--index", "level"}, nullptr);
  // "stats" follows the value of --index, so it must be read as the command and not as a second
  // value; options after the command still count.
  EXPECT_EQ(listed.kind, CliCommand::Kind::stats);
  EXPECT_EQ(listed.options.storage.indexes, (std::vector<std::vector<std::string>>{{"name"}, {"level"}}));
  // A value is taken as it is, even one that starts with a dash, and may follow "=".
  EXPECT_EQ(parse_command_line({"--app-key", "-k"}, nullptr).options.app_key, "-k");
  const auto joined = parse_command_line({"--data-dir=/srv/b", "backup", "f"}, nullptr);
  EXPECT_EQ(joined.options.data_dir, "/srv/b");
  EXPECT_EQ(joined.backup_file, "f");
  // Asking for help gets it, whatever else the line holds.
  EXPECT_EQ(parse_command_line({"--help", "--bogus"}, nullptr).kind, CliCommand::Kind::help);
  EXPECT_EQ(parse_command_line({"-h"}, nullptr).kind, CliCommand::Kind::help);
  EXPECT_EQ(parse_command_line({"--version"}, nullptr).kind, CliCommand::Kind::version);
}

// An empty variable counts as no key at all. When a key file is named it wins even though the
// variable is set, and the key stays unset after parsing.
TEST(Cli, TakesTheClientKeyFromTheEnvironmentUnlessAFileIsGiven) {
  EXPECT_EQ(parse_command_line({}, "from-env").options.client_key, "from-env");
  EXPECT_FALSE(parse_command_line({}, "").options.client_key.has_value());
  EXPECT_FALSE(parse_command_line({"--client-key-file", "f"}, "from-env").options.client_key.has_value());
}

// One refused line per entry, covering values out of range, malformed pairs, missing or surplus
// operands, options that do not fit the command, and unknown words. The messages are checked
// separately below.
TEST(Cli, RefusesBadArguments) {
  const std::vector<std::vector<std::string>> bad = {
      {"--client-key", "secret"}, {"--client-key=secret"}, {"--listen", "8443"},  {"--listen", "host:99999"},
      {"--listen", "host:"},      {"--threads", "8"},   {"--cert", "c.pem"},   {"--data-dir"},
      {"--bogus"},                {"mask", "name"},        {"mask", "n", "maybe"}, {"stats", "extra"},
      {"serve"},                  {"--log-level", "loud"},  {"--index", "a,b'c"},  {"--index", "objectId"},
      {"--rank-pair", "a:b"},     {"--journal", "memory"},  {"--max-header", "10"},  {"--header-timeout", "0"},
      {"--max-connections", "-1"}, {"--metrics-listen", "9464"}, {"import", "f.jsonl"},  {"import", "--class", "c"},
      {"import", "--class", "bad-name", "f"}, {"--class", "c"}, {"--io-threads", "zero"},
      {"--db-writers", "0"},      {"--db-writers", "65"},
      {"--rank-pair", "a:b"},     {"--journal", "memory"},  {"--storage", "host='open"},
      {"--rate-limit", "maybe"},  {"--rate-limit-address", "5"}, {"--rate-limit-session", "0:5"},
      {"--schema", "/no/such/schema.json"},
      {"export"},                 {"export", "f.jsonl"},  {"export", "--class", "c", "a", "b"}, {"backup"},
      {"backup", "a", "b"},       {"stats", "--class", "c"},
      {"--client-key"},           {"--data-dir=", "stats"}, {"--plain-http=yes"}, {"mask", "-x", "on"},
      {"--", "stats"},            {"--open-class", "bad-name"}, {"--sessions-per-user", "0"},
  };
  for (const auto& args : bad) {
    // A failure prints the first word only, and several entries share theirs, so look through all
    // entries that begin with it.
    EXPECT_THROW(parse_command_line(args, nullptr), std::invalid_argument) << args[0];
  }
  // A missing value is named, as is an unknown option.
  const std::vector<std::pair<std::vector<std::string>, std::string>> messages = {
      {{"--data-dir"}, "--data-dir needs a value"},
      {{"--data-dir="}, "--data-dir needs a value"},
      {{"stats", "--index"}, "--index needs a value"},
      {{"--bogus", "stats"}, "unknown option --bogus"},
      {{"--plain-http=yes"}, "--plain-http takes no value"},
  };
  for (const auto& [args, message] : messages) {
    try {
      parse_command_line(args, nullptr);
      // Without this a line that is wrongly accepted would throw nothing and the test would pass.
      ADD_FAILURE() << args[0] << " was taken";
    } catch (const std::invalid_argument& e) {
      // The comparison is exact, so rewording a message means changing it here too.
      EXPECT_EQ(e.what(), message);
    }
  }
  // The message about a command-line key does not repeat the key.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--client-key", "hunter2"}, {"--client-key=hunter2", "--bogus"}, {"--data-dir", "d", "--client-key", "hunter2", "hunter2"}}) {
    try {
      parse_command_line(args, nullptr);
      ADD_FAILURE() << "took a key on the command line";
    } catch (const std::invalid_argument& e) {
      // In the last line the word also stands as a stray operand, so a message about an unexpected
      // command must not echo it either.
      EXPECT_EQ(std::string(e.what()).find("hunter2"), std::string::npos);
    }
  }
  // Nor does a database password, which belongs in PGPASSWORD or a password file.
  for (const char* where : {"postgresql://bongaro:hunter2@db/bongaro", "host=db password=hunter2"}) {
    try {
      parse_command_line({"--storage", where}, nullptr);
      ADD_FAILURE() << "took a password on the command line";
    } catch (const std::invalid_argument& e) {
      // Both ways of writing a connection are tried, the URL and the list of name=value pairs,
      // since the password sits in a different place in each.
      EXPECT_EQ(std::string(e.what()).find("hunter2"), std::string::npos);
      // The message must still tell the operator where the password goes.
      EXPECT_NE(std::string(e.what()).find("PGPASSWORD"), std::string::npos);
    }
  }
}

TEST(Cli, ReadsASchemaFileAndRefusesABrokenOne) {
  TempDir dir;
  const auto file = (dir.path() / "schema.json").string();
  // The stream is a temporary that is destroyed at the end of the statement, so the file is
  // flushed and closed before it is parsed.
  std::ofstream(file) << R"({"player":{"level":{"type":"integer","min":1,"max":99},"nick":{"type":"string","max_length":8}}})";
  const auto schema = parse_command_line({"--schema", file}, nullptr).options.schema;
  EXPECT_TRUE(schema.has("player"));
  // A schema file replaces the default schema; the two are not merged.
  EXPECT_FALSE(schema.has("bongaro_user"));
  // 99 is the declared maximum and passes, so the bound is inclusive; 100 below does not.
  EXPECT_NO_THROW(schema.check("player", json{{"level", 99}, {"nick", "abc"}}));
  EXPECT_THROW(schema.check("player", json{{"level", 100}}), ApiError);
  // Nine characters against a max_length of 8.
  EXPECT_THROW(schema.check("player", json{{"nick", "123456789"}}), ApiError);
  // In turn: an array where an object is needed, an unknown type, a minimum of 5 above a maximum
  // of 1, and text that is not JSON.
  for (const char* broken : {"[1]", "{\"p\":{\"m\":{\"type\":\"date\"}}}", "{\"p\":{\"m\":{\"type\":\"integer\",\"min\":5,\"max\":1}}}",
                             "not json"}) {
    std::ofstream(file, std::ios::trunc) << broken;
    EXPECT_THROW(parse_command_line({"--schema", file}, nullptr), std::invalid_argument) << broken;
  }
}

// The records are created through an embedded server, which is destroyed at the end of its block.
// The commands therefore work on the database files with no server running.
TEST(Cli, MasksByNameAndPrintsStats) {
  TempDir dir;
  const auto data = dir.path() / "data";
  {
    EmbeddedServer server;
    ServerOptions o;
    o.data_dir = data;
    server.start(o);
    // Two records share a name, so the mask has to reach both and the message must use the plural.
    for (const char* name : {"rude", "nice", "rude"}) server.store().create("bongaro_user", json{{"name", name}});
    server.store().create("other", json::object());
  }
  auto command = parse_command_line({"mask", "rude", "on", "--data-dir", data.string()}, nullptr);
  std::ostringstream out;
  EXPECT_EQ(run_mask(command, out), 0);
  EXPECT_EQ(out.str(), "mask on: 2 records named \"rude\"\n");

  auto storage = std::make_shared<SqliteStorage>(data / "bongaro.sqlite3");
  Query q;
  q.class_name = "bongaro_user";
  q.where = parse_where(R"({"mask":1})");
  // Read back through a storage of its own, to show that the mask is in the database and not just
  // in the printed line.
  EXPECT_EQ(storage->count(q), 2);

  std::ostringstream stats;
  EXPECT_EQ(run_stats(parse_command_line({"stats", "--data-dir", data.string()}, nullptr), stats), 0);
  // One line per class, then the total: 3 + 1 = 4.
  EXPECT_EQ(stats.str(), "bongaro_user\t3\nother\t1\ntotal\t4\n");

  // No database there: an error, and no empty database left behind.
  std::ostringstream none;
  EXPECT_THROW(run_stats(parse_command_line({"stats", "--data-dir", (dir.path() / "nothing").string()}, nullptr), none),
               std::runtime_error);
  // Not even the folder may be created by asking for its statistics.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "nothing"));
}

TEST(Cli, AdminTokenIsPrintedOnceAndOnlyItsHashKept) {
  TempDir dir;
  const auto command = parse_command_line({"admin-token", "--data-dir", dir.path().string()}, nullptr);
  ASSERT_EQ(command.kind, CliCommand::Kind::admin_token);
  std::ostringstream first, second;
  EXPECT_EQ(run_admin_token(command, first), 0);
  // The output is the token and a newline; the last character is cut off.
  const std::string token = first.str().substr(0, first.str().size() - 1);
  EXPECT_EQ(token.size(), 64u);
  std::ifstream in(console::admin_token_hash_file(dir.path()));
  const std::string stored((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(stored.find(token), std::string::npos) << "the token itself is stored nowhere";
  // Exactly read and write for the owner: all permission bits are compared, so one bit more or
  // less fails.
  EXPECT_EQ(std::filesystem::status(console::admin_token_hash_file(dir.path())).permissions() &
                std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // The match is made from the folder and the token alone, so it has to work from the stored hash.
  EXPECT_TRUE(console::admin_token_matches(dir.path(), token));

  // Running the same command again is how a token is changed, and the old one stops matching at
  // once.
  EXPECT_EQ(run_admin_token(command, second), 0);
  EXPECT_FALSE(console::admin_token_matches(dir.path(), token)) << "a new token replaces the old";
  // Takes the 64 characters of the token and leaves the newline behind.
  EXPECT_TRUE(console::admin_token_matches(dir.path(), second.str().substr(0, 64)));
}

}  // namespace
}  // namespace server
