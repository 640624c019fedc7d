#pragma once
// Where the processes of a multi-process benchmark run, and the CPU time they use: each
// server process can be held to hardware threads of its own, as if it ran on a small machine
// of its own, with the load generator and the database on the threads left over.

#include <sched.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace bench_server {

// Hardware threads first .. first + count - 1.
struct CpuRange {
  int first = 0;
  int count = 0;

  cpu_set_t set() const {
    cpu_set_t s;
    CPU_ZERO(&s);
    for (int c = first; c < first + count; ++c) CPU_SET(c, &s);
    return s;
  }
  std::string text() const { return count == 1 ? fmt::format("{}", first) : fmt::format("{}-{}", first, first + count - 1); }
};

// Threads 0 .. processes * per_process - 1 go per_process to each server process, in order;
// the rest to the clients and the database. Empty when fewer than two would be left.
struct Placement {
  int per_process = 0;
  std::vector<CpuRange> servers;
  CpuRange rest;

  static std::optional<Placement> pinned(int processes, int per_process, int threads) {
    if (per_process < 1 || processes * per_process > threads - 2) return std::nullopt;
    Placement p;
    p.per_process = per_process;
    for (int i = 0; i < processes; ++i) p.servers.push_back(CpuRange{i * per_process, per_process});
    p.rest = CpuRange{processes * per_process, threads - processes * per_process};
    return p;
  }
};

// Holds a process (0: the calling thread, and the threads it starts afterwards) to a range.
inline bool pin(pid_t pid, const CpuRange& range) {
  const cpu_set_t s = range.set();
  return ::sched_setaffinity(pid, sizeof s, &s) == 0;
}

// The fields of /proc/PID/stat after the command name (field 3, the state, first); empty when
// the process is gone.
inline std::vector<std::string> stat_fields(pid_t pid) {
  std::ifstream in(fmt::format("/proc/{}/stat", pid));
  std::string line;
  if (!std::getline(in, line)) return {};
  const auto close = line.rfind(')');  // the name may hold spaces and parentheses
  if (close == std::string::npos) return {};
  std::istringstream rest(line.substr(close + 1));
  std::vector<std::string> fields;
  for (std::string f; rest >> f;) fields.push_back(f);
  return fields;
}

// User and system time a process has used, all its threads, in seconds (0 when it is gone).
inline double process_cpu_seconds(pid_t pid) {
  const auto f = stat_fields(pid);
  if (f.size() < 13) return 0;
  const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
  return (std::stod(f[11]) + std::stod(f[12])) / ticks;  // utime, stime: fields 14 and 15
}

inline pid_t parent_of(pid_t pid) {
  const auto f = stat_fields(pid);
  return f.size() < 2 ? 0 : static_cast<pid_t>(std::stol(f[1]));
}

// This process's own CPU time so far, in seconds.
inline double own_cpu_seconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

// A process and its children as they are now.
inline std::vector<pid_t> process_and_children(pid_t parent) {
  std::vector<pid_t> pids = {parent};
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const auto name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const auto pid = static_cast<pid_t>(std::stol(name));
    if (parent_of(pid) == parent) pids.push_back(pid);
  }
  return pids;
}

// The CPU time of some processes so far, each on its own.
inline std::map<pid_t, double> cpu_seconds_of(const std::vector<pid_t>& pids) {
  std::map<pid_t, double> seconds;
  for (const pid_t p : pids) seconds[p] = process_cpu_seconds(p);
  return seconds;
}

// What they have used since: a process that ended meanwhile counts as nothing.
inline double cpu_seconds_since(const std::map<pid_t, double>& before) {
  double used = 0;
  for (const auto& [pid, then] : before) used += std::max(0.0, process_cpu_seconds(pid) - then);
  return used;
}

// Time the hardware threads of a range have spent busy so far (user, system and interrupts,
// anyone's), in seconds.
inline double busy_seconds(const CpuRange& range) {
  std::ifstream in("/proc/stat");
  const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
  double busy = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("cpu", 0) != 0 || line.size() < 4 || line[3] < '0' || line[3] > '9') continue;
    std::istringstream fields(line.substr(3));
    int cpu = -1;
    double user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0;
    fields >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq;
    if (cpu >= range.first && cpu < range.first + range.count) busy += user + nice + system + irq + softirq;
  }
  return busy / ticks;
}

}  // namespace bench_server
