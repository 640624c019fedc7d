// The built game, headless against its embedded backend with other players on it, driven by a
// script through the ranking: the strip beside the gorilla, the ranking dialog, a festival's list.
// The screenshots show each of them.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/bongaro/options.h"
#include "engine/platform/png_file.h"
#include "src/game/festival_calendar.h"
#include "tests/support/game_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ranking_players.h"

namespace fs = std::filesystem;

namespace {

// The seeded festival and the game's --utc both come from this one instant, so the seeded players
// belong to the festival the game starts in.
constexpr const char* kStart = "2023-01-01T10:00:00Z";

// Pixels lie row by row from the top left, three bytes each with no padding. A default one has
// width 0, which is how load reports a file it could not read.
struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  // The coordinates must lie inside the picture, as the index is not checked. With a width of 720,
  // the point (75, 290) starts at byte (290 * 720 + 75) * 3 = 626,625.
  std::array<int, 3> at(int x, int y) const {
    const auto i = static_cast<std::size_t>((y * width + x) * 3);
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

Picture load(const fs::path& file) {
  Picture p;
  engine::RgbImage image;
  if (!engine::read_png(file, image)) return p;
  p.width = image.width;
  p.height = image.height;
  p.rgb = std::move(image.pixels);
  return p;
}

// A channel may be off by 6 and still match. The card and row colours below stay apart under that:
// they differ by 23 in blue, so no pixel can match both.
bool near(std::array<int, 3> got, std::array<int, 3> want) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(got[static_cast<std::size_t>(i)] - want[static_cast<std::size_t>(i)]) > 6) return false;
  return true;
}

TEST(RankingUiScript, OpensTheRankingAgainstTheEmbeddedBackendAndTakesPictures) {
  // The pictures stay for a look when something failed.
  const bongaro::testing::TempDir folder("bongaro-ranking-ui", bongaro::testing::TempDir::Keep::when_the_test_fails);
  const fs::path& dir = folder.path();
  const fs::path data = dir / "data";
  const int festival = bongaro::festival_number(*bongaro::app::parse_utc_instant(kStart));
  bongaro::testing::seed_players(data / "backend", festival, bongaro::testing::ten_players());

  const fs::path strip = dir / "strip.png", ranking = dir / "ranking.png", list = dir / "list.png";
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before the game starts. The first screenshot comes before rankingButton is pressed and serves
  // as the picture without a dialog.
  std::ofstream(dir / "ranking.txt") << "wait 3\n"
                                        "press titleButton\n"
                                        "press titleButton\n"
                                        "wait 2\n"
                                        "press joinClose\n"
                                        "wait 2\n"
                                        "tap 3\n"
                                        "tap 7\n"
                                        "wait 3\n"
                                        "screenshot " << strip.string() << "\n"
                                        "press rankingButton\n"
                                        "wait 3\n"
                                        "screenshot " << ranking.string() << "\n"
                                        "press unitHistoryButton\n"
                                        "wait 3\n"
                                        "screenshot " << list.string() << "\n"
                                        "quit\n";
  const fs::path log = dir / "game.log";
  const auto game = bongaro::testing::run_game("--headless --data-dir " + data.string() + " --utc " + kStart +
                                               " --seed 3 --script " + (dir / "ranking.txt").string() +
                                               " --log-file " + log.string());
  ASSERT_EQ(game.status, 0) << game.out;

  std::ifstream in(log);
  std::stringstream lines;
  lines << in.rdbuf();
  EXPECT_NE(lines.str().find("ランキング読み込み 11"), std::string::npos) << "the strip loaded the ten and the player";
  EXPECT_NE(lines.str().find("ランキング情報取得成功"), std::string::npos);

  const Picture a = load(strip), b = load(ranking), c = load(list);
  // This and the two equalities stop the test before at() could index an empty picture.
  ASSERT_GT(a.width, 0);
  ASSERT_EQ(b.width, a.width);
  ASSERT_EQ(c.width, a.width);
  // Canvas points to pictures: the canvas is letterboxed into the picture, centred.
  const double scale = std::min(a.width / 720.0, a.height / 1280.0);
  // The spare room is split evenly between both sides. A 1440 by 1280 picture gives a scale of
  // min(2, 1) = 1 and a left margin of (1440 - 720) / 2 = 360, so canvas point (45, 640) lands on
  // pixel (405, 640).
  auto px = [&](double cx, double cy_from_top) {
    return std::pair<int, int>{static_cast<int>((a.width - 720 * scale) / 2 + cx * scale),
                               static_cast<int>((a.height - 1280 * scale) / 2 + cy_from_top * scale)};
  };
  const std::array<int, 3> card = {255, 248, 232}, row = {255, 255, 255};
  // The dialog's card beside its history rows, and the list's first row at the same place.
  const auto [x1, y1] = px(45, 640);
  // The same point must not have the card's colour beforehand, or the next check would pass on the
  // background alone.
  EXPECT_FALSE(near(a.at(x1, y1), card)) << "no dialog before the button";
  EXPECT_TRUE(near(b.at(x1, y1), card)) << "the ranking dialog's card";
  const auto [x2, y2] = px(75, 290);
  // Card here and white in the list's picture: the change at one point shows that
  // unitHistoryButton brought up the list.
  EXPECT_TRUE(near(b.at(x2, y2), card));
  EXPECT_TRUE(near(c.at(x2, y2), row)) << "the list's first row";

}

}  // namespace
