/*
 * Looks for a Japanese font through fontconfig and checks both outcomes: the installed IPAexGothic
 * is found, and font sets without Japanese glyphs give an error naming the package to install. It
 * also checks that a renderer with an unreadable font is not created and says which file failed.
 */
#include "engine/sdl/font_lookup.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include "engine/sdl/renderer.h"

namespace engine::sdl {
namespace {

// A fontconfig set-up that knows only the fonts in `dirs`.
class FontDirs {
 public:
  // FcConfigCreate starts with no fonts, so the system's own stay out; the object owns the config
  // until its destructor.
  explicit FontDirs(std::initializer_list<const char*> dirs) : config_(FcConfigCreate()) {
    for (const char* d : dirs) FcConfigAppFontAddDir(config_, reinterpret_cast<const FcChar8*>(d));
  }
  ~FontDirs() { FcConfigDestroy(config_); }
  FontDirs(const FontDirs&) = delete;
  FontDirs& operator=(const FontDirs&) = delete;
  FcConfig* get() const { return config_; }

 private:
  FcConfig* config_;
};

TEST(FontLookup, FindsIPAexGothicForJapanese) {
  FontChoice font = find_japanese_font();
  ASSERT_EQ(font.error, "");
  EXPECT_EQ(font.family, "IPAexGothic");
  EXPECT_TRUE(std::filesystem::exists(font.file));
}

TEST(FontLookup, FontsWithoutKanaOrKanjiAreNotEnoughAndTheErrorNamesThePackage) {
  const FontDirs latin_only{"/usr/share/fonts/truetype/dejavu"};
  // No folders at all must give the same error as fonts that lack the glyphs.
  const FontDirs none{};
  for (const FontDirs* dirs : {&latin_only, &none}) {
    FontChoice font = find_japanese_font(dirs->get());
    EXPECT_TRUE(font.file.empty());
    EXPECT_NE(font.error.find("fonts-ipaexfont-gothic"), std::string::npos) << font.error;
  }
}

TEST(FontLookup, ARendererWithAnUnreadableFontFailsWithTheReason) {
  RendererOptions options;
  options.font_file = "/nonexistent/font.ttf";
  std::string error;
  EXPECT_EQ(Renderer::offscreen(64, 64, options, error), nullptr);
  EXPECT_NE(error.find("/nonexistent/font.ttf"), std::string::npos) << error;
}

}  // namespace
}  // namespace engine::sdl
