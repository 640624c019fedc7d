#pragma once
// The renderer's read-back pictures are the platform's RGB images.
#include "engine/platform/rgb_image.h"

namespace engine::sdl {
using engine::RgbImage;
}  // namespace engine::sdl
