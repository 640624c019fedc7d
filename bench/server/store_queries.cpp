// The ranking queries against the data store directly, without HTTP or TLS, to tell the
// storage's share of a request from the transport's.
//
//   bench_server_store_queries --data-dir DIR [--seconds S]
//
// DIR is a data folder filled by bench_server_ranking_load (--data-dir DIR keeps it).

#include "server/data/data_store.h"
#include "server/store/query.h"
#include "server/server_options.h"
#include "server/store/sqlite_storage.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

namespace {

using Steady = std::chrono::steady_clock;

// The cutoff is drawn from an exponential distribution with mean 2000, so low scores are common
// and high ones rare: about half the draws fall below 1386. The cast drops the fraction, so a draw
// of 1386.9 asks for score4 of at least 1386. The doubled braces are fmt's escape for literal
// ones.
server::Query rank_query(std::mt19937_64& rng) {
  std::exponential_distribution<double> d(1.0 / 2000.0);
  server::Query q;
  q.class_name = "bongaro_user";
  q.where = server::parse_where(fmt::format("{{\"score4\":{{ \"$gte\":{}}},\"day4\":123}}", static_cast<int>(d(rng))));
  q.order = server::parse_order("-score4");
  q.count = true;
  return q;
}

// The same query on each call. The unused generator is there so that the signature fits the
// function pointer run() takes.
server::Query list_query(std::mt19937_64&) {
  server::Query q;
  q.class_name = "bongaro_user";
  q.where = server::parse_where("{\"day4\":123}");
  q.order = server::parse_order("-score4");
  q.limit = 500;
  q.count = true;
  return q;
}

// Each worker sends its next query as soon as the last one returns, so the rate is what this many
// threads can draw from one shared store. A worker writes to its own latency list, which needs no
// lock; the lists are merged after the joins.
void run(server::DataStore& store, const char* name, int threads, double seconds,
         server::Query (*make)(std::mt19937_64&)) {
  std::atomic<bool> stop{false};
  std::vector<std::vector<std::uint32_t>> latencies(static_cast<std::size_t>(threads));
  std::vector<std::thread> workers;
  const auto started = Steady::now();
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      // Fixed seeds that differ by thread: each worker gets its own series of cutoffs, and the
      // series repeat from run to run.
      std::mt19937_64 rng(static_cast<std::uint64_t>(t) + 1);
      while (!stop) {
        const auto q = make(rng);
        // Taken after the query is built, so parsing stays out of the latency, though it does
        // lower the queries per second.
        const auto t0 = Steady::now();
        const auto answer = store.query_json(q);
        latencies[static_cast<std::size_t>(t)].push_back(static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(Steady::now() - t0).count()));
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (auto& w : workers) w.join();
  // Read after the joins, because queries under way when stop is set still finish and are counted.
  const double elapsed = std::chrono::duration<double>(Steady::now() - started).count();
  std::vector<std::uint32_t> all;
  for (const auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  std::sort(all.begin(), all.end());
  // Takes a sample by rank, rounding down, and turns microseconds into milliseconds: with 1000
  // samples p99 is index 989 (0.99 * 999 = 989.01). No samples give 0.
  auto pct = [&](double p) { return all.empty() ? 0.0 : all[static_cast<std::size_t>(p * static_cast<double>(all.size() - 1))] / 1000.0; };
  std::printf("  %-28s %2d threads %9.0f /s  p50 %7.3f ms  p99 %7.3f ms\n", name, threads,
              static_cast<double>(all.size()) / elapsed, pct(0.5), pct(0.99));
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path dir;
  double seconds = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--data-dir") dir = argv[i + 1];
    if (a == "--seconds") seconds = std::stod(argv[i + 1]);
  }
  if (dir.empty() || !std::filesystem::exists(server::database_file(dir))) {
    std::fprintf(stderr, "usage: %s --data-dir DIR [--seconds S]  (DIR filled by bench_server_ranking_load)\n", argv[0]);
    return 2;
  }
  auto storage = std::make_shared<server::SqliteStorage>(server::database_file(dir),
                                                         server::SqliteOptions{.indexes = server::default_sqlite_indexes()});
  // Started once the SQLite file is open, so the figure covers the DataStore constructor alone.
  const auto t0 = Steady::now();
  server::DataStore store(storage);
  std::printf("rank index rebuilt in %.2f s\n", std::chrono::duration<double>(Steady::now() - t0).count());
  for (int threads : {1, 2, 8}) run(store, "rank query (100 results)", threads, seconds, rank_query);
  for (int threads : {1, 2, 8}) run(store, "top-500 list", threads, seconds, list_query);
  return 0;
}
