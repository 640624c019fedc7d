// The record import with the server's default member indexes: a large import into an empty
// table, then a small one into the table it left (which must not pay for rebuilding its
// indexes). The file is read from memory, so that the figures are the import's own.
// --load picks the transaction: "sole" (the import command's: the file to itself, rows and
// indexes committed apart, rollback journal during the load), "sole-wal" (the same in WAL),
// "shared" (one transaction, as any other writer).
//
//   bench_server_record_import [--records N] [--small N] [--load sole|sole-wal|shared]

#include "bench/server/ranking_records.h"
#include "server/store/record_import.h"

#include <cstdlib>
#include <sstream>
#include <thread>

namespace {

using bench_records::load_average;
using bench_records::seconds_since;
using bench_records::Steady;

std::string lines_of(std::int64_t first, std::int64_t n) {
  std::mt19937_64 rng(static_cast<std::uint64_t>(20240501 + first));
  std::string lines;
  for (std::int64_t i = first; i < first + n; ++i) lines += bench_records::record_json(rng, i) + "\n";
  return lines;
}

double import_rate(server::SqliteStorage& storage, const std::string& lines, const std::string& load) {
  std::istringstream in(lines);
  const auto started = Steady::now();
  auto txn = load == "shared" ? storage.begin_write()
                              : storage.begin_sole_bulk_load({.rollback_journal = load == "sole"});
  const auto n = server::import_json_lines(std::move(txn), bench_records::kClass, in, server::Clock::now());
  return static_cast<double>(n) / seconds_since(started);
}

}  // namespace

int main(int argc, char** argv) {
  std::int64_t records = 1'000'000;
  std::int64_t small = 10'000;
  std::string load = "sole";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--records" && i + 1 < argc) {
      records = std::atoll(argv[++i]);
    } else if (a == "--small" && i + 1 < argc) {
      small = std::atoll(argv[++i]);
    } else if (a == "--load" && i + 1 < argc && (std::string(argv[i + 1]) == "sole" ||
                                                 std::string(argv[i + 1]) == "sole-wal" ||
                                                 std::string(argv[i + 1]) == "shared")) {
      load = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--records N] [--small N] [--load sole|sole-wal|shared]\n", argv[0]);
      return 2;
    }
  }
  const auto dir = std::filesystem::temp_directory_path() / ("bongaro-bench-import-" + server::random_hex_key(6));
  std::filesystem::create_directories(dir);
  std::printf("record import with the default member indexes, %s transaction, %u hardware threads, load average %s\n",
              load.c_str(), std::thread::hardware_concurrency(), load_average().c_str());
  {
    server::SqliteStorage storage(dir / "bongaro.sqlite3",
                                  server::SqliteOptions{.indexes = server::default_sqlite_indexes()});
    const double big = import_rate(storage, lines_of(0, records), load);
    std::printf("  %9lld records into an empty table:      %9.0f records/s   target >= 100000/s  %s  (load %s)\n",
                static_cast<long long>(records), big, big >= 100000 ? "met" : "MISSED", load_average().c_str());
    const double rate = import_rate(storage, lines_of(records, small), load);
    std::printf("  %9lld records into those %lld:  %9.0f records/s   (load %s)\n", static_cast<long long>(small),
                static_cast<long long>(records), rate, load_average().c_str());
  }
  std::filesystem::remove_all(dir);
  return 0;
}
