#pragma once
// The bongaro-server command line.

#include "server/server_options.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace server {

struct CliCommand {
  enum class Kind { serve, help, version, mask, stats, import_records, export_records, backup, admin_token } kind = Kind::serve;
  ServerOptions options;
  std::string mask_name;  // mask
  bool mask_on = false;   // mask
  std::string import_class;                // import, export
  std::filesystem::path import_file;       // import; export (empty: standard output)
  std::filesystem::path backup_file;       // backup
  std::string log_level = "info";
};

// Parses the arguments after the program name. The client key is never taken from the
// command line: --client-key-file, else the environment value client_key_env (normally
// $BONGARO_CLIENT_KEY), else the data folder. Throws std::invalid_argument with a message
// for the operator.
CliCommand parse_command_line(const std::vector<std::string>& args, const char* client_key_env);

std::string usage_text();

// Runs mask or stats through the server that holds the data folder, or, when none does, on its
// files. Returns the exit status.
int run_mask(const CliCommand& command, std::ostream& out);
int run_stats(const CliCommand& command, std::ostream& out);
int run_import(const CliCommand& command, std::ostream& out);
// Through the running server when one holds the data folder, else on its files. The records go
// to the file, or to out without one (then the summary goes to summary).
int run_export(const CliCommand& command, std::ostream& out, std::ostream& summary);
int run_backup(const CliCommand& command, std::ostream& out);
// Makes a new console sign-in token, prints it once and keeps only its hash.
int run_admin_token(const CliCommand& command, std::ostream& out);

// The whole program: parses, then serves until SIGINT or SIGTERM, or runs a command.
int run_cli(int argc, char** argv);

}  // namespace server
