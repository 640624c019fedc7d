/*
 * Holds one installed reader and passes on its picture only when the size and the pixel data
 * agree.
 */
#include "engine/platform/screen_capture.h"

#include "engine/core/log.h"

namespace engine {
namespace {

ScreenReader& reader() {
  static ScreenReader r;
  return r;
}

}  // namespace

void set_screen_reader(ScreenReader r) { reader() = std::move(r); }

bool capture_screen(RgbImage& out) {
  out = {};
  if (!reader()) {
    log::warn("screen capture: no screen to read");
    return false;
  }
  // A 4 by 2 picture must carry exactly 24 bytes; widening before multiplying avoids int overflow.
  if (!reader()(out) || out.empty() ||
      out.pixels.size() != static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 3) {
    out = {};
    return false;
  }
  return true;
}

}  // namespace engine
