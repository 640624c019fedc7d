#pragma once
// Saving pictures as PNG files.
#include <filesystem>
#include <string>

#include "engine/platform/rgb_image.h"

namespace engine {

// Writes a 24-bit RGB PNG. The file appears whole or not at all (written beside it, then renamed).
// Returns false with the reason in `error` when the picture is empty or the file cannot be written.
bool write_png(const std::filesystem::path& file, const RgbImage& image, std::string* error = nullptr);

}  // namespace engine
