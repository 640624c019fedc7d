/*
 * Writes a small picture as a PNG and reads it back, then checks that bad or missing files are
 * refused with an error naming the file.
 */
#include "engine/platform/png_file.h"

#include <gtest/gtest.h>

#include "tests/engine/platform/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace engine {
namespace {

TEST(PngFile, ReadsBackWhatItWroteAndRefusesWhatIsNotAPicture) {
  bongaro::testing::TempDir dir;
  RgbImage picture{3, 2, {}};
  // 3 by 2 pixels of three bytes make 18; the largest value, 17 * 14 = 238, still fits a byte.
  for (int i = 0; i < 18; ++i) picture.pixels.push_back(static_cast<std::uint8_t>(i * 14));
  ASSERT_TRUE(write_png(dir.path() / "a.png", picture));
  RgbImage back;
  ASSERT_TRUE(read_png(dir.path() / "a.png", back));
  EXPECT_EQ(back.width, 3);
  EXPECT_EQ(back.height, 2);
  EXPECT_EQ(back.pixels, picture.pixels) << "rows top to bottom, red first";

  testing::write_bytes(dir.path() / "b.png", "not a picture");
  for (const char* name : {"b.png", "missing.png"}) {
    SCOPED_TRACE(name);
    std::string error;
    // Starts out filled, to show that a failed read empties it.
    RgbImage out = picture;
    EXPECT_FALSE(read_png(dir.path() / name, out, &error));
    EXPECT_TRUE(out.empty());
    EXPECT_NE(error.find(name), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace engine
