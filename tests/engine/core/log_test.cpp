/*
 * Logs Japanese text while a Capture is alive and checks that it keeps lines whole, formatted and
 * ordered until cleared.
 */
#include "engine/core/log.h"

#include <gtest/gtest.h>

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
