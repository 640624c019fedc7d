/*
 * Checks that a picture has positive sides and exactly four bytes a pixel, then hands its pixels
 * to the platform's PNG writer.
 */
#include "engine/sdl/sprite_png.h"

#include "engine/platform/png_file.h"

namespace engine::sdl {

bool write_png(const std::filesystem::path& file, const ui::SpriteImage& image, std::string* error) {
  // Sides are widened before multiplying, so large ones do not overflow int.
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
    if (error) *error = "no picture to save";
    return false;
  }
  return write_png_pixels(file, image.width, image.height, 4, image.rgba.data(), error);
}

}  // namespace engine::sdl
