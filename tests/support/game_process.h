#pragma once
// Runs the built game executable as a person or a CI job would and collects what it prints.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace bongaro::testing {

// The `bongaro` built beside the running test executable (build/<preset>/app/bongaro).
inline std::filesystem::path game_binary() {
  return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "app" / "bongaro";
}

struct GameRun {
  int status = -1;  // exit status; -1 when it did not exit normally
  std::string out;  // standard output, and the log too when asked
};

// `args` are appended to the command line as they are (the caller quotes nothing unsafe: temporary
// paths of its own). `with_log`: the log (standard error) joins the output.
inline GameRun run_game(const std::string& args, bool with_log = true) {
  std::string cmd = game_binary().string() + " " + args + (with_log ? " 2>&1" : " 2>/dev/null");
  GameRun r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf{};
  std::size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

}  // namespace bongaro::testing
