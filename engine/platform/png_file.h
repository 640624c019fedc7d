#pragma once
// Saving pictures as PNG files, and reading them back.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/rgb_image.h"

namespace engine {

// Writes a 24-bit RGB PNG. The file appears whole or not at all (written beside it, then renamed).
// Returns false with the reason in `error` when the picture is empty or the file cannot be written.
bool write_png(const std::filesystem::path& file, const RgbImage& image, std::string* error = nullptr);
// The same for raw pixels of `channels` bytes each (3: RGB, 4: RGBA), rows top to bottom.
bool write_png_pixels(const std::filesystem::path& file, int width, int height, int channels,
                      const std::uint8_t* pixels, std::string* error = nullptr);

// Reads a PNG as 24-bit RGB (any alpha is dropped). False with the reason in `error`, and `out`
// empty, when the file cannot be read or is not a PNG.
bool read_png(const std::filesystem::path& file, RgbImage& out, std::string* error = nullptr);

// PNG bytes held in memory. The program's one copy of the PNG reader is behind these.
// The picture's size from its header alone, without decoding; false when it is not a PNG.
bool png_size(std::string_view png, int& width, int& height);
struct PngPixels {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // `channels` bytes a pixel, rows top to bottom
};
// Decodes to `channels` bytes a pixel (3: RGB, 4: RGBA, straight alpha). False with the reader's
// reason in `error`, and `out` empty, when the data cannot be decoded.
bool decode_png(std::string_view png, int channels, PngPixels& out, std::string* error = nullptr);

}  // namespace engine
