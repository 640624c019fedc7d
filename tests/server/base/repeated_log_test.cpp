/*
 * Drives a RepeatedLog with a clock the test moves by hand and a sink that collects the lines.
 * `now` is captured by reference, so adding to it is what ends an interval, and no time is spent
 * waiting.
 */
#include "server/base/repeated_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace server {
namespace {

TEST(RepeatedLog, WritesOneLinePerCauseAndIntervalWithTheCountOfTheRest) {
  std::vector<std::string> lines;
  RepeatedLog::Clock::time_point now{};
  RepeatedLog log(std::chrono::seconds(60), [&](spdlog::level::level_enum, const std::string& l) { lines.push_back(l); },
                  [&] { return now; });
  // All 1000 reports share one cause and one instant, so the first is written and the other 999
  // are only counted.
  for (int i = 0; i < 1000; ++i) log.report(spdlog::level::err, "db down", "write failed: " + std::to_string(i));
  log.report(spdlog::level::err, "disk full", "disk full");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "write failed: 0");
  EXPECT_EQ(lines[1], "disk full");

  now += std::chrono::seconds(61);
  log.report(spdlog::level::err, "db down", "write failed: again");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "write failed: again (999 more since the last such line)");
  // The clock has not moved since the line above was written, so this report is held back.
  log.report(spdlog::level::err, "db down", "x");
  EXPECT_EQ(lines.size(), 3u);

  // A message of any length is cut; causes beyond the table's size share one line.
  now += std::chrono::seconds(61);
  log.report(spdlog::level::err, "long", std::string(100000, 'm'));
  EXPECT_LT(lines.back().size(), 1024u);
  const auto before = lines.size();
  for (int i = 0; i < 10000; ++i) log.report(spdlog::level::err, "cause " + std::to_string(i), "m");
  EXPECT_LE(lines.size() - before, 257u);
}

}  // namespace
}  // namespace server
