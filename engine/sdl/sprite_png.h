#pragma once
// Saving a named picture (with its alpha) as a PNG file, as the platform's writer saves RGB images.
#include <filesystem>
#include <string>

#include "engine/ui/sprites.h"

namespace engine::sdl {

// A picture with an alpha channel as a 32-bit RGBA PNG, written as engine::write_png() writes.
bool write_png(const std::filesystem::path& file, const ui::SpriteImage& image, std::string* error = nullptr);

}  // namespace engine::sdl
