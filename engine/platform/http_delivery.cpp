/*
 * Drains finished requests from the front of the queue, stopping at the first whose sequence
 * reaches the bound.
 */
#include "engine/platform/http_delivery.h"

#include <exception>
#include <utility>

#include "engine/core/log.h"

namespace engine::http::delivery {

void deliver_ready(std::deque<Ready>& ready, std::uint64_t last) {
  while (!ready.empty() && ready.front().sequence < last) {
    // Moved out and popped before the call, so a callback that changes the queue cannot invalidate
    // the item.
    Ready item = std::move(ready.front());
    ready.pop_front();
    if (!item.callback) continue;
    try {
      item.callback(item.response);
    } catch (const std::exception& ex) {
      log::error("http #{}: the completion handler threw: {}", item.id, ex.what());
    } catch (...) {
      log::error("http #{}: the completion handler threw", item.id);
    }
  }
}

}  // namespace engine::http::delivery
