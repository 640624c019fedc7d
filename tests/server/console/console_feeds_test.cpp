/*
 * Checks two feeds behind the console: upload counts and latencies by the minute, and ad creatives
 * kept in a manifest file. The upload test hands in each time itself, so nothing waits for a real
 * clock. The ads tests work in a temporary folder, where the sources rewrite the manifest and a
 * separate catalog picks the change up through catch_up().
 */
#include "server/console/console_feeds.h"

#include "server/ads/ads_catalog.h"
#include "tests/server/support.h"

#include <gtest/gtest.h>

#include <fstream>

namespace server::console {
namespace {

using namespace std::chrono_literals;

TEST(UploadHistory, CountsEachMinuteWithItsLatencyAndForgetsAnHourAgo) {
  UploadHistory h;
  const auto t0 = std::chrono::system_clock::time_point{std::chrono::minutes(29'000'000)};
  for (int i = 0; i < 98; ++i) h.record(t0 + 1s, 2ms);
  h.record(t0 + 2s, 300ms);
  h.record(t0 + 3s, 300ms);
  h.record(t0 + 61s, 1ms);

  // Minutes come oldest first and end with the one asked about, so m[0] is the minute before t0,
  // listed with 0 rather than left out. The 98 fast and two slow uploads make the 100 of m[1].
  auto m = h.minutes(t0 + 61s, 3);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].uploads, 0);
  EXPECT_EQ(m[1].uploads, 100);
  EXPECT_EQ(m[2].uploads, 1);
  EXPECT_NEAR(m[1].latency_ms_p50, 2.0, 0.5) << "half of them took 2 ms";
  EXPECT_GT(m[1].latency_ms_p99, 200.0) << "the slowest two of a hundred";

  // An hour later the slot of t0 holds a new minute; the old counts are gone.
  h.record(t0 + 60min + 1s, 1ms);
  m = h.minutes(t0 + 60min + 1s, 60);
  EXPECT_EQ(m.back().uploads, 1);
  EXPECT_EQ(m.front().uploads, 1) << "t0 + 1 min, the oldest minute still shown";
}

TEST(AdsSources, SwitchingACreativeOffKeepsItListedButNoLongerServed) {
  testing::TempDir dir;
  const auto folder = dir.path() / "ads";
  ASSERT_TRUE(write_default_ads(folder));
  AdsCatalog catalog(folder);
  const auto served = catalog.creatives();
  ASSERT_FALSE(served.empty());
  const std::string id = served.front().id;

  ConsoleSources s = ads_sources(folder);
  EXPECT_FALSE(s.set_ad_enabled("no_such_creative", false));
  ASSERT_TRUE(s.set_ad_enabled(id, false));
  const auto listed = s.ad_creatives();
  const auto it = std::find_if(listed.begin(), listed.end(), [&](const AdCreative& c) { return c.id == id; });
  ASSERT_NE(it, listed.end());
  EXPECT_FALSE(it->enabled);
  // The switch changes the file, not this catalog object, so catch_up() has to run before find()
  // can show it.
  catalog.catch_up();
  EXPECT_FALSE(catalog.find(id)) << "the catalog reads the changed manifest and leaves it out";
  EXPECT_EQ(catalog.creatives().size(), served.size() - 1);

  ASSERT_TRUE(s.set_ad_enabled(id, true));
  catalog.catch_up();
  EXPECT_TRUE(catalog.find(id));
}

TEST(AdsSources, EntriesWithAMemberOfTheWrongTypeAreSkippedNotFailed) {
  testing::TempDir dir;
  const auto folder = dir.path() / "ads";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "manifest.json") << R"({"creatives":[
    {"id":"good","kind":"banner","url":"https://example.org/","weight":1},
    {"id":"kind_number","kind":5,"url":"https://example.org/"},
    {"id":"url_object","kind":"banner","url":{"a":1}},
    {"id":7,"kind":"banner"},
    {"id":["x"],"kind":"banner"},
    "not an entry"
  ]})";
  ConsoleSources s = ads_sources(folder);
  const auto listed = s.ad_creatives();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].id, "good");
  // Switching has to cope with the five malformed entries beside the good one. The id 7 is a
  // number there, so the text "7" does not match it.
  EXPECT_TRUE(s.set_ad_enabled("good", false));
  EXPECT_FALSE(s.set_ad_enabled("7", false));
  EXPECT_FALSE(s.ad_creatives().at(0).enabled);
}

}  // namespace
}  // namespace server::console
