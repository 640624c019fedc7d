// Moving and copying a store: export of a SQLite class as JSON lines, import of those lines
// into PostgreSQL with COPY (the schema checked on every line), and the online backup of the
// SQLite file. No target: figures for the operator's documentation.
//
//   bench_server_store_move [--records N]

#include "bench/server/ranking_records.h"
#include "server/store/postgres_bulk_load.h"
#include "server/store/postgres_storage.h"
#include "server/store/record_export.h"
#include "server/store/record_import.h"
#include "server/store/store_backup.h"
#include "tests/support/postgres_cluster.h"

#include <cstdlib>
#include <sstream>
#include <thread>

// Fills a SQLite file in a temporary folder, then times three moves on it in turn: the export, the
// backup and the import into PostgreSQL. The export has to come before the import, because the
// lines it gathers in memory are the import's input. The folder and its files go at the end.
int main(int argc, char** argv) {
  std::int64_t records = 100'000;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // A trailing --records without a number fails the i + 1 test and ends in the usage message
    // with exit code 2.
    if (a == "--records" && i + 1 < argc) {
      records = std::atoll(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: %s [--records N]\n", argv[0]);
      return 2;
    }
  }
  using bench_records::seconds_since;
  using bench_records::Steady;
  const auto dir = std::filesystem::temp_directory_path() / ("bongaro-bench-move-" + server::random_hex_key(6));
  std::filesystem::create_directories(dir);
  std::printf("store move with %lld records, %u hardware threads, load average %s\n", static_cast<long long>(records),
              std::thread::hardware_concurrency(), bench_records::load_average().c_str());
  const auto db = dir / "bongaro.sqlite3";
  bench_records::populate(db, records);

  std::string lines;
  {
    // Opened before the clock starts, so opening the store is not part of the export figure; the
    // block closes it again before the backup runs.
    server::SqliteStorage sqlite(db, server::SqliteOptions{.indexes = server::default_sqlite_indexes()});
    const auto started = Steady::now();
    const auto n = server::export_json_lines(sqlite, bench_records::kClass, [&](std::string_view line) {
      lines.append(line);
      // The newline separates the records for the import and counts towards lines.size(), so
      // 50,000,000 bytes in 0.5 s print as 100.0 MB/s.
      lines += '\n';
    });
    const double s = seconds_since(started);
    std::printf("  export from SQLite:         %9lld records in %6.2f s  %9.0f records/s  %6.1f MB/s\n",
                static_cast<long long>(n), s, static_cast<double>(n) / s, static_cast<double>(lines.size()) / s / 1e6);
  }
  {
    const auto started = Steady::now();
    const auto bytes = server::backup_sqlite_store(db, dir / "copy.sqlite3");
    const double s = seconds_since(started);
    std::printf("  backup of SQLite:           %9lld bytes   in %6.2f s  %9.1f MB/s\n", static_cast<long long>(bytes), s,
                static_cast<double>(bytes) / s / 1e6);
  }
  // A failure in here, such as a cluster that does not start, is printed to stderr; the SQLite
  // figures stand, the folder is still removed and the exit code stays 0.
  try {
    bongaro_testing::PostgresCluster cluster(bongaro_testing::PostgresCluster::Options{.durable = true});
    const std::string conninfo = cluster.conninfo(cluster.create_database());
    server::PostgresStorage storage(server::PostgresOptions{conninfo, server::default_sqlite_indexes()});
    const auto schema = server::RecordSchema::game_default();
    std::istringstream in(lines);
    const auto started = Steady::now();
    // Starting the bulk load falls inside the timed span, while the cluster, the storage and the
    // stream's copy of the lines are ready beforehand.
    const auto n = server::import_json_lines(server::begin_postgres_bulk_load(conninfo), bench_records::kClass, in,
                                             server::Clock::now(), &schema);
    const double s = seconds_since(started);
    std::printf("  import into PostgreSQL:     %9lld records in %6.2f s  %9.0f records/s  (COPY, durable cluster)\n",
                static_cast<long long>(n), s, static_cast<double>(n) / s);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "PostgreSQL: %s\n", e.what());
  }
  std::filesystem::remove_all(dir);
  return 0;
}
