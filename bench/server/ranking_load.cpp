// Load test of the festival ranking at scale: fills a data folder with synthetic
// "bongaro_user" records, starts the server on loopback HTTPS, and drives it with signing
// clients on kept-alive connections, printing throughput and latency beside the targets.
//
//   bench_server_ranking_load [--records N] [--seconds S] [--data-dir DIR] [--reuse]
//
// Without --data-dir the data lives in a temporary folder that is removed at the end. With
// --data-dir and --reuse an existing folder holding N records is used as it is.

#include "bench/server/load_client.h"
#include "bench/server/ranking_records.h"
#include "server/server.h"
#include "server/api/signed_request.h"
#include "server/store/sqlite_storage.h"
#include "server/base/random.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <spdlog/spdlog.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <thread>
#include <vector>

namespace {

using bench_server::LoadClient;
using bench_server::load_average;
using bench_server::seconds_since;
using bench_server::Steady;
using bench_server::thread_cpu_seconds;
using server::Clock;

// The records and their festival, as the shared-storage benchmark makes them.
using bench_records::draw_score;
using bench_records::existing_records;
using bench_records::kClass;
using bench_records::kFestival;
using bench_records::populate;
using bench_records::record_json;

// Name filter for the request runs, copied from --only in main before the first run and read by
// run(). An empty string lets every request through.
std::string g_only;

// Command-line settings with their defaults. An empty data_dir makes main choose a temporary
// folder and remove it at the end.
struct Settings {
  std::int64_t records = 1'000'000;
  double seconds = 4.0;
  std::filesystem::path data_dir;
  bool reuse = false;
  std::string only;  // run only the requests whose name contains this
  std::size_t io_threads = 8;
};


// Throughput floor and latency ceiling for one run. print() accepts a rate equal to min_rps but
// wants the p99 strictly below max_p99_ms.
struct Target {
  double min_rps = 0;
  double max_p99_ms = 0;
};

// Figures of one run. A default-constructed Result, with clients at 0, marks a run that the name
// filter skipped, and print() drops it.
struct Result {
  std::string name;
  int clients = 0;
  // Counts only answers with the expected status; the others go to failures and add neither to rps
  // nor to the percentiles.
  std::uint64_t requests = 0;
  std::uint64_t failures = 0;
  double rps = 0;
  double p50_ms = 0;
  double p99_ms = 0;
  double client_cpu = 0;  // busy share of the load generator's threads
  std::size_t bytes = 0;  // answer size of the last request
  std::optional<Target> target;
};

using RequestMaker = std::function<std::pair<std::string, std::string>(std::mt19937_64&)>;  // target, body

// Closed-loop load: one thread per client sends its next request as soon as the previous answer is
// in. The calling thread only switches phases, from warm-up to measuring to stop, then joins the
// threads and merges their samples. More clients therefore mean more requests in flight, not a
// fixed arrival rate.
Result run(const server::EmbeddedServer& s, const std::string& name, int clients, double seconds, const char* method,
           const RequestMaker& make, int expected_status, std::optional<Target> target = std::nullopt) {
  if (!g_only.empty() && name.find(g_only) == std::string::npos) return Result{};
  // One slot per client, sized before the threads start, so a thread writes its own element
  // without a lock and no resize moves it. The slots are read only after the joins.
  std::vector<std::vector<std::uint32_t>> latencies(static_cast<std::size_t>(clients));
  std::vector<double> cpu(static_cast<std::size_t>(clients), 0);
  std::atomic<std::uint64_t> failures{0};
  std::atomic<std::size_t> bytes{0};
  std::atomic<bool> measuring{false}, stop{false};
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      // Built inside the thread, so the TCP connection and TLS handshakes of the clients run in
      // parallel and normally fall into the warm-up.
      LoadClient client(s);
      // A fixed seed per client: client 0 starts from 1, client 1 from 7920. The clients draw
      // different sequences, and a repeated run draws the same ones again.
      std::mt19937_64 rng(static_cast<std::uint64_t>(c) * 7919 + 1);
      auto& mine = latencies[static_cast<std::size_t>(c)];
      // Room for 1,048,576 samples, about 4 MB per client, so that growing the vector does not
      // disturb the latencies until a client passes that count.
      mine.reserve(1 << 20);
      double cpu_start = -1;
      while (!stop) {
        // The path and body are made before the clock starts. Signing happens inside send(), so it
        // is part of the measured latency.
        const auto [path, body] = make(rng);
        const auto t0 = Steady::now();
        const auto answer = client.send(method, path, body);
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(Steady::now() - t0).count();
        // Warm-up answers are dropped here. The flag is checked after the answer, so a request
        // begun in the warm-up but answered after it still counts.
        if (!measuring) continue;
        // Taken at the first measured answer, so connecting and warming up stay out of the CPU
        // share. The value -1 means that no answer was measured.
        if (cpu_start < 0) cpu_start = thread_cpu_seconds();
        // A broken connection arrives here as status 0 and counts as a failure too; send()
        // reconnects on the next call.
        if (answer.status != expected_status) {
          ++failures;
          continue;
        }
        // Shared by the threads, so the last successful answer of any client wins.
        bytes = answer.body_size;
        mine.push_back(static_cast<std::uint32_t>(us));
      }
      // The clock covers the calling thread only, so the difference has to be taken here and not
      // after the join.
      if (cpu_start >= 0) cpu[static_cast<std::size_t>(c)] = thread_cpu_seconds() - cpu_start;
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // warm up: connections, caches
  measuring = true;
  const auto started = Steady::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  // The sleep may last longer than asked, so the rate is divided by the time that really passed.
  const double elapsed = seconds_since(started);
  stop = true;
  // A thread looks at stop only between requests, so the join waits for the answer in flight.
  // After it, latencies and cpu have no writers left.
  for (auto& t : threads) t.join();

  std::vector<std::uint32_t> all;
  for (const auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  std::sort(all.begin(), all.end());
  Result r;
  r.name = name;
  r.clients = clients;
  r.requests = all.size();
  r.failures = failures;
  r.rps = static_cast<double>(all.size()) / elapsed;
  // Picks a sample by rank from the sorted microseconds and turns it into milliseconds. With 5
  // samples, 0.50 gives 2.5, so index 2, the middle one; 0.99 gives 4.95, so index 4, the largest.
  // The min keeps the index inside the vector, and no samples give 0.
  auto pct = [&](double p) {
    return all.empty() ? 0.0 : all[std::min(all.size() - 1, static_cast<std::size_t>(p * static_cast<double>(all.size())))] / 1000.0;
  };
  r.p50_ms = pct(0.50);
  r.p99_ms = pct(0.99);
  double cpu_sum = 0;
  for (double c : cpu) cpu_sum += c;
  // Averaged over the clients: 16 CPU seconds from 8 clients in 4 seconds are 16 / 32 = 0.5,
  // printed as 50%. A value near 1 means the generator itself limits the rate.
  r.client_cpu = cpu_sum / (elapsed * clients);
  r.bytes = bytes;
  r.target = target;
  return r;
}

void print(const Result& r) {
  if (r.clients == 0) return;
  std::string verdict = "";
  std::string target = "";
  if (r.target) {
    target = fmt::format(">= {:.0f}/s, p99 < {:.0f} ms", r.target->min_rps, r.target->max_p99_ms);
    // A single failed request is enough for MISSED, however good the rate and latency are.
    verdict = (r.rps >= r.target->min_rps && r.p99_ms < r.target->max_p99_ms && r.failures == 0) ? "met" : "MISSED";
  }
  std::printf("  %-34s %2d %9.0f %8.3f %8.3f %7.0f%% %8zu %6llu  %-26s %s\n", r.name.c_str(), r.clients, r.rps,
              r.p50_ms, r.p99_ms, r.client_cpu * 100.0, r.bytes, static_cast<unsigned long long>(r.failures),
              target.c_str(), verdict.c_str());
}

// Builds the path and query of a counted search. A limit of 0 leaves the parameter out, so the
// server's default applies; 500 adds "&limit=500". The order and the JSON filter are escaped
// because quotes and braces cannot stand raw in a query.
std::string query_target(int limit, const std::string& order, const std::string& where) {
  std::string q = std::string(server::kApiPrefix) + kClass + "?count=1";
  if (limit != 0) q += "&limit=" + std::to_string(limit);
  return q + "&order=" + server::escape_query_value(order) + "&skip=0&where=" + server::escape_query_value(where);
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&] { return bench_server::option_value(argc, argv, i); };
    if (a == "--records") {
      settings.records = std::stoll(next());
    } else if (a == "--seconds") {
      settings.seconds = std::stod(next());
    } else if (a == "--data-dir") {
      settings.data_dir = next();
    } else if (a == "--reuse") {
      settings.reuse = true;
    } else if (a == "--only") {
      settings.only = next();
    } else if (a == "--io-threads") {
      settings.io_threads = static_cast<std::size_t>(std::stoul(next()));
    } else {
      std::fprintf(stderr,
                   "usage: %s [--records N] [--seconds S] [--data-dir DIR] [--reuse] [--only TEXT] [--io-threads N]\n", argv[0]);
      return 2;
    }
  }
  spdlog::set_level(spdlog::level::warn);
  g_only = settings.only;
  const bool temporary = settings.data_dir.empty();
  if (temporary) {
    settings.data_dir = std::filesystem::temp_directory_path() / ("bongaro-bench-" + server::random_hex_key(6));
  }
  std::filesystem::create_directories(settings.data_dir);
  const auto db = server::database_file(settings.data_dir);

  std::printf("bongaro-server ranking load, %lld records, %u hardware threads, load average %s\n",
              static_cast<long long>(settings.records), std::thread::hardware_concurrency(), load_average().c_str());
  if (!(settings.reuse && existing_records(db) == settings.records)) populate(db, settings.records);

  auto started = Steady::now();
  server::EmbeddedServer s;
  server::ServerOptions options;
  options.data_dir = settings.data_dir;
  options.io_threads = settings.io_threads;
  options.rate_limits.enabled = false;  // the load is many clients of one address
  options.storage_pool.threads = settings.io_threads;
  options.storage_pool.per_address = 0;
  s.start(options);
  std::printf("  server ready in %.1f s (member indexes built on first start, rank index rebuilt)\n",
              seconds_since(started));

  // Ids to update, read back through the server's own storage.
  server::Query sample;
  sample.class_name = kClass;
  sample.limit = 1000;
  std::vector<std::string> ids;
  for (const auto& o : s.store().storage().find(sample)) ids.push_back(o.object_id);

  const RequestMaker rank_game = [](std::mt19937_64& rng) {
    // The game's rank query: limit 0 sends no limit, so up to 100 results come with the count.
    return std::make_pair(
        query_target(0, "-score4", fmt::format("{{\"score4\":{{ \"$gte\":{}}},\"day4\":{}}}", draw_score(rng), kFestival)),
        std::string());
  };
  const RequestMaker rank_count_only = [](std::mt19937_64& rng) {
    // The rank count as a count alone: one result at most, in the default order.
    const std::string where = fmt::format("{{\"day4\":{},\"score4\":{{\"$gt\":{}}}}}", kFestival, draw_score(rng));
    return std::make_pair(std::string(server::kApiPrefix) + kClass + "?count=1&limit=1&where=" +
                              server::escape_query_value(where),
                          std::string());
  };
  const RequestMaker top500 = [](std::mt19937_64&) {
    return std::make_pair(query_target(500, "-score4", fmt::format("{{\"day4\":{}}}", kFestival)), std::string());
  };
  const RequestMaker put = [&](std::mt19937_64& rng) {
    std::string body = record_json(rng, static_cast<std::int64_t>(rng() % 1000000));
    body.erase(1, std::string("\"acl\":{},").size());
    return std::make_pair(std::string(server::kApiPrefix) + kClass + "/" + ids[rng() % ids.size()], body);
  };

  const Target rank_target{20000, 2};
  const Target list_target{3000, 10};
  std::printf("\n  %-34s %2s %9s %8s %8s %8s %8s %6s  %s\n", "request", "c", "req/s", "p50 ms", "p99 ms", "gen cpu",
              "bytes", "errors", "target at 8 clients");
  std::vector<Result> results;
  // At 8 clients the floor is what the thread-per-connection front gave on this machine
  // (20,000 to 30,000/s); the aim for limit=1 is an in-memory sorted set's 40,000/s with a
  // p99 under 1 ms. At 64 clients that front gave 41,000/s.
  const Target aim{40000, 1};
  for (int clients : {2, 8, 64}) {
    print(run(s, "rank count, the game's query", clients, settings.seconds, "GET", rank_game, 200,
              clients == 8 ? std::optional(rank_target) : std::nullopt));
  }
  for (int clients : {2, 8, 64}) {
    const auto r = run(s, "rank count, limit=1", clients, settings.seconds, "GET", rank_count_only, 200,
                       clients == 8 ? std::optional(rank_target) : std::nullopt);
    print(r);
    if (clients == 8 && r.clients != 0) {
      std::printf("  %-34s %2s %9s %8s %8s  aim: %s\n", "", "", "", "", "",
                  fmt::format(">= {:.0f}/s, p99 < {:.0f} ms: {}", aim.min_rps, aim.max_p99_ms,
                              r.rps >= aim.min_rps && r.p99_ms < aim.max_p99_ms ? "met" : "not yet").c_str());
    }
  }
  for (int clients : {2, 8}) {
    print(run(s, "top-500 list", clients, settings.seconds, "GET", top500, 200,
              clients == 8 ? std::optional(list_target) : std::nullopt));
  }
  for (int clients : {1, 8}) {
    print(run(s, "durable PUT of a whole record", clients, settings.seconds, "PUT", put, 200));
  }
  std::printf("\n  load average at the end: %s (other work on the machine takes its share of the cores)\n",
              load_average().c_str());
  std::printf(
      "  c: concurrent clients, each on one kept-alive HTTPS connection with a fresh signature per request.\n"
      "  gen cpu: share of its time the load generator's threads spent on the CPU (the rest is waiting for answers).\n"
      "  The game's rank query sends no limit, so the default of 100 results travels with every count.\n");

  s.stop();
  if (temporary) std::filesystem::remove_all(settings.data_dir);
  return 0;
}
