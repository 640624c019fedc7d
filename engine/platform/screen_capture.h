#pragma once
// Reading back the drawn screen. The backend that draws installs the reader; without one there is
// no screen to read (a test without a renderer, say).
#include <functional>

#include "engine/platform/rgb_image.h"

namespace engine {

// Fills `out` with the whole screen at its pixel size; false when it cannot.
using ScreenReader = std::function<bool(RgbImage& out)>;
void set_screen_reader(ScreenReader reader);

// The screen as drawn, 24-bit RGB, rows top to bottom. False (and `out` empty) with no reader or
// when the read fails.
bool capture_screen(RgbImage& out);

}  // namespace engine
