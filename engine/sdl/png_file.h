#pragma once
// Saving pictures as PNG files: the platform's writer, and one for sprites with their alpha.
#include <filesystem>
#include <string>

#include "engine/platform/png_file.h"
#include "engine/sdl/rgb_image.h"
#include "engine/sdl/sprites.h"

namespace engine::sdl {

using engine::write_png;
// A picture with an alpha channel as a 32-bit RGBA PNG, written as write_png() writes.
bool write_png(const std::filesystem::path& file, const SpriteImage& image, std::string* error = nullptr);

}  // namespace engine::sdl
