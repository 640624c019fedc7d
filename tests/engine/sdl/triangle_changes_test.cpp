#include "engine/sdl/triangle_changes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace engine::sdl {
namespace {

using world::ScreenTriangle;

constexpr int kW = 256, kH = 64;  // four tiles by eight

// A small triangle in tile (tx, ty) (top-down), at `depth`.
ScreenTriangle in_tile(int tx, int ty, float depth, Color color = Color::rgb8(200, 10, 10)) {
  const float x = static_cast<float>(tx * 64 + 20), y = static_cast<float>(kH - (ty * 8 + 2));
  return {{Vec3{x, y, depth}, Vec3{x + 10, y, depth}, Vec3{x, y - 3, depth}}, color, depth, 0};
}

TEST(TriangleChanges, MarksWhereTrianglesCameWentOrChangedAndNothingElse) {
  // The list sorted farthest first: a triangle in each tile of the top row, two of one depth on
  // top of each other in the third, one lower down.
  const std::vector<ScreenTriangle> base = {in_tile(0, 0, 9), in_tile(1, 0, 8), in_tile(2, 0, 7),
                                            in_tile(2, 0, 7, Color::rgb8(10, 200, 10)), in_tile(3, 0, 6),
                                            in_tile(0, 5, 2)};
  struct Case {
    const char* what;
    std::function<void(std::vector<ScreenTriangle>&)> change;
    std::vector<std::pair<int, int>> marked;
  };
  const Case cases[] = {
      {"nothing", [](auto&) {}, {}},
      {"moved to another tile", [](auto& l) { l[1] = in_tile(1, 3, 8); }, {{1, 0}, {1, 3}}},
      {"a new colour", [](auto& l) { l[5].color = Color::rgb8(0, 0, 250); }, {{0, 5}}},
      {"one more", [](auto& l) { l.insert(l.begin() + 2, in_tile(3, 6, 7.5f)); }, {{3, 6}}},
      {"one gone", [](auto& l) { l.erase(l.begin()); }, {{0, 0}}},
      // Of one depth, their order decides which shows where they overlap.
      {"two of one depth swapped", [](auto& l) { std::swap(l[2], l[3]); }, {{2, 0}}},
      {"nearer without moving on screen", [](auto& l) { l[0] = in_tile(0, 0, 1); std::rotate(l.begin(), l.begin() + 1, l.end()); },
       {{0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TriangleChanges changes;
    DamageTiles tiles;
    tiles.reset(kW, kH);
    EXPECT_FALSE(changes.compare(base, kH, tiles)) << "nothing to compare with at first";
    std::vector<ScreenTriangle> now = base;
    c.change(now);
    tiles.reset(kW, kH);
    ASSERT_TRUE(changes.compare(now, kH, tiles));
    for (int ty = 0; ty < kH / 8; ++ty)
      for (int tx = 0; tx < kW / 64; ++tx) {
        const bool want = std::find(c.marked.begin(), c.marked.end(), std::pair{tx, ty}) != c.marked.end();
        EXPECT_EQ(tiles.marked(tx, ty), want) << tx << "," << ty;
      }
  }
}

}  // namespace
}  // namespace engine::sdl
