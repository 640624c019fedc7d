#pragma once
// Finished requests waiting for their callbacks, in the order they finished, whatever carried
// their bytes.
#include <cstdint>
#include <deque>

#include "engine/platform/http.h"

namespace engine::http::delivery {

struct Ready {
  std::uint64_t sequence;
  RequestId id;
  Response response;
  Callback callback;
};

// Calls back, in order, what was ready before sequence `last` and takes it from the queue; what a
// callback sends meanwhile waits for the next poll. A callback that throws is logged and the
// rest are still called.
void deliver_ready(std::deque<Ready>& ready, std::uint64_t last);

}  // namespace engine::http::delivery
