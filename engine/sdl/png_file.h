#pragma once
// PNG writing lives with the platform's screen capture.
#include "engine/platform/png_file.h"

namespace engine::sdl {
using engine::write_png;
}  // namespace engine::sdl
