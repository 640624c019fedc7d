/*
 * Turns one JSON request into the work of an operator's command and passes the output on through
 * the reply. The handler built here reads the command name, checks the members that command needs
 * and then works on the store, writing lines as they come or, for a backup, sending a file. It
 * reports failure by throwing, and its caller makes the closing status from that. Stats, masking
 * and export are plain functions as well, which write to a line sink or return their line.
 */
#include "server/ops/control_commands.h"

#include "server/api/ads_api.h"
#include "server/base/json_input.h"
#include "server/store/postgres_bulk_load.h"
#include "server/store/record_export.h"
#include "server/store/store_backup.h"

#include <atomic>
#include <stdexcept>
#include <unistd.h>

namespace server {

void stats_lines(Storage& storage, const std::filesystem::path& data_dir, const LineSink& line) {
  std::int64_t total = 0;
  for (const auto& [name, n] : storage.class_counts()) {
    line(name + "\t" + std::to_string(n));
    total += n;
  }
  line("total\t" + std::to_string(total));
  // The house ads' counts, once something was counted.
  const auto counts = ads_folder(data_dir) / kAdsStatsFile;
  // This overload does not throw, so a path that cannot be checked counts as absent and the stats
  // end after the total.
  std::error_code ec;
  if (!std::filesystem::exists(counts, ec)) return;
  AdStats ads(counts, true);
  const auto rows = ads.rows();
  if (rows.empty()) return;
  line("");
  line("ads\tday\tcreative\timpressions\tclicks\trewards");
  for (const auto& r : rows) {
    line("ads\t" + r.day + "\t" + r.creative + "\t" + std::to_string(r.impressions) + "\t" + std::to_string(r.clicks) +
         "\t" + std::to_string(r.rewards));
  }
}

std::string mask_records(DataStore& store, const std::string& name, bool on) {
  // The member is stored as the number 1 or 0, not as a JSON boolean.
  const auto n = store.set_member_where("bongaro_user", "name", name, "mask", on ? 1 : 0);
  return std::string("mask ") + (on ? "on" : "off") + ": " + std::to_string(n) + " record" + (n == 1 ? "" : "s") +
         " named \"" + name + "\"";
}

namespace {
std::string string_member(const nlohmann::json& request, const char* name) {
  const auto it = request.find(name);
  if (it == request.end() || !it->is_string()) throw std::invalid_argument(std::string("the request needs \"") + name + "\"");
  return it->get<std::string>();
}
}  // namespace

std::int64_t export_class(Storage& storage, const std::string& postgresql, const std::string& class_name,
                          const LineSink& line) {
  if (!postgresql.empty()) return export_postgres_json_lines(postgresql, class_name, line);
  return export_json_lines(storage, class_name, line);
}

// The handler keeps a reference to the store, which therefore has to outlive it, but owns the
// paths and the connection string.
ControlHandler control_commands(DataStore& store, std::filesystem::path data_dir, std::filesystem::path sqlite_file,
                                std::string postgresql) {
  return [&store, data_dir = std::move(data_dir), sqlite_file = std::move(sqlite_file),
          postgresql = std::move(postgresql)](const nlohmann::json& request, ControlReply& reply) {
    const auto command = string_member(request, "command");
    const auto line = [&reply](std::string_view text) { reply.line(text); };
    if (command == "stats") {
      stats_lines(store.storage(), data_dir, line);
    } else if (command == "mask") {
      // Only a JSON true or false passes: a 1 or a "true" is refused before a record changes.
      const auto on = request.find("on");
      if (on == request.end() || !on->is_boolean()) throw std::invalid_argument("the request needs \"on\"");
      reply.line(mask_records(store, string_member(request, "name"), on->get<bool>()));
    } else if (command == "export") {
      const auto class_name = string_member(request, "class");
      if (!is_valid_name(class_name)) throw std::invalid_argument("\"" + class_name + "\" is not a class name");
      export_class(store.storage(), postgresql, class_name, line);
    } else if (command == "backup") {
      if (sqlite_file.empty()) throw std::invalid_argument("backup copies a SQLite store; this server uses PostgreSQL");
      // Copied in the folder first (owner-only, on the server's disk), then sent.
      static std::atomic<int> counter{0};
      // Connections are served on threads of their own, so two backups can run at once; the shared
      // counter gives each its own file, backup-812-0.sqlite3 and then backup-812-1.sqlite3 in
      // process 812.
      const auto copy = data_dir / ("backup-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".sqlite3");
      try {
        backup_sqlite_store(sqlite_file, copy);
        reply.file(copy);
      } catch (...) {
        std::filesystem::remove(copy);
        throw;
      }
      std::filesystem::remove(copy);
    } else {
      throw std::invalid_argument("unknown command \"" + command + "\"");
    }
  };
}

}  // namespace server
