// The server under cheap attacks, beside a normal client: TLS connections that trickle a
// request head one byte a second, idle TLS connections, and a header flood. The server runs
// in a child process so that its memory is measured alone. Its data comes in through the
// record import, whose speed is printed too. Then, on a server with the operators' defaults,
// the resource attacks one by one beside a normal player (see hostile_attack.h), and the house
// ads read again, 100 pictures of 4096 x 4096, while a client asks for their manifest.
//
//   bench_server_hostile_clients [--records N] [--slow N] [--idle N] [--seconds S] [--only ATTACK]
//
// --only runs the attacks whose name holds ATTACK (beside the quiet round that measures idle),
// without the cheap attacks before them.

#include "bench/server/hostile_attack.h"
#include "bench/server/load_client.h"
#include "server/ads/ads_catalog.h"
#include "server/store/record_import.h"
#include "server/base/random.h"
#include "server/server.h"
#include "server/store/sqlite_storage.h"
#include "tests/support/postgres_cluster.h"
#include "tests/support/tls_connection.h"

#include <openssl/ssl.h>
#include <poll.h>
#include <spdlog/spdlog.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

using bench_server::LoadClient;
using bench_server::load_average;
using bench_server::seconds_since;
using bench_server::Steady;
using bongaro::testing::TlsConnection;
using server::Clock;

// The generated records and measure()'s filter share this day, so about nine in ten records match
// on day4 and the score bound does the real narrowing.
constexpr int kFestival = 123;

struct Settings {
  std::int64_t records = 200'000;
  int slow = 1000;
  int idle = 1000;
  double seconds = 3.0;
  std::string only;  // the attacks whose name holds it, alone; empty: everything
};

double rss_mb(pid_t pid) { return bench_server::anon_mb(pid); }

// Builds one JSON object without its newline. The scores are exponential with a mean of 2000, so
// many are small and a few are very high; i keeps the names distinct.
std::string record_line(std::mt19937_64& rng, std::int64_t i) {
  std::exponential_distribution<double> score(1.0 / 2000.0);
  return fmt::format(R"({{"name":"ゴリラ{}","day4":{},"score4":{},"day1":120,"score1":{},"totalScore":{}}})", i,
                     rng() % 10 == 0 ? 116 : kFestival, static_cast<int>(score(rng)), static_cast<int>(score(rng)),
                     static_cast<int>(score(rng) * 7));
}

// What the parent learns about the child. It owns stop_fd, the write end of a pipe; after closing
// it the parent still has to wait for pid.
struct Served {
  pid_t pid = 0;
  int port = 0;
  std::string app_key, client_key, cert;
  int stop_fd = -1;
};

// Forks the server; it runs until stop_fd is closed. With `defaults` it runs as an operator
// would start it, limits and all; otherwise the limits that would end the cheap attacks
// before they are measured are lifted.
Served serve(const std::filesystem::path& data_dir, bool defaults = false, const std::string& postgresql = "") {
  int info[2], stop[2];
  if (::pipe(info) != 0 || ::pipe(stop) != 0) std::exit(1);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(info[0]);
    ::close(stop[1]);
    spdlog::set_level(spdlog::level::warn);
    server::ServerOptions o;
    o.data_dir = data_dir;
    o.port = 0;
    o.postgresql = postgresql;
    if (!defaults) {
    // Every attacker here comes from 127.0.0.1 and must stay open for the whole run: the
    // per-address limit and the deadlines would otherwise end them before the measurement.
    o.limits.max_connections_per_address = 100000;
    o.limits.header_timeout = std::chrono::minutes(5);
    o.limits.idle_timeout = std::chrono::minutes(5);
    // The normal client is one address asking as fast as it can; the rate limit would answer
    // most of it with 429 and the figure would measure the limiter, not the front.
    o.rate_limits.enabled = false;
    }
    server::Server s(o);
    s.start();
    const std::string text = fmt::format("{}\n{}\n{}\n{}\n", s.port(), s.app_key(), s.client_key(), s.cert_file().string());
    if (::write(info[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::_Exit(1);
    ::close(info[1]);
    char c;
    while (::read(stop[0], &c, 1) > 0) {
    }
    s.stop();
    std::_Exit(0);
  }
  ::close(info[1]);
  ::close(stop[0]);
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(info[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  ::close(info[0]);
  std::istringstream in(text);
  Served s;
  s.pid = pid;
  s.stop_fd = stop[1];
  in >> s.port >> s.app_key >> s.client_key >> s.cert;
  if (s.port == 0) {
    std::fprintf(stderr, "the server did not start\n");
    std::exit(1);
  }
  return s;
}

struct Latency {
  double rps = 0, p50 = 0, p99 = 0;
  std::uint64_t failures = 0;
};

// One client in a closed loop: each request waits for the previous answer, so the rate follows
// from the latency. The fixed seed gives each call the same sequence of score bounds, which keeps
// the rows comparable.
Latency measure(const Served& s, double seconds) {
  LoadClient client(s.port, s.app_key, s.client_key, s.cert);
  std::mt19937_64 rng(7);
  std::exponential_distribution<double> score(1.0 / 2000.0);
  std::vector<double> ms;
  Latency l;
  const auto started = Steady::now();
  while (seconds_since(started) < seconds) {
    // Doubled braces are fmt's escapes; a score of 1500 gives {"day4":123,"score4":{"$gt":1500}}.
    const std::string where = fmt::format("{{\"day4\":{},\"score4\":{{\"$gt\":{}}}}}", kFestival, static_cast<int>(score(rng)));
    const auto t0 = Steady::now();
    const auto a = client.send("GET", "/2013-09-01/classes/bongaro_user?count=1&limit=1&where=" + server::escape_query_value(where), "");
    // A failed request is counted and its time still enters the percentiles.
    if (a.status != 200) ++l.failures;
    ms.push_back(seconds_since(t0) * 1000.0);
  }
  std::sort(ms.begin(), ms.end());
  l.rps = static_cast<double>(ms.size()) / seconds_since(started);
  // Needs at least one sample, so the run time must be above zero. With 1000 sorted samples p50 is
  // index 500 and p99 index 990.
  l.p50 = ms[ms.size() / 2];
  l.p99 = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  return l;
}

// The column widths match the heading that main() prints.
void print_latency(const char* what, const Latency& l, double rss, const char* target) {
  std::printf("  %-44s %8.0f %8.3f %8.3f %7llu %9.1f  %s\n", what, l.rps, l.p50, l.p99,
              static_cast<unsigned long long>(l.failures), rss, target);
}

std::string source_address(int i) { return fmt::format("127.0.{}.{}", 10 + i / 250, 1 + i % 250); }

// Unsigned requests, each with a fresh session token as long as the header limit allows, from
// 20 addresses on kept-alive connections.
void fresh_token_flood(SSL_CTX* ctx, const bench_server::Target& t, const std::atomic<bool>& stop) {
  std::vector<std::thread> threads;
  for (int k = 0; k < 4; ++k) {
    threads.emplace_back([&, k] {
      std::mt19937_64 rng(static_cast<unsigned>(k));
      for (int round = 0; !stop; ++round) {
        bench_server::SourcedTls c(ctx, t.port, source_address(k * 5 + round % 5));
        for (int i = 0; i < 200 && !stop && c.ok(); ++i) {
          std::string token(15000, 'a');
          for (int j = 0; j < 16; ++j) token[static_cast<std::size_t>(j)] = static_cast<char>('a' + rng() % 26);
          c.write(fmt::format("GET /2013-09-01/classes/bongaro_user HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                              "X-NCMB-Apps-Session-Token: {}\r\n\r\n",
                              token));
          c.read_answer();
        }
      }
    });
  }
  for (auto& th : threads) th.join();
}

// Signed POSTs of bodies just under the 1 MiB limit to made-up classes, from one address.
void disk_fill(SSL_CTX* ctx, const bench_server::Target& t, const std::atomic<bool>& stop) {
  std::vector<std::thread> threads;
  const std::string body = "{\"blob\":\"" + std::string((1 << 20) - 64, 'b') + "\"}";
  for (int k = 0; k < 3; ++k) {
    threads.emplace_back([&, k] {
      while (!stop) {
        bench_server::SourcedTls c(ctx, t.port, "127.0.9.1");
        for (int i = 0; i < 100 && !stop && c.ok(); ++i) {
          c.write(bench_server::signed_request(t, "POST", "/2013-09-01/classes/Anything" + std::to_string(k), body));
          c.read_answer();
        }
      }
    });
  }
  for (auto& th : threads) th.join();
}

// Anonymous sign-ups with fresh ids from 10 addresses.
void sign_up_flood(SSL_CTX* ctx, const bench_server::Target& t, const std::atomic<bool>& stop) {
  std::vector<std::thread> threads;
  for (int k = 0; k < 10; ++k) {
    threads.emplace_back([&, k] {
      for (int round = 0; !stop; ++round) {
        bench_server::SourcedTls c(ctx, t.port, source_address(100 + k));
        for (int i = 0; i < 100 && !stop && c.ok(); ++i) {
          const std::string body = fmt::format(R"({{"authData":{{"anonymous":{{"id":"flood-{}-{}-{}"}}}}}})", k, round, i);
          c.write(bench_server::signed_request(t, "POST", "/2013-09-01/users", body));
          c.read_answer();
        }
      }
    });
  }
  for (auto& th : threads) th.join();
}

// 100 creatives with pictures of the largest size accepted, under 4 MB each (bands that deflate
// well but decode to 64 MB each), in the server's ads folder. Returns the MB of PNG the catalog
// holds once it has them.
double write_big_ads(const std::filesystem::path& folder) {
  constexpr int kSide = server::kMaxAdPictureSide;
  std::vector<unsigned char> pixels(static_cast<std::size_t>(kSide) * kSide * 3);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      for (int c = 0; c < 3; ++c)
        pixels[(static_cast<std::size_t>(y) * kSide + x) * 3 + c] = static_cast<unsigned char>((x / 16 + y / 16 + c * 40) % 256);
  std::string png;
  stbi_write_png_to_func([](void* out, void* data, int n) { static_cast<std::string*>(out)->append(static_cast<char*>(data), n); },
                         &png, kSide, kSide, 3, pixels.data(), kSide * 3);
  std::string manifest = R"({"creatives":[)";
  for (int i = 0; i < 100; ++i) {
    std::ofstream(folder / fmt::format("big{}.png", i), std::ios::binary) << png;
    manifest += fmt::format(R"({}{{"id":"big{}","kind":"banner","picture":"big{}.png","url":"https://x.example/","weight":1}})",
                            i ? "," : "", i, i);
  }
  std::ofstream(folder / "manifest.json", std::ios::binary) << manifest + "]}";
  const double mb = static_cast<double>(png.size()) / (1024.0 * 1024.0);
  std::printf("  (100 pictures of %d x %d, %.1f MB each as PNG)\n", kSide, kSide, mb);
  return 100 * mb;
}

// Reads of the ads manifest during a reload of the big pictures: how many, how many showed no
// creative, and the slowest.
struct AdReads {
  int reads = 0, empty = 0;
  double max_ms = 0;
};

// Touches every picture and the manifest again and again, so that the server reads the folder
// anew and decodes every picture each time, while a client from 127.0.9.1 asks for the manifest.
void ads_reload(SSL_CTX* ctx, const bench_server::Target& t, const std::atomic<bool>& stop, AdReads& reads) {
  const auto folder = t.data_dir / "ads";
  std::thread asker([&] {
    std::unique_ptr<bench_server::SourcedTls> c;
    while (!stop) {
      if (!c || !c->ok()) c = std::make_unique<bench_server::SourcedTls>(ctx, t.port, "127.0.9.1");
      const auto t0 = Steady::now();
      std::size_t bytes = 0;
      if (c->write(bench_server::signed_request(t, "GET", "/bongaro/ads/manifest.json")) && c->read_answer(&bytes) == 200) {
        ++reads.reads;
        reads.empty += bytes < 100;  // {"creatives":[]}
      }
      reads.max_ms = std::max(reads.max_ms, std::chrono::duration<double, std::milli>(Steady::now() - t0).count());
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  for (int round = 0; !stop; ++round) {
    const auto when = std::filesystem::file_time_type::clock::now();
    for (int i = 0; i < 100; ++i) std::filesystem::last_write_time(folder / fmt::format("big{}.png", i), when);
    std::filesystem::last_write_time(folder / "manifest.json", when);
    for (int i = 0; i < 20 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  asker.join();
}

// A PostgreSQL that stops answering (its processes stopped, while its TCP is still
// acknowledged, so that no network timeout notices) beside the player, and sign-ups that keep
// coming from 4 addresses: the rank counts come from memory, the writes fail with 503.
void hung_postgres(SSL_CTX* ctx, double seconds) {
  std::unique_ptr<bongaro_testing::PostgresCluster> cluster;
  try {
    cluster = std::make_unique<bongaro_testing::PostgresCluster>(bongaro_testing::PostgresCluster::Options{});
  } catch (const std::exception& e) {
    std::printf("  (a hung PostgreSQL: left out, no cluster: %s)\n", e.what());
    return;
  }
  const auto dir = std::filesystem::temp_directory_path() / ("bongaro-bench-hostile-pg-" + server::random_hex_key(6));
  std::filesystem::create_directories(dir);
  const Served s = serve(dir, true, cluster->conninfo(cluster->create_database()));
  const bench_server::Target t{s.port, s.app_key, s.client_key, s.pid, dir};
  // The player's ranking list is read into memory at its second query.
  for (int i = 0; i < 3; ++i) {
    bench_server::SourcedTls c(ctx, t.port, "127.0.0.1");
    if (c.write(bench_server::signed_request(t, "GET", bench_server::rank_count_target()))) c.read_answer();
  }
  std::mutex mutex;
  std::vector<double> write_ms;
  int refused = 0, other = 0;
  std::map<int, int> statuses;
  const auto f = bench_server::run_attack(ctx, t, seconds, [&](const std::atomic<bool>& stop) {
    cluster->signal_all(SIGSTOP);
    std::vector<std::thread> writers;
    for (int k = 0; k < 4; ++k) {
      writers.emplace_back([&, k] {
        for (int i = 0; !stop; ++i) {
          const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
          const auto t0 = std::chrono::steady_clock::now();
          bench_server::SourcedTls c(ctx, t.port, fmt::format("127.0.9.{}", k + 1), std::chrono::seconds(30));
          const std::string body = fmt::format(R"({{"authData":{{"anonymous":{{"id":"hung-{}-{}"}}}}}})", k, i);
          const int status = c.write(bench_server::signed_request(t, "POST", "/2013-09-01/users", body)) ? c.read_answer() : 0;
          std::lock_guard lock(mutex);
          write_ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
          ++(status == 503 ? refused : other);
          ++statuses[status];
          std::this_thread::sleep_until(next);
        }
      });
    }
    for (auto& w : writers) w.join();
    cluster->signal_all(SIGCONT);
  });
  bench_server::print_attack(fmt::format("PostgreSQL stopped {:.0f} s, sign-ups from 4 addr", seconds), f);
  std::sort(write_ms.begin(), write_ms.end());
  const double slowest = write_ms.empty() ? 0 : write_ms.back() / 1000;
  std::string seen;
  for (const auto& [status, n] : statuses) seen += fmt::format(" {}x{}", n, status);
  std::printf("    writes meanwhile: %d answered 503, %d otherwise (%s); slowest answer %.1f s   target: 503 within 10 s: %s\n",
              refused, other, seen.c_str() + 1, slowest, refused > 0 && other == 0 && slowest < 10 ? "met" : "MISSED");
  // Back: a write goes through again.
  bench_server::SourcedTls c(ctx, t.port, "127.0.9.9", std::chrono::seconds(30));
  const int status = c.write(bench_server::signed_request(t, "POST", "/2013-09-01/users",
                                                          R"({"authData":{"anonymous":{"id":"after-the-hang"}}})"))
                         ? c.read_answer()
                         : 0;
  std::printf("    a sign-up once it answers again: %d   target: 201: %s\n", status, status == 201 ? "met" : "MISSED");
  ::close(s.stop_fd);
  int child = 0;
  ::waitpid(s.pid, &child, 0);
  std::filesystem::remove_all(dir);
}

// The attacks of the table, each beside the normal player, on a server started as operators do.
void attacks(SSL_CTX* ctx, const std::filesystem::path& dir, const Settings& settings) {
  const Served s = serve(dir, true);
  const bench_server::Target t{s.port, s.app_key, s.client_key, s.pid, dir};
  const double seconds = std::max(settings.seconds, 5.0);
  auto wanted = [&](std::string_view label) { return label.find(settings.only) != std::string_view::npos; };
  bench_server::print_attack_header();
  const auto quiet = bench_server::run_attack(ctx, t, seconds, [](const std::atomic<bool>&) {});
  bench_server::print_attack("none", quiet);
  // The server at rest, with its data and a player served: what "twice idle" is measured by.
  const double idle = quiet.before_mb;
  std::printf("  (idle: %.0f MB of anonymous memory, %.0f MB once the allocator has given back what it keeps)\n", idle,
              quiet.after_mb);
  if (wanted("unsigned, fresh 15 KB session tokens, 20 addr"))
  bench_server::print_attack("unsigned, fresh 15 KB session tokens, 20 addr",
                             bench_server::run_attack(ctx, t, seconds, [&](const std::atomic<bool>& stop) {
                               fresh_token_flood(ctx, t, stop);
                             }, idle));
  // The database may grow by what the quotas allow: nothing for made-up classes, and for
  // sign-ups a sixth of the hour's 500 at once from each of 10 addresses, three objects and
  // their log pages each (the folder's size counts SQLite's write-ahead log too).
  if (wanted("1 MiB bodies to made-up classes, 1 addr"))
  bench_server::print_attack("1 MiB bodies to made-up classes, 1 addr",
                             bench_server::run_attack(ctx, t, seconds, [&](const std::atomic<bool>& stop) {
                               disk_fill(ctx, t, stop);
                             }, idle),
                             0.5);
  if (wanted("anonymous sign-ups, 10 addr"))
  bench_server::print_attack("anonymous sign-ups, 10 addr",
                             bench_server::run_attack(ctx, t, seconds, [&](const std::atomic<bool>& stop) {
                               sign_up_flood(ctx, t, stop);
                             }, idle),
                             10.0);
  // Expensive queries from one address, 20 a second: a filter no index serves, sorted, deep.
  if (wanted("expensive queries 20/s, 1 addr"))
  bench_server::print_attack("expensive queries 20/s, 1 addr",
                             bench_server::run_attack(ctx, t, seconds, [&](const std::atomic<bool>& stop) {
                               const std::string ask =
                                   "/2013-09-01/classes/bongaro_user?limit=1000&skip=9000&order=-totalScore&where=" +
                                   server::escape_query_value(R"({"name":{"$ne":"x"}})");
                               std::vector<std::thread> askers;
                               for (int k = 0; k < 4; ++k) {
                                 askers.emplace_back([&] {
                                   bench_server::SourcedTls c(ctx, t.port, "127.0.7.1");
                                   while (!stop && c.ok()) {
                                     const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
                                     c.write(bench_server::signed_request(t, "GET", ask));
                                     c.read_answer();
                                     std::this_thread::sleep_until(next);
                                   }
                                 });
                               }
                               for (auto& a : askers) a.join();
                             }, idle));
  // Readers that ask for the largest answer the game's class gives and never read it.
  if (wanted("200 slow readers of 1,000 records, 2 addr"))
  bench_server::print_attack("200 slow readers of 1,000 records, 2 addr",
                             bench_server::run_attack(ctx, t, seconds, [&](const std::atomic<bool>& stop) {
                               std::vector<std::unique_ptr<bench_server::SourcedTls>> readers;
                               const std::string ask =
                                   "/2013-09-01/classes/bongaro_user?limit=1000&order=-totalScore&where=" +
                                   server::escape_query_value(R"({"name":{"$ne":"x"}})");
                               for (int i = 0; i < 200 && !stop; ++i) {
                                 readers.push_back(std::make_unique<bench_server::SourcedTls>(
                                     ctx, t.port, i % 2 ? "127.0.8.1" : "127.0.8.2"));
                                 readers.back()->write(bench_server::signed_request(t, "GET", ask));
                               }
                               while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(50));
                             }, idle));
  if (wanted("10,000 idle bare TCP connections, 50 addr"))
  bench_server::print_attack("10,000 idle bare TCP connections, 50 addr",
                             bench_server::run_attack(ctx, t, seconds, [&](const std::atomic<bool>& stop) {
                               bench_server::hold_idle_tcp(t.port, 10000, 50, 0, stop);
                             }, idle));
  // 300 idle TLS connections from one address, and the fresh connections from that address
  // too: a second client behind the same NAT.
  if (wanted("300 idle TLS from 127.0.0.2, fresh ones from it"))
  bench_server::print_attack(
      "300 idle TLS from 127.0.0.2, fresh ones from it",
      bench_server::run_attack(
          ctx, t, seconds,
          [&](const std::atomic<bool>& stop) {
            std::vector<std::unique_ptr<bench_server::SourcedTls>> held;
            while (!stop) {
              held.erase(std::remove_if(held.begin(), held.end(), [](auto& c) { return !c->ok(); }), held.end());
              // One read each tells a closed one (the server's idle deadline or an eviction).
              for (auto& c : held) {
                pollfd p{c->fd(), POLLIN, 0};
                if (::poll(&p, 1, 0) > 0) c->read_answer();
              }
              while (held.size() < 300 && !stop) held.push_back(std::make_unique<bench_server::SourcedTls>(ctx, t.port, "127.0.0.2"));
              std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
          },
          idle, "127.0.0.2"));
  // The server keeps the pictures it serves: its idle size grows by them.
  if (wanted("ads reloading 100 pictures of 4096x4096")) {
  const double pictures_mb = write_big_ads(dir / "ads");
  AdReads ad_reads;
  bench_server::print_attack("ads reloading 100 pictures of 4096x4096",
                             bench_server::run_attack(ctx, t, seconds, [&](const std::atomic<bool>& stop) {
                               ads_reload(ctx, t, stop, ad_reads);
                             }, idle + pictures_mb));
  std::printf("  (ads manifest meanwhile: %d reads, %d without creatives (target 0), slowest %.1f ms; idle counted with\n"
              "   the %.0f MB of pictures served)\n",
              ad_reads.reads, ad_reads.empty, ad_reads.max_ms, pictures_mb);
  }
  if (wanted("PostgreSQL stopped")) hung_postgres(ctx, 8.0);
  ::close(s.stop_fd);
  int child = 0;
  ::waitpid(s.pid, &child, 0);
}

void cheap_attacks(SSL_CTX* ctx, const std::filesystem::path& dir, const Settings& settings);

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&] { return bench_server::option_value(argc, argv, i); };
    if (a == "--records") {
      settings.records = std::stoll(next());
    } else if (a == "--slow") {
      settings.slow = std::stoi(next());
    } else if (a == "--idle") {
      settings.idle = std::stoi(next());
    } else if (a == "--seconds") {
      settings.seconds = std::stod(next());
    } else if (a == "--only") {
      settings.only = next();
    } else {
      std::fprintf(stderr, "usage: %s [--records N] [--slow N] [--idle N] [--seconds S] [--only ATTACK]\n", argv[0]);
      return 2;
    }
  }
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  std::signal(SIGPIPE, SIG_IGN);
  spdlog::set_level(spdlog::level::warn);
  const auto dir = std::filesystem::temp_directory_path() / ("bongaro-bench-hostile-" + server::random_hex_key(6));
  std::filesystem::create_directories(dir);
  std::printf("bongaro-server under hostile clients, %u hardware threads, load average %s\n",
              std::thread::hardware_concurrency(), load_average().c_str());

  {
    std::mt19937_64 rng(20240501);
    std::string lines;
    for (std::int64_t i = 0; i < settings.records; ++i) lines += record_line(rng, i) + "\n";
    // Into the server's database with its default member indexes, and for comparison into one
    // without them: SQLite evaluates each indexed member's expression for every row.
    for (const bool indexed : {true, false}) {
      const auto file = indexed ? server::database_file(dir) : dir / "unindexed.sqlite3";
      std::istringstream in(lines);
      server::SqliteStorage storage(file, indexed ? server::SqliteOptions{.indexes = server::default_sqlite_indexes()}
                                                  : server::SqliteOptions{});
      const auto started = Steady::now();
      const auto n = server::import_json_lines(storage, "bongaro_user", in, Clock::now());
      const double rate = static_cast<double>(n) / seconds_since(started);
      std::printf("%s  import of %lld JSON lines, %-26s %8.0f records/s   target >= 100000/s  %s\n",
                  indexed ? "\n" : "", static_cast<long long>(n),
                  indexed ? "the default member indexes:" : "no member indexes:", rate, rate >= 100000 ? "met" : "MISSED");
    }
    std::filesystem::remove(dir / "unindexed.sqlite3");
    std::filesystem::remove(dir / "unindexed.sqlite3-wal");
    std::filesystem::remove(dir / "unindexed.sqlite3-shm");
  }

  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  if (settings.only.empty()) cheap_attacks(ctx, dir, settings);
  attacks(ctx, dir, settings);
  SSL_CTX_free(ctx);
  std::filesystem::remove_all(dir);
  std::printf("\n  load average at the end: %s (other work on the machine takes its share of the cores)\n",
              load_average().c_str());
  return 0;
}

namespace {

// The cheap attacks on a server with its limits lifted: slow headers, idle TLS, a header flood.
void cheap_attacks(SSL_CTX* ctx, const std::filesystem::path& dir, const Settings& settings) {
  const Served s = serve(dir);
  std::printf("\n  %-44s %8s %8s %8s %7s %9s  %s\n", "normal client's rank count (limit=1)", "req/s", "p50 ms", "p99 ms",
              "errors", "anon MB", "target");
  print_latency("alone", measure(s, settings.seconds), rss_mb(s.pid), "");

  std::vector<std::unique_ptr<TlsConnection>> idle, slow;
  for (int i = 0; i < settings.idle; ++i) idle.push_back(std::make_unique<TlsConnection>(ctx, s.port));
  for (int i = 0; i < settings.slow; ++i) {
    slow.push_back(std::make_unique<TlsConnection>(ctx, s.port));
    slow.back()->write("GET /2013-09-01/classes/bongaro_user?count=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
  }
  const auto opened = std::count_if(idle.begin(), idle.end(), [](auto& c) { return c->ok(); }) +
                      std::count_if(slow.begin(), slow.end(), [](auto& c) { return c->ok(); });
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    while (!stop) {
      for (auto& c : slow) c->write("a");  // one header byte a second on each
      for (int i = 0; i < 10 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const auto under_attack = measure(s, settings.seconds);
  const double attacked_rss = rss_mb(s.pid);
  const std::string label = fmt::format("beside {} slow-header and {} idle TLS", settings.slow, settings.idle);
  print_latency(label.c_str(), under_attack, attacked_rss,
                fmt::format("p99 < 50 ms, < 300 MB: {}",
                            under_attack.p99 < 50 && attacked_rss < 300 && under_attack.failures == 0 ? "met" : "MISSED")
                    .c_str());
  const auto still_open = std::count_if(slow.begin(), slow.end(), [](auto& c) { return c->ok(); });
  std::printf("  (%lld of %d attacking connections opened; %lld slow ones still open at the end)\n",
              static_cast<long long>(opened), settings.slow + settings.idle, static_cast<long long>(still_open));
  stop = true;
  trickle.join();
  idle.clear();
  slow.clear();
  std::this_thread::sleep_for(std::chrono::seconds(1));

  // Header flood: header lines without end, 1 MiB a connection, 20 connections one after the other.
  const double before_flood = rss_mb(s.pid);
  std::string answer;
  std::size_t sent_total = 0;
  for (int round = 0; round < 20; ++round) {
    TlsConnection flood(ctx, s.port);
    flood.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    std::size_t sent = 0;
    const std::string line = "X-Flood: " + std::string(90, 'f') + "\r\n";
    std::string chunk;
    while (chunk.size() < 4096) chunk += line;
    while (sent < (std::size_t{1} << 20) && flood.write(chunk)) sent += chunk.size();
    sent_total += sent;
    if (round == 0) answer = flood.read_some(2000);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const double after_flood = rss_mb(s.pid);
  const auto status = answer.substr(0, answer.find("\r\n"));
  const double growth = (after_flood - before_flood) / before_flood * 100.0;
  std::printf("\n  header flood: %zu KiB of header lines in 20 connections; first answer: %s\n", sent_total / 1024,
              status.empty() ? "(none read)" : status.c_str());
  std::printf("  server memory %.1f MB before, %.1f MB after (%+.1f %%)   target: cut at the 16 KiB header limit (431), "
              "grown 10 %% at most: %s\n",
              before_flood, after_flood, growth,
              status.rfind("HTTP/1.1 431", 0) == 0 && growth <= 10 ? "met" : "MISSED");

  ::close(s.stop_fd);
  int child = 0;
  ::waitpid(s.pid, &child, 0);
}

}  // namespace
