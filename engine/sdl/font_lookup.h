#pragma once
// Finding the font labels are drawn with: one that covers Japanese, through fontconfig.
#include <filesystem>
#include <string>

typedef struct _FcConfig FcConfig;

namespace engine::sdl {

struct FontChoice {
  std::filesystem::path file;  // empty when none was found
  int face_index = 0;          // face inside a collection file
  std::string family;
  std::string error;           // why none was found, naming the package to install
};

// The Debian package whose font the game is made for.
inline constexpr const char* kFontPackage = "fonts-ipaexfont-gothic";

// A font for Japanese text: among the fonts fontconfig knows for the language "ja", the first that
// holds hiragana, katakana and kanji (あ, ゴ, 祭), IPAexGothic before any other. `config` null: the
// system's configuration (looked up once and remembered).
FontChoice find_japanese_font(FcConfig* config = nullptr);

}  // namespace engine::sdl
