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

TEST(Log, AFileLogHasEachLineAsSoonAsItIsWritten) {
  std::random_device rd;
  const auto file = std::filesystem::temp_directory_path() / ("bongaro-log-" + std::to_string(rd()) + ".txt");
  engine::log::configure(engine::log::Level::info, file.string());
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
