// Writes the application's icon into an icon theme folder at the given sizes, at build time:
//   bongaro-icon DIR NAME SIZE...   ->   DIR/<SIZE>x<SIZE>/apps/NAME.png
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/core/engine.h"
#include "engine/sdl/sprite_png.h"
#include "src/assets/app_icon.h"

// Draws the application's icon once per requested size and stores each picture as a PNG in its own
// size folder. The name is checked before the loop, but each size is parsed, drawn and written
// before the next is looked at. A bad size therefore ends the run with status 2 and a failed
// drawing or write with status 1, and the files of earlier sizes stay on disk.
int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bongaro-icon DIR NAME SIZE...\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  const std::string name = argv[2];
  if (name.empty() || name.find('/') != std::string::npos) {
    std::fprintf(stderr, "bongaro-icon: bad icon name '%s'\n", name.c_str());
    return 2;
  }
  engine::Engine engine;
  for (int i = 3; i < argc; ++i) {
    const std::string_view text = argv[i];
    int size = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), size);
    // from_chars stops at the first character that is no digit and still reports success, so
    // "64px" reads as 64; only the test of end refuses it.
    if (ec != std::errc() || end != text.data() + text.size() || size < 16 || size > 1024) {
      std::fprintf(stderr, "bongaro-icon: bad size '%s' (16..1024)\n", argv[i]);
      return 2;
    }
    engine::ui::SpriteImage icon;
    if (!bongaro::assets::draw_app_icon(size, icon)) {
      std::fprintf(stderr, "bongaro-icon: the icon could not be drawn at %d pixels\n", size);
      return 1;
    }
    const std::string edge = std::to_string(size);
    const std::filesystem::path folder = dir / (edge + "x" + edge) / "apps";
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    std::string error;
    if (made || !engine::sdl::write_png(folder / (name + ".png"), icon, &error)) {
      std::fprintf(stderr, "bongaro-icon: %s\n", made ? made.message().c_str() : error.c_str());
      return 1;
    }
  }
  return 0;
}
