// The creatives a new data folder starts with, drawn here so the game shows house ads out of the
// box: a banner, an interstitial and a rewarded ad, all pointing at the game's own page.
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "server/ads/ads_catalog.h"
#include "server/base/data_folder.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <stb/stb_easy_font.h>
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace server {
namespace {

struct Rgb {
  std::uint8_t r, g, b;
};

// An RGB picture in memory that starts black, since the vector is zeroed. Shapes are painted
// straight over what is there, so the order of the calls decides what covers what.
struct Canvas {
  int w, h;
  std::vector<std::uint8_t> px;  // RGB, rows top to bottom
  Canvas(int width, int height) : w(width), h(height), px(static_cast<std::size_t>(width) * height * 3) {}
  void set(int x, int y, Rgb c) {
    // Points outside are dropped, which lets discs run over the edges without clipping of their
    // own.
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    auto* p = &px[(static_cast<std::size_t>(y) * w + x) * 3];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
  }
  void gradient(Rgb top, Rgb bottom) {
    for (int y = 0; y < h; ++y) {
      // Runs from 0 in the top row to 1 in the bottom one. The max keeps a canvas of a single row
      // from dividing by zero.
      const float t = static_cast<float>(y) / static_cast<float>(std::max(1, h - 1));
      // The differences are computed as int, so a colour may fall as well as rise. With red going
      // from 235 to 196, the last row gives 235 + (-39) * 1 = 196.
      const Rgb c{static_cast<std::uint8_t>(top.r + (bottom.r - top.r) * t),
                  static_cast<std::uint8_t>(top.g + (bottom.g - top.g) * t),
                  static_cast<std::uint8_t>(top.b + (bottom.b - top.b) * t)};
      for (int x = 0; x < w; ++x) set(x, y, c);
    }
  }
  // x1 and y1 are exclusive, so a rectangle whose ends meet paints nothing. The bounds are clipped
  // before the loops, which therefore stay within the canvas whatever the arguments.
  void rect(int x0, int y0, int x1, int y1, Rgb c) {
    for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(w, x1); ++x) set(x, y, c);
  }
  // Tests each pixel of the bounding square by squared distance, with no square root. The rim
  // counts as inside: for centre (40, 50) and radius 14, pixel (54, 50) gives 196 <= 196 and is
  // painted.
  void disc(float cx, float cy, float radius, Rgb c) {
    for (int y = static_cast<int>(cy - radius); y <= static_cast<int>(cy + radius); ++y)
      for (int x = static_cast<int>(cx - radius); x <= static_cast<int>(cx + radius); ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius) set(x, y, c);
  }
  // Block letters (ASCII), centred on cx, top at y, `scale` pixels per font unit.
  void text(const std::string& s, float cx, float y, float scale, Rgb c) {
    // The font functions take a mutable, null-terminated char pointer, so they get a copy of the
    // text.
    std::vector<char> chars(s.begin(), s.end());
    chars.push_back('\0');
    // At 16 floats a quad this has room for 2500 quads. The call below passes the size in bytes,
    // not in floats.
    std::vector<float> quads(40000);
    unsigned char colour[4] = {255, 255, 255, 255};
    const int n = stb_easy_font_print(0, 0, chars.data(), colour, quads.data(), static_cast<int>(quads.size() * sizeof(float)));
    // The width comes in font units, so it is scaled before half of it is taken off the centre.
    const float left = cx - static_cast<float>(stb_easy_font_width(chars.data())) * scale / 2;
    for (int q = 0; q < n; ++q) {
      // The colour takes the space of one float, so a vertex is 4 floats and a quad 16. Vertices 0
      // and 2 are opposite corners, which puts the rectangle's ends at v[0], v[1] and v[8], v[9].
      const float* v = &quads[static_cast<std::size_t>(q) * 16];  // 4 vertices of x, y, z, colour
      rect(static_cast<int>(std::lround(left + v[0] * scale)), static_cast<int>(std::lround(y + v[1] * scale)),
           static_cast<int>(std::lround(left + v[8] * scale)), static_cast<int>(std::lround(y + v[9] * scale)), c);
    }
  }
};

// Callback for the PNG writer; context is the std::string that save_png passes along with it.
void append(void* context, void* data, int size) {
  auto* out = static_cast<std::string*>(context);
  out->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

bool save_png(const std::filesystem::path& file, const Canvas& c) {
  std::string png;
  // The PNG is encoded in memory first, so a failed encoding neither creates nor truncates the
  // file. The 3 is the bytes per pixel, and the last argument is the length of a row in bytes.
  if (!stbi_write_png_to_func(append, &png, c.w, c.h, 3, c.px.data(), c.w * 3) || png.empty()) return false;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(png.data(), static_cast<std::streamsize>(png.size()));
  return static_cast<bool>(out);
}

constexpr Rgb kGold{250, 196, 60}, kInk{60, 40, 30}, kWhite{255, 255, 255}, kCream{255, 248, 232};

Canvas banner() {
  Canvas c(640, 100);
  c.gradient({235, 96, 48}, {196, 60, 28});
  // The centres run from x = 40 to 128 in steps of 22, less than the diameter of 28, so each disc
  // overlaps the one before it, with cream and gold taking turns.
  for (int i = 0; i < 5; ++i) c.disc(40.0f + 22.0f * i, 50, 14, i % 2 ? kGold : kCream);
  c.text("CHEST BEATING FESTIVAL", 380, 22, 3.2f, kWhite);
  c.text("A NEW FESTIVAL EVERY DAY", 380, 64, 2.0f, kGold);
  return c;
}

Canvas full_screen(Rgb top, Rgb bottom, const std::string& headline, const std::string& line) {
  Canvas c(720, 1280);
  c.gradient(top, bottom);
  // Fifteen pads in three rows, as on the game's stage.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 5; ++col)
      c.disc(120.0f + 120.0f * col, 820.0f + 120.0f * row, 48, (row + col) % 2 ? kGold : kCream);
  // Drawn from the largest to the smallest, because each later disc lies on top of the earlier
  // ones and would vanish under them in the reverse order.
  c.disc(360, 470, 170, {90, 60, 45});
  c.disc(360, 430, 110, {150, 110, 80});
  c.disc(300, 400, 20, kInk);
  c.disc(420, 400, 20, kInk);
  c.text(headline, 360, 120, 7.0f, kWhite);
  c.text(line, 360, 220, 3.6f, kGold);
  return c;
}

}  // namespace

bool write_default_ads(const std::filesystem::path& folder) {
  std::error_code ec;
  // An existing folder is left as it is, whatever it holds, so an operator's own ads are not
  // overwritten. If the check itself fails it gives false, and creating the folder is tried.
  if (std::filesystem::exists(folder, ec)) return true;
  try {
    make_private_folder(folder);
  } catch (const std::exception& e) {
    spdlog::error("ads: {}", e.what());
    return false;
  }
  // The pictures are written before the manifest that names them, and the chain stops at the first
  // one that fails.
  const bool pictures = save_png(folder / "festival_banner.png", banner()) &&
                        save_png(folder / "festival_interstitial.png",
                                 full_screen({70, 140, 220}, {30, 60, 120}, "BONGARO", "BEAT WITH THE TROOP")) &&
                        save_png(folder / "festival_rewarded.png",
                                 full_screen({120, 70, 170}, {50, 25, 80}, "BONGARO", "THANK YOU FOR WATCHING"));
  // These entries go through parse_ads_manifest like an operator's own, so ids, file names and
  // addresses must keep to its rules. Each picture name must also match a file saved above, or the
  // catalog leaves that creative out.
  const char* manifest = R"({
  "creatives": [
    {"id": "festival_banner", "kind": "banner", "picture": "festival_banner.png",
     "url": "https://bongaro.example/store", "weight": 1},
    {"id": "festival_interstitial", "kind": "interstitial", "picture": "festival_interstitial.png",
     "url": "https://bongaro.example/store", "weight": 1},
    {"id": "festival_rewarded", "kind": "rewarded", "picture": "festival_rewarded.png",
     "url": "https://bongaro.example/store", "weight": 1}
  ]
}
)";
  std::ofstream out(folder / kAdsManifestFile, std::ios::binary | std::ios::trunc);
  out << manifest;
  if (!pictures || !out) {
    spdlog::error("ads: could not write the default creatives into {}", folder.string());
    return false;
  }
  spdlog::info("ads: wrote the default creatives into {}", folder.string());
  return true;
}

}  // namespace server
