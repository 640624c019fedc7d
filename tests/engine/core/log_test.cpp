/*
 * Checks the logger from outside: through a capture that keeps formatted lines in memory, through
 * a log file read back between writes, and through the function that shortens long texts. The
 * logger's configuration is shared state, so the file case configures it again before it deletes
 * its file.
 */
#include "engine/core/log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

TEST(Log, CaptureKeepsJapaneseLinesIntactAndInOrder) {
  engine::log::Capture capture;
  engine::log::info("LOAD ゴリラの増援数 {}", 0);
  engine::log::error("エラー　オフライン");
  ASSERT_EQ(capture.lines().size(), 2u);
  EXPECT_EQ(capture.lines()[0], "LOAD ゴリラの増援数 0");
  EXPECT_TRUE(capture.contains("エラー　オフライン"));
  capture.clear();
  EXPECT_TRUE(capture.lines().empty());
}

// The random number in the file name keeps test runs at the same time apart.
TEST(Log, AFileLogHasEachLineAsSoonAsItIsWritten) {
  std::random_device rd;
  const auto file = std::filesystem::temp_directory_path() / ("bongaro-log-" + std::to_string(rd()) + ".txt");
  engine::log::configure(engine::log::Level::info, file.string());
  // Opens the file anew for each call, so it sees what has reached the file while the logger still
  // has it open.
  auto read = [&] {
    std::ifstream in(file);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  };
  engine::log::info("一行目 first line");
  EXPECT_NE(read().find("一行目 first line"), std::string::npos) << "an info line, not only warnings, is on disk";
  engine::log::debug("not logged below info");
  engine::log::info("second line");
  EXPECT_NE(read().find("second line"), std::string::npos);
  EXPECT_EQ(read().find("not logged"), std::string::npos);
  engine::log::configure(engine::log::Level::info, {});
  std::filesystem::remove(file);
}

TEST(Log, ExcerptKeepsShortTextsAndCutsLongOnesAtACharacterWithTheirLength) {
  using engine::log::excerpt;
  EXPECT_EQ(excerpt("short", 512), "short");
  EXPECT_EQ(excerpt(std::string(512, 'a'), 512), std::string(512, 'a'));
  // The limit counts the kept text alone: the 15 bytes of the suffix come on top, 527 in all.
  EXPECT_EQ(excerpt(std::string(600, 'a'), 512), std::string(512, 'a') + "… (600 bytes)");
  // "ゴ" is three bytes: at 4 bytes the second one would be split, so it is left out whole.
  EXPECT_EQ(excerpt("ゴゴゴ", 4), "ゴ… (9 bytes)");
  EXPECT_EQ(excerpt("ゴゴゴ", 6), "ゴゴ… (9 bytes)");
  // The 16 MiB text is cut at the default limit; 600 leaves room for the suffix.
  const std::string huge(16u << 20, '{');
  EXPECT_LT(excerpt(huge).size(), 600u);
}
