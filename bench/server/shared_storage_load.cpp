// The backend on one SQLite file against the backend on PostgreSQL with one and with several
// server processes, side by side in one run on one machine: rank counts (the game's query,
// which carries up to 100 records, and the count alone) and top lists at 8 and 32 clients,
// durable record uploads, lost updates under writers in every process, and how long a write
// answered by one process takes to be counted by another.
//
//   bench_server_shared_storage_load [--records N] [--seconds S] [--processes P] [--only TEXT]
//                                    [--cores-per-process K] [--placement both|unpinned|pinned]
//
// Every server is a bongaro-server process of this build, on loopback HTTPS, with rate limits
// off (the load comes from one address). The PostgreSQL cluster is a throwaway one in a
// temporary folder, with fsync on: every answered write is durable.
//
// The scenarios run twice. Unpinned, the servers, PostgreSQL and the clients share every
// hardware thread: that measures what one machine serves, and one process that answers from
// memory already keeps the machine busy, so more processes cannot add much. Pinned, each
// server process is held to K hardware threads of its own (default 2; the first process has
// the same ones in every configuration) and the clients and PostgreSQL to the threads left
// over: that models each process on a small machine of its own behind a load balancer, with
// the database and the clients elsewhere, and so measures what adding a process adds. The
// server processes, TLS, the database, the requests and the records are the same in both;
// each row prints the hardware threads the clients, the servers and PostgreSQL kept busy, so
// a run held back by its clients shows (and pinned rank counts also run at 64 clients), and
// pinned, how much of the servers' threads other work on the machine took.

#include "bench/server/cpu_placement.h"
#include "bench/server/load_client.h"
#include "bench/server/ranking_records.h"
#include "server/store/postgres_storage.h"
#include "server/http/tls_certificate.h"
#include "tests/support/postgres_cluster.h"

#include <libpq-fe.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <thread>
#include <vector>

namespace {

using bench_server::CpuRange;
using bench_server::LoadClient;
using bench_server::Placement;
using bench_server::LoadEndpoint;
using bench_records::draw_score;
using bench_records::load_average;
using bench_records::kClass;
using bench_records::kFestival;
using bench_records::record_json;
using bench_records::seconds_since;
using bench_records::Steady;


int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

struct Keys {
  std::string app_key = server::random_hex_key(16);
  std::string client_key = server::random_hex_key(32);
  std::filesystem::path cert;
  std::filesystem::path key;
};

// One bongaro-server process.
class ServerProcess {
 public:
  ServerProcess(const std::filesystem::path& binary, const std::filesystem::path& data_dir, const Keys& keys,
                const std::string& postgresql, std::optional<CpuRange> cpus)
      : port_(free_port()), endpoint_{port_, keys.app_key, keys.client_key, keys.cert} {
    std::vector<std::string> args = {binary.string(), "--listen", "127.0.0.1:" + std::to_string(port_), "--data-dir",
                                     data_dir.string(), "--app-key", keys.app_key, "--cert", keys.cert.string(),
                                     "--key", keys.key.string(), "--rate-limit", "off", "--io-threads", "64",
                                     // Its clients are one address.
                                     "--storage-threads", "64", "--storage-per-address", "0",
                                     "--metrics-listen", "off",  // one default port would not do for several
                                     "--log-level", "warn"};
    if (!postgresql.empty()) {
      args.push_back("--storage");
      args.push_back(postgresql);
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string env = "BONGARO_CLIENT_KEY=" + keys.client_key;
    const pid_t bench = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
      // A bench that dies (interrupted, say) takes its servers with it.
      if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != bench) ::_exit(126);
      if (cpus && !bench_server::pin(0, *cpus)) ::_exit(126);
      ::putenv(const_cast<char*>(env.c_str()));
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~ServerProcess() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }

  // Waits until it accepts connections (the rank index is built before it listens).
  bool wait_ready(double seconds) const {
    const auto started = Steady::now();
    while (seconds_since(started) < seconds) {
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<uint16_t>(port_));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      ::close(fd);
      if (up) return true;
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  const LoadEndpoint& endpoint() const { return endpoint_; }
  pid_t pid() const { return pid_; }

 private:
  int port_;
  LoadEndpoint endpoint_;
  pid_t pid_ = -1;
};

// Loads the records into PostgreSQL with COPY, then lets the storage build its indexes.
void populate_postgres(const std::string& conninfo, std::int64_t records) {
  const auto started = Steady::now();
  { server::PostgresStorage tables(server::PostgresOptions{conninfo, {}}); }
  PGconn* c = PQconnectdb(conninfo.c_str());
  PQclear(PQexec(c, "COPY objects(class, object_id, create_date, update_date, doc, data) FROM STDIN"));
  std::mt19937_64 rng(20240501);
  const auto base = server::Clock::time_point{std::chrono::seconds{1714564800}};
  std::string chunk;
  for (std::int64_t i = 0; i < records; ++i) {
    const auto date = server::format_timestamp(base + std::chrono::milliseconds(i));
    const auto doc = record_json(rng, i);  // no tab, newline or backslash to escape
    chunk += fmt::format("{}\t{}\t{}\t{}\t{}\t{}\n", kClass, server::random_object_id(), date, date, doc, doc);
    if (chunk.size() > (1 << 20)) {
      PQputCopyData(c, chunk.data(), static_cast<int>(chunk.size()));
      chunk.clear();
    }
  }
  PQputCopyData(c, chunk.data(), static_cast<int>(chunk.size()));
  PQputCopyEnd(c, nullptr);
  PGresult* r = PQgetResult(c);
  if (PQresultStatus(r) != PGRES_COMMAND_OK) std::fprintf(stderr, "COPY failed: %s\n", PQresultErrorMessage(r));
  PQclear(r);
  PQfinish(c);
  server::PostgresStorage indexed(server::PostgresOptions{conninfo, server::default_sqlite_indexes()});
  indexed.analyze();
  std::printf("  PostgreSQL: loaded %lld records and built the indexes in %.1f s\n", static_cast<long long>(records),
              seconds_since(started));
}

std::string query_target(int limit, const std::string& order, const std::string& where) {
  std::string q = std::string(server::kApiPrefix) + kClass + "?count=1";
  if (limit != 0) q += "&limit=" + std::to_string(limit);
  return q + "&order=" + server::escape_query_value(order) + "&skip=0&where=" + server::escape_query_value(where);
}

struct Result {
  double rps = 0;
  double p50_ms = 0;
  double p99_ms = 0;
  std::uint64_t failures = 0;
  // Hardware threads kept busy meanwhile, on average: by this process (the clients), by the
  // server processes, by PostgreSQL.
  double clients_cpu = 0;
  double servers_cpu = 0;
  double postgres_cpu = 0;
  // Pinned: what anything else kept busy of the servers' threads (other work on the machine).
  double others_on_servers_cpu = 0;
};

// The processes whose CPU time a run reports.
struct Watched {
  std::vector<pid_t> servers;
  pid_t postmaster = 0;  // 0: none
  std::optional<CpuRange> server_threads;  // pinned: the servers' hardware threads
};

using RequestMaker = std::function<std::pair<std::string, std::string>(std::mt19937_64&, int client)>;

// Clients spread over the processes as a load balancer would, one kept-alive connection each.
Result run(const std::vector<LoadEndpoint>& endpoints, int clients, double seconds, const char* method,
           const RequestMaker& make, const Watched& watched) {
  std::vector<std::vector<std::uint32_t>> latencies(static_cast<std::size_t>(clients));
  std::atomic<std::uint64_t> failures{0};
  std::atomic<bool> measuring{false}, stop{false};
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      LoadClient client(endpoints[static_cast<std::size_t>(c) % endpoints.size()]);
      std::mt19937_64 rng(static_cast<std::uint64_t>(c) * 7919 + 1);
      auto& mine = latencies[static_cast<std::size_t>(c)];
      while (!stop) {
        const auto [target, body] = make(rng, c);
        const auto t0 = Steady::now();
        const auto answer = client.send(method, target, body);
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(Steady::now() - t0).count();
        if (!measuring) continue;
        if (answer.status != 200) {
          ++failures;
          continue;
        }
        mine.push_back(static_cast<std::uint32_t>(us));
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto postgres = watched.postmaster != 0 ? bench_server::process_and_children(watched.postmaster)
                                               : std::vector<pid_t>{};
  const double clients_cpu = bench_server::own_cpu_seconds();
  const auto servers_cpu = bench_server::cpu_seconds_of(watched.servers);
  const auto postgres_cpu = bench_server::cpu_seconds_of(postgres);
  const double busy = watched.server_threads ? bench_server::busy_seconds(*watched.server_threads) : 0;
  measuring = true;
  const auto started = Steady::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double elapsed = seconds_since(started);
  Result result;
  result.clients_cpu = (bench_server::own_cpu_seconds() - clients_cpu) / elapsed;
  const double servers_used = bench_server::cpu_seconds_since(servers_cpu);
  result.servers_cpu = servers_used / elapsed;
  result.postgres_cpu = bench_server::cpu_seconds_since(postgres_cpu) / elapsed;
  if (watched.server_threads) {
    const double others = bench_server::busy_seconds(*watched.server_threads) - busy - servers_used;
    result.others_on_servers_cpu = std::max(0.0, others) / elapsed;
  }
  stop = true;
  for (auto& t : threads) t.join();
  std::vector<std::uint32_t> all;
  for (const auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  std::sort(all.begin(), all.end());
  auto pct = [&](double p) {
    return all.empty() ? 0.0
                       : all[std::min(all.size() - 1, static_cast<std::size_t>(p * static_cast<double>(all.size())))] /
                             1000.0;
  };
  result.rps = static_cast<double>(all.size()) / elapsed;
  result.p50_ms = pct(0.5);
  result.p99_ms = pct(0.99);
  result.failures = failures;
  return result;
}

// Writers in every process to a few shared objects, each client its own member: afterwards
// every member must hold the last value its client wrote.
std::uint64_t lost_updates(const std::vector<LoadEndpoint>& endpoints, int clients, double seconds) {
  constexpr int kObjects = 8;
  LoadClient setup(endpoints[0]);
  setup.keep_bodies();
  std::vector<std::string> ids;
  for (int i = 0; i < kObjects; ++i) {
    const auto a = setup.send("POST", std::string(server::kApiPrefix) + "bench_counter", "{}");
    ids.push_back(nlohmann::json::parse(a.body, nullptr, false).value("objectId", ""));
  }
  std::vector<std::vector<int>> last(static_cast<std::size_t>(clients), std::vector<int>(kObjects, 0));
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> refused{0};
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      LoadClient client(endpoints[static_cast<std::size_t>(c) % endpoints.size()]);
      for (int n = 1; !stop; ++n) {
        const int o = (n + c) % kObjects;
        const auto body = nlohmann::json{{"m" + std::to_string(c), n}}.dump();
        if (client.send("PUT", std::string(server::kApiPrefix) + "bench_counter/" + ids[o], body).status == 200) {
          last[static_cast<std::size_t>(c)][o] = n;
        } else {
          ++refused;  // an unanswered write may or may not have landed: not counted as lost
        }
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (auto& t : threads) t.join();
  std::uint64_t lost = 0;
  for (int o = 0; o < kObjects; ++o) {
    const auto a = setup.send("GET", std::string(server::kApiPrefix) + "bench_counter/" + ids[o], "");
    const auto object = nlohmann::json::parse(a.body, nullptr, false);
    for (int c = 0; c < clients; ++c) {
      const int want = last[static_cast<std::size_t>(c)][o];
      if (want != 0 && object.value("m" + std::to_string(c), 0) < want) ++lost;
    }
  }
  if (refused > 0) std::printf("  (%llu writes were not answered 200)\n", static_cast<unsigned long long>(refused));
  return lost;
}

// The time from a create answered by the first process to the second counting it. Its records
// are in days of their own, from this one on.
constexpr int kStalenessDays = 500000;
std::vector<double> staleness(const LoadEndpoint& writer_at, const LoadEndpoint& reader_at, int samples) {
  LoadClient writer(writer_at);
  LoadClient reader(reader_at);
  reader.keep_bodies();
  std::mt19937_64 rng(99);
  std::vector<double> ms;
  for (int i = 0; i < samples; ++i) {
    const int day = kStalenessDays + i;
    auto record = nlohmann::json::parse(record_json(rng, i));
    record.erase("acl");
    record["day4"] = day;
    const std::string count = std::string(server::kApiPrefix) + kClass + "?count=1&limit=1&where=" +
                              server::escape_query_value(fmt::format("{{\"day4\":{}}}", day));
    if (writer.send("POST", std::string(server::kApiPrefix) + kClass, record.dump()).status != 201) continue;
    const auto answered = Steady::now();
    while (seconds_since(answered) < 5) {
      const auto a = reader.send("GET", count, "");
      if (a.body.find("\"count\":1") != std::string::npos) break;
    }
    ms.push_back(seconds_since(answered) * 1000.0);
  }
  std::sort(ms.begin(), ms.end());
  return ms;
}

// Runs one statement on a connection of its own; a failure is reported, not fatal.
void run_sql(const std::string& conninfo, const char* sql, const std::vector<const char*>& params, const char* what) {
  PGconn* c = PQconnectdb(conninfo.c_str());
  PGresult* r = PQexecParams(c, sql, static_cast<int>(params.size()), nullptr, params.data(), nullptr, nullptr, 0);
  if (PQresultStatus(r) != PGRES_COMMAND_OK) std::fprintf(stderr, "  cannot %s: %s\n", what, PQresultErrorMessage(r));
  PQclear(r);
  PQfinish(c);
}

void remove_staleness_records(const std::string& conninfo) {
  const std::string from = std::to_string(kStalenessDays);
  run_sql(conninfo, "DELETE FROM objects WHERE class = $1 AND (data->>'day4')::numeric >= $2::numeric",
          {kClass, from.c_str()}, "remove the staleness records");
}

// Each configuration starts from the same table: without the dead row versions an earlier
// configuration's uploads left, as autovacuum would have cleared them by the time a real
// deployment changes its process count.
void vacuum(const std::string& conninfo) { run_sql(conninfo, "VACUUM (ANALYZE) objects", {}, "vacuum"); }

// The records the uploads rewrite: the oldest, so that the newest, which answer the counts
// asked without an order, stay as they were for the next configuration.
std::vector<std::string> sample_ids(server::Storage& storage) {
  server::Query q;
  q.class_name = kClass;
  q.order = server::parse_order("createDate");
  q.limit = 1000;
  std::vector<std::string> ids;
  for (const auto& o : storage.find(q)) ids.push_back(o.object_id);
  return ids;
}

}  // namespace

int main(int argc, char** argv) {
  std::int64_t records = 1'000'000;
  double seconds = 3.0;
  int processes = 4;
  std::string only;
  int cores_per_process = 2;
  std::string placement_choice = "both";
  static constexpr const char* kUsage =
      "usage: bench_server_shared_storage_load [--records N] [--seconds S] [--processes P] [--only TEXT]\n"
      "                                        [--cores-per-process K] [--placement both|unpinned|pinned]\n";
  for (int i = 1; i < argc; ++i) try {
    const std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--records") {
      records = std::stoll(next());
    } else if (a == "--seconds") {
      seconds = std::stod(next());
    } else if (a == "--processes") {
      processes = std::max(2, std::stoi(next()));
    } else if (a == "--only") {
      only = next();
    } else if (a == "--cores-per-process") {
      cores_per_process = std::stoi(next());
    } else if (a == "--placement") {
      placement_choice = next();
    } else {
      std::fprintf(stderr, "%s", kUsage);
      return 2;
    }
  } catch (const std::logic_error&) {  // not a number
    std::fprintf(stderr, "%s: not a number\n%s", argv[i], kUsage);
    return 2;
  }
  if (placement_choice != "both" && placement_choice != "pinned" && placement_choice != "unpinned") {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  const auto pinned =
      Placement::pinned(processes, cores_per_process, static_cast<int>(std::thread::hardware_concurrency()));
  if (placement_choice != "unpinned" && !pinned) {
    std::fprintf(stderr, "%d processes of %d hardware threads each leave fewer than 2 of the %u for the clients\n",
                 processes, cores_per_process, std::thread::hardware_concurrency());
    return 2;
  }
  spdlog::set_level(spdlog::level::warn);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // rows as they come, also into a file
  const auto binary = std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "app" / "bongaro-server";
  if (!std::filesystem::exists(binary)) {
    std::fprintf(stderr, "no server binary at %s\n", binary.c_str());
    return 1;
  }
  const auto root = std::filesystem::temp_directory_path() / ("bongaro-shared-bench-" + server::random_hex_key(6));
  std::filesystem::create_directories(root);
  Keys keys;
  keys.cert = root / "cert.pem";
  keys.key = root / "key.pem";
  server::create_self_signed_certificate(keys.cert, keys.key);

  std::printf("bongaro-server on SQLite and on PostgreSQL, %lld records, %u hardware threads, load average %s\n",
              static_cast<long long>(records), std::thread::hardware_concurrency(), load_average().c_str());
  std::filesystem::create_directories(root / "sqlite");
  bench_records::populate(server::database_file(root / "sqlite"), records);
  std::unique_ptr<bongaro_testing::PostgresCluster> cluster;
  try {
    // Durable, and with room for the million records' indexes in memory, as a production
    // database would have; checkpoints as far apart, and the page images written after each
    // compressed, as on a production database that takes many writes.
    cluster = std::make_unique<bongaro_testing::PostgresCluster>(
        bongaro_testing::PostgresCluster::Options{true, 600, "3GB", "8GB", {"checkpoint_timeout=15min", "wal_compression=lz4"}});
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  const std::string conninfo = cluster->conninfo(cluster->create_database());
  populate_postgres(conninfo, records);

  std::vector<std::string> sqlite_ids, pg_ids;
  {
    server::SqliteStorage s(server::database_file(root / "sqlite"), server::SqliteOptions{});
    sqlite_ids = sample_ids(s);
    server::PostgresStorage p(server::PostgresOptions{conninfo, server::default_sqlite_indexes()});
    pg_ids = sample_ids(p);
  }

  const RequestMaker rank = [](std::mt19937_64& rng, int) {
    return std::make_pair(
        query_target(0, "-score4", fmt::format("{{\"score4\":{{ \"$gte\":{}}},\"day4\":{}}}", draw_score(rng), kFestival)),
        std::string());
  };
  const RequestMaker rank_alone = [](std::mt19937_64& rng, int) {
    // The count as a count alone: at most one record travels with it.
    const std::string where = fmt::format("{{\"day4\":{},\"score4\":{{\"$gt\":{}}}}}", kFestival, draw_score(rng));
    return std::make_pair(std::string(server::kApiPrefix) + kClass + "?count=1&limit=1&where=" +
                              server::escape_query_value(where),
                          std::string());
  };
  const RequestMaker top500 = [](std::mt19937_64&, int) {
    return std::make_pair(query_target(500, "-score4", fmt::format("{{\"day4\":{}}}", kFestival)), std::string());
  };
  auto put_of = [](const std::vector<std::string>& ids) {
    return RequestMaker([&ids](std::mt19937_64& rng, int c) {
      auto record = nlohmann::json::parse(record_json(rng, c));
      record.erase("acl");
      // Each client writes its own records, as each player writes only its own.
      const std::size_t slot = (static_cast<std::size_t>(c) * 31 + rng() % 31) % ids.size();
      return std::make_pair(std::string(server::kApiPrefix) + kClass + "/" + ids[slot], record.dump());
    });
  };

  struct Config {
    std::string name;
    int processes;
    bool postgres;
  };
  const std::vector<Config> configs = {
      {"SQLite, 1 process", 1, false}, {"PostgreSQL, 1 process", 1, true},
      {fmt::format("PostgreSQL, {} processes", processes), processes, true}};
  // Unpinned, every process may use every hardware thread: what one machine serves. Pinned,
  // each server process has its own few, the same in every configuration: what each added
  // process (an added machine behind a load balancer) adds.
  struct Mode {
    std::string name;
    std::optional<Placement> placement;
  };
  std::vector<Mode> modes;
  if (placement_choice != "pinned") modes.push_back({"unpinned", std::nullopt});
  if (placement_choice != "unpinned") modes.push_back({"pinned", pinned});
  const pid_t postmaster = [&] {
    PGconn* c = PQconnectdb(conninfo.c_str());
    PGresult* r = PQexec(c, "SELECT pg_backend_pid()");
    const pid_t backend = PQresultStatus(r) == PGRES_TUPLES_OK ? static_cast<pid_t>(std::atol(PQgetvalue(r, 0, 0))) : 0;
    PQclear(r);
    PQfinish(c);
    return backend == 0 ? 0 : bench_server::parent_of(backend);
  }();

  std::map<std::string, Result> figures;  // "mode|config|request|clients"
  std::vector<double> stale;
  std::uint64_t lost = 0;
  const unsigned threads = std::thread::hardware_concurrency();
  for (const auto& mode : modes) {
    if (mode.placement) {
      const auto& p = *mode.placement;
      std::printf("\n  pinned: each server process on %d hardware threads of its own, as if on a small machine of its "
                  "own;\n  the same threads for the first process in every configuration:",
                  p.per_process);
      for (std::size_t i = 0; i < p.servers.size(); ++i) {
        std::printf(" process %zu on %s%s", i + 1, p.servers[i].text().c_str(), i + 1 < p.servers.size() ? "," : "");
      }
      std::printf(";\n  the clients and PostgreSQL share %s (%d threads)\n", p.rest.text().c_str(), p.rest.count);
      // The clients' threads are started after this and inherit it; PostgreSQL's backends
      // are forked by the postmaster and inherit its.
      if (!bench_server::pin(0, p.rest)) std::fprintf(stderr, "  cannot pin the clients\n");
      if (postmaster != 0) {
        for (const pid_t pid : bench_server::process_and_children(postmaster)) {
          // A process that ended meanwhile is no matter.
          if (!bench_server::pin(pid, p.rest) && errno != ESRCH) {
            std::fprintf(stderr, "  cannot pin PostgreSQL process %d\n", pid);
          }
        }
      }
    } else {
      std::printf("\n  unpinned: the servers, PostgreSQL and the clients share all %u hardware threads\n", threads);
    }
    std::printf("  %-26s %-24s %3s %9s %8s %8s %6s %17s%s\n", "storage", "request", "c", "req/s", "p50 ms", "p99 ms",
                "errors", "cpu cli/srv/pg", mode.placement ? "  other on srv" : "");
    for (const auto& config : configs) {
      std::vector<std::unique_ptr<ServerProcess>> servers;
      if (config.postgres) vacuum(conninfo);
      const auto started = Steady::now();
      for (int p = 0; p < config.processes; ++p) {
        const auto dir = config.postgres ? root / ("pg" + std::to_string(p)) : root / "sqlite";
        std::optional<CpuRange> cpus;
        if (mode.placement) cpus = mode.placement->servers[static_cast<std::size_t>(p)];
        servers.push_back(std::make_unique<ServerProcess>(binary, dir, keys, config.postgres ? conninfo : "", cpus));
      }
      bool ready = true;
      for (const auto& s : servers) ready = s->wait_ready(600) && ready;
      if (!ready) {
        std::fprintf(stderr, "  %s: a server did not start\n", config.name.c_str());
        continue;
      }
      std::printf("  %s: ready in %.1f s, load average %s\n", config.name.c_str(), seconds_since(started),
                  load_average().c_str());
      std::vector<LoadEndpoint> endpoints;
      Watched watched;
      for (const auto& s : servers) {
        endpoints.push_back(s->endpoint());
        watched.servers.push_back(s->pid());
      }
      if (config.postgres) watched.postmaster = postmaster;
      if (mode.placement) {
        const auto& used = mode.placement->servers;
        watched.server_threads = CpuRange{used.front().first, config.processes * mode.placement->per_process};
      }
      auto row = [&](const std::string& request, int clients, const char* method, const RequestMaker& make) {
        if (!only.empty() && request.find(only) == std::string::npos) return;
        const auto r = run(endpoints, clients, seconds, method, make, watched);
        figures[mode.name + "|" + config.name + "|" + request + "|" + std::to_string(clients)] = r;
        std::printf("  %-26s %-24s %3d %9.0f %8.3f %8.3f %6llu %5.1f/%4.1f/%4.1f", config.name.c_str(),
                    request.c_str(), clients, r.rps, r.p50_ms, r.p99_ms, static_cast<unsigned long long>(r.failures),
                    r.clients_cpu, r.servers_cpu, r.postgres_cpu);
        if (mode.placement) std::printf("  %13.1f", r.others_on_servers_cpu);
        std::printf("\n");
      };
      // Pinned, a run with twice the clients shows whether the clients held the figure back.
      const std::vector<int> rank_clients =
          mode.placement ? std::vector<int>{8, 32, 64} : std::vector<int>{8, 32};
      for (int clients : rank_clients) row("rank count", clients, "GET", rank);
      for (int clients : rank_clients) row("rank count, limit=1", clients, "GET", rank_alone);
      for (int clients : {8, 32}) row("top-500 list", clients, "GET", top500);
      row("durable record PUT", 32, "PUT", put_of(config.postgres ? pg_ids : sqlite_ids));
      if (config.processes > 1 && !mode.placement) {
        lost = lost_updates(endpoints, 32, seconds);
        stale = staleness(endpoints[0], endpoints[1], 300);
        servers.clear();
        // The staleness records are the newest of the class and in no festival, so later runs
        // would find none of the count's matches among the newest records the servers keep.
        remove_staleness_records(conninfo);
      }
    }
  }

  auto rps = [&](const std::string& key) { return figures.count(key) ? figures[key].rps : 0.0; };
  const std::string many = configs[2].name;
  auto pct = [&](double p) {
    return stale.empty() ? 0.0 : stale[std::min(stale.size() - 1, static_cast<std::size_t>(p * static_cast<double>(stale.size())))];
  };
  std::printf("\n  targets, %s at 32 clients:\n", many.c_str());
  for (const auto& mode : modes) {
    const std::string m = mode.name + "|";
    const double ratio_pg1 = rps(m + many + "|rank count|32") / std::max(1.0, rps(m + "PostgreSQL, 1 process|rank count|32"));
    const double ratio_sqlite = rps(m + many + "|rank count|32") / std::max(1.0, rps(m + "SQLite, 1 process|rank count|32"));
    const double alone_pg1 = rps(m + many + "|rank count, limit=1|32") /
                             std::max(1.0, rps(m + "PostgreSQL, 1 process|rank count, limit=1|32"));
    const char* what = mode.placement ? "pinned, what each process adds" : "unpinned, what one machine serves";
    std::printf("    %s:\n", what);
    std::printf("      rank counts vs PostgreSQL 1 process                %5.2fx   target >= 2x  %s\n", ratio_pg1,
                ratio_pg1 >= 2 ? "met" : "MISSED");
    std::printf("      rank counts alone (limit=1) vs PostgreSQL 1 process %5.2fx   target >= 2x  %s\n", alone_pg1,
                alone_pg1 >= 2 ? "met" : "MISSED");
    std::printf("      rank counts vs SQLite 1 process                    %5.2fx\n", ratio_sqlite);
  }
  const double uploads = rps("unpinned|" + many + "|durable record PUT|32");
  if (placement_choice != "pinned") {
    std::printf("    durable record uploads (unpinned)  %6.0f/s  target >= 5000/s  %s\n", uploads,
                uploads >= 5000 ? "met" : "MISSED");
    std::printf("    lost updates (unpinned)            %6llu    target 0          %s\n",
                static_cast<unsigned long long>(lost), lost == 0 ? "met" : "MISSED");
    std::printf("    staleness, another process counts   p50 %.1f ms, p99 %.1f ms, max %.1f ms of %zu writes; target p99 < 100 ms  %s\n",
                pct(0.5), pct(0.99), stale.empty() ? 0.0 : stale.back(), stale.size(),
                !stale.empty() && pct(0.99) < 100 ? "met" : "MISSED");
  }
  std::printf("\n  load average at the end: %s; %u hardware threads\n", load_average().c_str(), threads);
  cluster.reset();
  std::filesystem::remove_all(root);
  return 0;
}
