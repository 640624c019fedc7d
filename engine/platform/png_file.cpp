/*
 * Encodes pixels to PNG and decodes PNG from files or memory, with stb doing the format work. Both
 * writers check their input and then share write_pixels(), which encodes into memory first and
 * touches the disk only once that has succeeded. The readers clear their output, let stb allocate
 * the decoded pixels, copy them into a vector and free stb's buffer. Failures travel back through
 * fail(), which fills the optional error text.
 */
#include <fstream>
#include <system_error>

#include "engine/platform/png_file.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
// Private to this file, so programs that bring their own copy of the reader do not clash with it.
// Everything else decodes PNGs through the functions below.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#if defined(__clang__)
#pragma GCC diagnostic ignored "-Wshadow"
#else
#pragma GCC diagnostic ignored "-Wshadow=local"
#endif
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace engine {
namespace {

// stb's write callback: `context` is the vector that write_pixels() passes in, and each chunk goes
// at its end.
void append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<unsigned char>*>(context);
  auto* bytes = static_cast<unsigned char*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

// Returns false so that callers can report and leave in one statement; a null `error` drops the
// reason.
bool fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return false;
}

// Encodes `channels`-byte pixels and writes them beside `file`, then renames.
bool write_pixels(const std::filesystem::path& file, int width, int height, int channels, const std::uint8_t* pixels,
                  std::string* error) {
  std::vector<unsigned char> png;
  // The last argument is the row stride, so rows must be packed without padding: 100 RGB pixels
  // take 300 bytes.
  if (!stbi_write_png_to_func(append, &png, width, height, channels, pixels, width * channels) || png.empty())
    return fail(error, "PNG encoding failed");

  std::filesystem::path temp = file;
  // Appends to the whole name, so "a.png" becomes "a.png.part" in the same folder, which keeps the
  // rename within one directory.
  temp += ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return fail(error, "cannot write " + temp.string());
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // Pushes buffered bytes out now, so that a full disk shows up in the check below and not in
    // the destructor, where it would go unnoticed.
    out.flush();
    if (!out) {
      out.close();
      std::error_code ignored;
      std::filesystem::remove(temp, ignored);
      return fail(error, "cannot write " + temp.string());
    }
  }
  std::error_code ec;
  // The stream's block has ended, so the file is closed by now; an existing `file` is replaced.
  std::filesystem::rename(temp, file, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return fail(error, "cannot write " + file.string() + ": " + ec.message());
  }
  return true;
}

}  // namespace

bool write_png(const std::filesystem::path& file, const RgbImage& image, std::string* error) {
  // The encoder reads width * height * 3 bytes without knowing the buffer's size, so a mismatch
  // has to stop here. A 4 by 2 picture needs exactly 24. Widening before multiplying keeps large
  // sizes from overflowing int.
  if (image.empty() ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3)
    return fail(error, "no picture to save");
  return write_pixels(file, image.width, image.height, 3, image.pixels.data(), error);
}

bool write_png_pixels(const std::filesystem::path& file, int width, int height, int channels,
                      const std::uint8_t* pixels, std::string* error) {
  // Only the pointer can be checked here; the caller must supply width * height * channels
  // readable bytes.
  if (width <= 0 || height <= 0 || !pixels || (channels != 3 && channels != 4)) return fail(error, "no picture to save");
  return write_pixels(file, width, height, channels, pixels, error);
}

bool read_png(const std::filesystem::path& file, RgbImage& out, std::string* error) {
  out = {};
  int w = 0, h = 0, channels = 0;
  // The final 3 makes stb convert to RGB whatever the file stores; `channels` receives the file's
  // own count and is not used.
  stbi_uc* data = stbi_load(file.string().c_str(), &w, &h, &channels, 3);
  if (!data) return fail(error, "cannot read the picture " + file.string() + ": " + stbi_failure_reason());
  out.width = w;
  out.height = h;
  out.pixels.assign(data, data + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
  stbi_image_free(data);
  return true;
}

namespace {
const stbi_uc* bytes_of(std::string_view png) { return reinterpret_cast<const stbi_uc*>(png.data()); }
// stb takes the length as an int, so it is capped at 2^30, which fits.
int length_of(std::string_view png) { return static_cast<int>(std::min<std::size_t>(png.size(), 1u << 30)); }
}  // namespace

bool png_size(std::string_view png, int& width, int& height) {
  int channels = 0;
  width = height = 0;
  return stbi_info_from_memory(bytes_of(png), length_of(png), &width, &height, &channels) != 0;
}

bool decode_png(std::string_view png, int channels, PngPixels& out, std::string* error) {
  out = {};
  if (channels != 3 && channels != 4) return fail(error, "3 or 4 channels only");
  int w = 0, h = 0, stored = 0;
  stbi_uc* data = stbi_load_from_memory(bytes_of(png), length_of(png), &w, &h, &stored, channels);
  if (!data) return fail(error, stbi_failure_reason());
  out.width = w;
  out.height = h;
  // Sized by the requested `channels`, not by `stored`: a 2 by 2 picture decoded as RGBA gives 16
  // bytes even if the file holds RGB.
  out.pixels.assign(data, data + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * static_cast<std::size_t>(channels));
  stbi_image_free(data);
  return true;
}

}  // namespace engine
