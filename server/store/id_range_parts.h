#pragma once
// Scanning a table's id range in parts side by side: the range split evenly, one thread per
// part, the calling thread taking the first. What a part throws reaches the caller once every
// part has ended. A thread that cannot be started costs speed, not the scan: its parts run on
// the calling thread.

#include <cstdint>
#include <functional>
#include <thread>

namespace server {

// Starts a thread running the function; throws std::system_error when it cannot.
using ThreadStarter = std::function<std::thread(std::function<void()>)>;

std::thread start_thread(std::function<void()> run);

// Calls scan(part, first_id, last_id) for each of the parts (at least one) of [low, high],
// which together cover it without overlap; nothing when high < low. Rethrows the first
// part's failure (in part order) after all have ended.
void scan_id_range_in_parts(std::int64_t low, std::int64_t high, std::size_t parts,
                            const std::function<void(std::size_t, std::int64_t, std::int64_t)>& scan,
                            const ThreadStarter& start = start_thread);

}  // namespace server
