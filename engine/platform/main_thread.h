#pragma once
// Work handed to the main thread: callbacks of device services (ads, consent) are queued here and
// run from the frame loop's network phase, never from the thread or the call that produced them.
#include <cstddef>
#include <functional>

namespace engine::platform {

// Thread-safe. The callback runs in a later frame, on the main thread.
void post_to_main(std::function<void()> callback);
// Runs what was posted before this call (callbacks posted while it runs wait for the next one).
void run_posted();
std::size_t posted_count();
// Drops everything queued without running it.
void clear_posted();

}  // namespace engine::platform
