// The label font of a browser page: the page carries the Japanese font the desktop finds through
// fontconfig, at a fixed place of its file system.
#include <filesystem>
#include <system_error>

#include "engine/sdl/font_lookup.h"

namespace engine::sdl {

FontChoice find_japanese_font(FcConfig*) {
  static const std::filesystem::path kFile = "/fonts/ipaexg.ttf";
  FontChoice choice;
  std::error_code ec;
  if (std::filesystem::is_regular_file(kFile, ec)) {
    choice.file = kFile;
    choice.family = "IPAexGothic";
  } else {
    choice.error = "the page carries no font at " + kFile.string() + " (built from " + kFontPackage + ")";
  }
  return choice;
}

}  // namespace engine::sdl
