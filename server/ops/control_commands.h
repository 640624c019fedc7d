#pragma once
// What the operator's commands do, the same whether the running server does it for them
// (through its control socket) or they do it on the files of a folder no server holds.

#include "server/ops/control_socket.h"
#include "server/data/data_store.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace server {

using LineSink = std::function<void(std::string_view)>;

// The number of objects of every class and the house ads' counts per day, as stats prints them.
void stats_lines(Storage& storage, const std::filesystem::path& data_dir, const LineSink& line);

// Sets "mask" on every bongaro_user record named `name`; the line mask prints. Through the
// store, so that its rank index and cached answers change with the records.
std::string mask_records(DataStore& store, const std::string& name, bool on);

// The requests of the control socket: {"command": "stats"}, {"command": "mask", "name": N,
// "on": true|false}, {"command": "export", "class": C}, {"command": "backup"} (the copy is sent
// as data; SQLite only). The store is in sqlite_file, or in PostgreSQL at postgresql.
ControlHandler control_commands(DataStore& store, std::filesystem::path data_dir, std::filesystem::path sqlite_file,
                                std::string postgresql);

// Every object of the class in export's form from one snapshot: PostgreSQL through a cursor
// when postgresql is given, else from storage.
std::int64_t export_class(Storage& storage, const std::string& postgresql, const std::string& class_name,
                          const LineSink& line);

}  // namespace server
