/*
 * Holds the splash length and compares it with the frame time on each query, so a new length takes
 * effect at once.
 */
#include "engine/platform/splash.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/time.h"

namespace engine {
namespace {
float g_duration = 1.0f;
}

void set_splash_duration(float seconds) {
  // A NaN length would keep splash_finished() false for ever.
  if (!std::isfinite(seconds) || seconds < 0) {
    log::error("splash: refused a length of {} s", seconds);
    return;
  }
  g_duration = seconds;
}

float splash_duration() { return g_duration; }

bool splash_finished() { return time().frame_time() >= static_cast<double>(g_duration); }

}  // namespace engine
