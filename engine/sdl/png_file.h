#pragma once
// Saving pictures as PNG files.
#include <filesystem>
#include <string>

#include "engine/sdl/rgb_image.h"
#include "engine/sdl/sprites.h"

namespace engine::sdl {

// Writes a 24-bit RGB PNG. The file appears whole or not at all (written beside it, then renamed).
// Returns false with the reason in `error` when the picture is empty or the file cannot be written.
bool write_png(const std::filesystem::path& file, const RgbImage& image, std::string* error = nullptr);
// The same for a picture with an alpha channel (32-bit RGBA PNG).
bool write_png(const std::filesystem::path& file, const SpriteImage& image, std::string* error = nullptr);

}  // namespace engine::sdl
