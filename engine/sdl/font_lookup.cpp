/*
 * Lists the fonts fontconfig knows for Japanese, drops those without a file or without all probe
 * characters, and settles on the preferred family or else the lowest path. A configuration passed
 * in is searched on each call, while the system's is searched once and its answer, found or
 * failed, is kept under a lock.
 */
#include "engine/sdl/font_lookup.h"

#include <fontconfig/fontconfig.h>

#include <array>
#include <mutex>
#include <string_view>

namespace engine::sdl {
namespace {

constexpr std::array<FcChar32, 3> kProbe = {0x3042, 0x30B4, 0x796D};  // あ ゴ 祭
constexpr std::string_view kPreferredFamily = "IPAexGothic";

bool covers_probe(FcPattern* font) {
  FcCharSet* chars = nullptr;
  if (FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) != FcResultMatch || !chars) return false;
  for (FcChar32 c : kProbe)
    if (!FcCharSetHasChar(chars, c)) return false;
  return true;
}

// A font may carry several family names, so all are compared. `first` gets name 0 even when a
// later one matches, and stays untouched when the font has none.
bool has_family(FcPattern* font, std::string_view wanted, std::string& first) {
  bool found = false;
  FcChar8* family = nullptr;
  for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
    std::string_view name(reinterpret_cast<const char*>(family));
    if (i == 0) first = std::string(name);
    if (name == wanted) found = true;
  }
  return found;
}

FontChoice search(FcConfig* config) {
  FontChoice best;
  FcPattern* pattern = FcPatternCreate();
  FcLangSet* langs = FcLangSetCreate();
  FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>("ja"));
  FcPatternAddLangSet(pattern, FC_LANG, langs);
  // The pattern holds its own copy of the set by now.
  FcLangSetDestroy(langs);
  FcObjectSet* fields = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_CHARSET, FC_STYLE, nullptr);
  FcFontSet* fonts = FcFontList(config, pattern, fields);
  bool preferred = false;
  if (fonts) {
    // Ends at the first font of the preferred family, which replaces any other choice made so far.
    // Without one, /a.ttf wins over /b.ttf whichever is listed first.
    for (int i = 0; i < fonts->nfont && !preferred; ++i) {
      FcPattern* font = fonts->fonts[i];
      FcChar8* file = nullptr;
      if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) continue;
      if (!covers_probe(font)) continue;
      std::string family;
      bool is_preferred = has_family(font, kPreferredFamily, family);
      std::filesystem::path path(reinterpret_cast<const char*>(file));
      // Among other fonts the lowest path wins, so the choice does not depend on directory order.
      if (!is_preferred && !best.file.empty() && !(path < best.file)) continue;
      int index = 0;
      FcPatternGetInteger(font, FC_INDEX, 0, &index);
      best.file = path;
      best.face_index = index;
      best.family = family;
      preferred = is_preferred;
    }
    // Safe to free only after the path and family were copied out, as their strings belong to the
    // set.
    FcFontSetDestroy(fonts);
  }
  FcObjectSetDestroy(fields);
  FcPatternDestroy(pattern);
  if (best.file.empty())
    best.error = std::string("no Japanese font found (fontconfig lists none with hiragana, katakana and kanji); "
                             "install the Debian package ") +
                 kFontPackage;
  return best;
}

}  // namespace

FontChoice find_japanese_font(FcConfig* config) {
  if (config) return search(config);
  static std::mutex mutex;
  static FontChoice system_choice;
  static bool looked = false;
  std::lock_guard lock(mutex);
  if (!looked) {
    FcConfig* system = FcInitLoadConfigAndFonts();
    if (!system) {
      system_choice.error = std::string("fontconfig could not load its configuration; install the Debian package ") +
                            kFontPackage;
    } else {
      system_choice = search(system);
      FcConfigDestroy(system);
    }
    // Set after a failure too, so a font installed while the program runs is not noticed until the
    // next start.
    looked = true;
  }
  return system_choice;
}

}  // namespace engine::sdl
