/*
 * Checks DamageTiles by brute force: boxes are marked on a grid of tiles, rects() turns the marked
 * tiles into rectangles, and each pixel of the target counts how many of these cover it. That
 * count must be 1 in a marked tile and 0 elsewhere. Hand-picked shapes come first, then 20 random
 * sets of six boxes that may hang over the edges.
 */
#include "engine/sdl/damage_tiles.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/random.h"

namespace engine::sdl {
namespace {

// rects() must cover exactly the marked tiles (cut to the target), each pixel once.
TEST(DamageTiles, RectsCoverTheMarkedTilesOnceAndNothingElse) {
  struct Case {
    const char* what;
    int width, height;
    std::vector<SDL_Rect> boxes;
  };
  const Case cases[] = {
      {"none", 300, 100, {}},
      {"one pixel", 300, 100, {{70, 9, 1, 1}}},
      {"edge tiles cut by the target", 300, 100, {{250, 90, 100, 100}}},
      {"an L and a hole", 300, 100, {{0, 0, 200, 20}, {0, 20, 40, 60}, {150, 40, 150, 60}}},
      {"everything", 300, 100, {{-5, -5, 400, 400}}},
      {"outside", 300, 100, {{-50, -50, 40, 40}, {300, 0, 10, 10}}},
  };
  // A fixed seed, so a failing random set comes back on the next run.
  engine::Random random(3);
  std::vector<Case> all(std::begin(cases), std::end(cases));
  for (int k = 0; k < 20; ++k) {
    Case c{"random", 1 + static_cast<int>(random.range(0.0f, 700.0f)), 1 + static_cast<int>(random.range(0.0f, 300.0f)), {}};
    for (int i = 0; i < 6; ++i)
      c.boxes.push_back({static_cast<int>(random.range(-50.0f, 700.0f)), static_cast<int>(random.range(-50.0f, 300.0f)),
                         static_cast<int>(random.range(1.0f, 150.0f)), static_cast<int>(random.range(1.0f, 60.0f))});
    all.push_back(c);
  }
  for (const Case& c : all) {
    SCOPED_TRACE(c.what);
    DamageTiles tiles;
    tiles.reset(c.width, c.height);
    for (const SDL_Rect& b : c.boxes) tiles.mark(b);
    std::vector<SDL_Rect> rects;
    tiles.rects(rects);
    std::vector<int> times(static_cast<std::size_t>(c.width * c.height), 0);
    for (const SDL_Rect& r : rects)
      for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) {
          // Comes before the count, since a rectangle outside the target would index past the
          // vector.
          ASSERT_TRUE(x >= 0 && y >= 0 && x < c.width && y < c.height) << x << "," << y;
          ++times[static_cast<std::size_t>(y * c.width + x)];
        }
    bool any = false, all_marked = true;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        // Dividing a pixel position by the tile size gives its tile, which holds for tiles cut by
        // the edge too.
        const bool marked = tiles.marked(x / DamageTiles::kTileWidth, y / DamageTiles::kTileHeight);
        any = any || marked;
        all_marked = all_marked && marked;
        ASSERT_EQ(times[static_cast<std::size_t>(y * c.width + x)], marked ? 1 : 0) << x << "," << y;
      }
    EXPECT_EQ(tiles.any(), any);
    EXPECT_EQ(tiles.all(), all_marked);
    for (const SDL_Rect& b : c.boxes) {
      // The box was marked itself, so it touches damage exactly when it overlaps the target: {-50,
      // -50, 40, 40} ends at -10 and does not. covers() is true even then.
      EXPECT_EQ(tiles.touches(b), b.x < c.width && b.y < c.height && b.x + b.w > 0 && b.y + b.h > 0);
      EXPECT_TRUE(tiles.covers(b));
    }
  }
}

}  // namespace
}  // namespace engine::sdl
