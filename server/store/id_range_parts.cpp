/*
 * Splits an id range evenly over threads and waits for all of them before it reports a failure.
 */
#include "server/store/id_range_parts.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>
#include <system_error>
#include <vector>

namespace server {

std::thread start_thread(std::function<void()> run) { return std::thread(std::move(run)); }

void scan_id_range_in_parts(std::int64_t low, std::int64_t high, std::size_t parts,
                            const std::function<void(std::size_t, std::int64_t, std::int64_t)>& scan,
                            const ThreadStarter& start) {
  if (high < low) return;
  parts = std::max<std::size_t>(parts, 1);
  // Ids 1 to 10 in 3 parts give a span of 9 / 3 + 1 = 4: 1-4, 5-8 and 9-10. With more parts than
  // ids, the later ones get a first id above their last, which scan must take as empty.
  const std::int64_t span = (high - low) / static_cast<std::int64_t>(parts) + 1;
  // One slot for each part, so threads record failures without a lock.
  std::vector<std::exception_ptr> failures(parts);
  auto scan_part = [&](std::size_t part) {
    try {
      const std::int64_t first = low + static_cast<std::int64_t>(part) * span;
      scan(part, first, std::min(high, first + span - 1));
    } catch (...) {
      failures[part] = std::current_exception();
    }
  };

  std::vector<std::thread> threads;
  std::size_t started = 1;  // parts 1.. up to here have a thread of their own
  try {
    // The part number is captured by value because the loop goes on changing it.
    for (; started < parts; ++started) threads.push_back(start([&scan_part, started] { scan_part(started); }));
  } catch (const std::system_error& e) {
    spdlog::warn("scanning in {} of {} threads: {}", started, parts, e.what());
  }
  scan_part(0);
  for (std::size_t part = started; part < parts; ++part) scan_part(part);
  for (auto& t : threads) t.join();
  for (const auto& f : failures) {
    if (f) std::rethrow_exception(f);
  }
}

}  // namespace server
