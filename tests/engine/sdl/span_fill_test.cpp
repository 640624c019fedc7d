#include "engine/sdl/span_fill.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <set>
#include <vector>

#include "engine/core/random.h"
#include "engine/sdl/world_painter.h"

namespace engine::sdl {
namespace {

using world::ScreenTriangle;

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

constexpr int kW = 64, kH = 48;
constexpr Uint32 kBackground = 0xff101010;

Surface blank(int w = kW, int h = kH) {
  Surface s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
  SDL_FillRect(s.get(), nullptr, kBackground);
  return s;
}

Uint32 pixel(const SDL_Surface* s, int x, int y) {
  return static_cast<const Uint32*>(s->pixels)[static_cast<std::ptrdiff_t>(y) * (s->pitch / 4) + x];
}

// Corners in top-down pixels, as a person reads the picture; the list takes y up.
ScreenTriangle tri(Vec2 a, Vec2 b, Vec2 c, Color color, int height = kH) {
  auto up = [height](Vec2 p) { return Vec3{p.x, static_cast<float>(height) - p.y, 1}; };
  return {{up(a), up(b), up(c)}, color, 0, 0};
}

constexpr Color kRed{1, 0, 0, 1};
constexpr Color kGreen{0, 1, 0, 1};
constexpr Color kHalfBlue{0, 0, 1, 128.0f / 255.0f};

void fill(SDL_Surface* s, const std::vector<ScreenTriangle>& list, SDL_Rect clip = {0, 0, kW, kH}) {
  SpanFiller filler;
  filler.fill(s, clip, list);
}

TEST(SpanFill, NearestOpaqueShowsAndSeeThroughBlendsOnlyOverWhatIsBehindIt) {
  // Farthest first: a red field, half-transparent blue over it, green over the left half, then
  // half-transparent blue again in front of everything.
  const std::vector<ScreenTriangle> list = {
      tri({0, 0}, {64, 0}, {0, 48}, kRed),   tri({64, 0}, {64, 48}, {0, 48}, kRed),
      tri({0, 0}, {64, 0}, {0, 48}, kHalfBlue), tri({64, 0}, {64, 48}, {0, 48}, kHalfBlue),
      tri({0, 0}, {32, 0}, {0, 48}, kGreen),  tri({32, 0}, {32, 48}, {0, 48}, kGreen),
      tri({40, 20}, {60, 20}, {40, 40}, kHalfBlue),
  };
  Surface s = blank();
  fill(s.get(), list);
  // Red under blue at 128/255: (0*128 + 255*127 + 127) / 255 = 127 red, 128 blue.
  EXPECT_EQ(pixel(s.get(), 50, 5), 0xff7f0080u) << "blue blends over the red behind it";
  EXPECT_EQ(pixel(s.get(), 10, 10), 0xff00ff00u) << "the nearer green hides both";
  // The front blue blends over red-under-blue once more.
  EXPECT_EQ(pixel(s.get(), 42, 22), 0xff3f00c0u);
}

TEST(SpanFill, TrianglesSharingAnEdgeCoverEachPixelOnce) {
  // A see-through quad in two halves: a pixel covered twice would be bluer, a gap would show the
  // background.
  const std::vector<ScreenTriangle> list = {tri({3.3f, 2.7f}, {50.6f, 9.1f}, {11.2f, 40.4f}, kHalfBlue),
                                            tri({50.6f, 9.1f}, {58.2f, 44.9f}, {11.2f, 40.4f}, kHalfBlue)};
  Surface s = blank();
  fill(s.get(), list);
  std::set<Uint32> inside;
  int covered = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (pixel(s.get(), x, y) != kBackground) {
        inside.insert(pixel(s.get(), x, y));
        ++covered;
      }
  EXPECT_EQ(inside.size(), 1u) << "one shade everywhere inside";
  // The quad's area is 1690.5 pixels.
  EXPECT_NEAR(covered, 1690, 20);
}

TEST(SpanFill, LooksLikeSdlsOwnFillAndStaysInsideTheClip) {
  // Overlapping opaque triangles of fair shape (a mesh's, not slivers narrower than a pixel, whose
  // pixels each rasteriser picks its own way), filled by SDL's software renderer and by spans.
  engine::Random random(11);
  std::vector<ScreenTriangle> list;
  for (int i = 0; i < 40; ++i) {
    const Vec2 c{random.range(-5.0f, 69.0f), random.range(-5.0f, 53.0f)};
    const float size = random.range(6.0f, 24.0f), turn = random.range(0.0f, 6.28f);
    auto corner = [&](int k) {
      const float a = turn + static_cast<float>(k) * 2.094f + random.range(-0.3f, 0.3f);
      return Vec2{c.x + size * std::cos(a), c.y + size * std::sin(a)};
    };
    list.push_back(tri(corner(0), corner(1), corner(2), Color{random.value(), random.value(), random.value(), 1}));
  }
  Surface theirs = blank();
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(theirs.get());
  ASSERT_NE(r, nullptr);
  std::vector<SDL_Vertex> scratch;
  draw_screen_triangles(r, list, kW, kH, scratch);
  SDL_RenderFlush(r);
  SDL_DestroyRenderer(r);
  Surface ours = blank();
  fill(ours.get(), list);

  // Only pixels along edges may be decided differently: what SDL shows there, spans show within two
  // pixels (SDL rounds corners to a sixteenth of a pixel and samples its own way), but for a few
  // where two edges meet. A missing, misplaced, miscoloured or misordered triangle shows far more.
  int differ = 0, unexplained = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const Uint32 want = pixel(theirs.get(), x, y);
      if (pixel(ours.get(), x, y) == want) continue;
      ++differ;
      bool nearby = false;
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
          const int nx = x + dx, ny = y + dy;
          nearby = nearby || (nx >= 0 && ny >= 0 && nx < kW && ny < kH && pixel(ours.get(), nx, ny) == want);
        }
      unexplained += nearby ? 0 : 1;
    }
  EXPECT_LT(differ, kW * kH / 4);
  EXPECT_LE(unexplained, kW * kH / 500);

  Surface clipped = blank();
  fill(clipped.get(), list, {10, 8, 20, 16});
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const bool in_clip = x >= 10 && x < 30 && y >= 8 && y < 24;
      ASSERT_EQ(pixel(clipped.get(), x, y), in_clip ? pixel(ours.get(), x, y) : kBackground) << x << "," << y;
    }
}

TEST(SpanFill, CornersFarOffTheTargetAreCutNotLost) {
  // A face next to the camera: one corner a hundred million pixels away, still covering the target.
  const std::vector<ScreenTriangle> list = {tri({-1e8f, -10}, {200, -10}, {200, 1e8f}, kGreen)};
  Surface s = blank();
  fill(s.get(), list);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) ASSERT_EQ(pixel(s.get(), x, y), 0xff00ff00u) << x << "," << y;
}

TEST(SpanFill, NonFiniteCornersDrawNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Surface s = blank();
  fill(s.get(), {tri({0, 0}, {nan, 10}, {30, 40}, kRed), tri({0, 0}, {64, 0}, {0, std::numeric_limits<float>::infinity()}, kRed)});
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) ASSERT_EQ(pixel(s.get(), x, y), kBackground);
}

// An opaque rectangle as two triangles, corners on pixel edges, top-down.
void rect(std::vector<ScreenTriangle>& list, int x0, int y0, int x1, int y1, Color color, int height) {
  if (x0 >= x1 || y0 >= y1) return;
  const auto fx0 = static_cast<float>(x0), fy0 = static_cast<float>(y0);
  const auto fx1 = static_cast<float>(x1), fy1 = static_cast<float>(y1);
  list.push_back(tri({fx0, fy0}, {fx1, fy0}, {fx0, fy1}, color, height));
  list.push_back(tri({fx1, fy0}, {fx1, fy1}, {fx0, fy1}, color, height));
}

TEST(SpanFill, AFarTriangleShowsThroughAnyGapInWhatCoversIt) {
  // 100 x 21 pixels: the second 64-pixel word of a row is partly off the surface, and the last band
  // of rows is short. A near red cover leaves a gap; the far green patch behind it must show there
  // and nowhere else, wherever the gap lies, also when the clip cuts into the words and bands.
  constexpr int w = 100, h = 21;
  struct Case {
    const char* where;
    SDL_Rect gap;  // empty: no gap
    SDL_Rect clip;
  };
  const Case cases[] = {
      {"inside a band and a word", {30, 3, 2, 2}, {0, 0, w, h}},
      {"across the boundary of two bands", {40, 7, 1, 2}, {0, 0, w, h}},
      {"across the boundary of two words", {63, 10, 2, 1}, {0, 0, w, h}},
      {"in the word that runs off the surface", {98, 12, 2, 3}, {0, 0, w, h}},
      {"in the short last band", {50, 19, 3, 2}, {0, 0, w, h}},
      {"one pixel inside a clip that cuts words and bands", {5, 3, 1, 1}, {5, 3, 80, 15}},
      {"nowhere", {0, 0, 0, 0}, {0, 0, w, h}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    std::vector<ScreenTriangle> list;
    const SDL_Rect g = c.gap;
    const int px = g.w > 0 ? g.x : 20, py = g.h > 0 ? g.y : 8;
    rect(list, px - 4, py - 4, px + 6, py + 6, kGreen, h);  // farthest: first in the list
    if (g.w > 0) {
      rect(list, 0, 0, w, g.y, kRed, h);
      rect(list, 0, g.y + g.h, w, h, kRed, h);
      rect(list, 0, g.y, g.x, g.y + g.h, kRed, h);
      rect(list, g.x + g.w, g.y, w, g.y + g.h, kRed, h);
    } else {
      rect(list, 0, 0, w, h, kRed, h);
    }
    Surface s = blank(w, h);
    SpanFiller filler;
    filler.fill(s.get(), c.clip, list);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool in_clip = x >= c.clip.x && x < c.clip.x + c.clip.w && y >= c.clip.y && y < c.clip.y + c.clip.h;
        const bool in_gap = x >= g.x && x < g.x + g.w && y >= g.y && y < g.y + g.h;
        const Uint32 want = !in_clip ? kBackground : in_gap ? 0xff00ff00u : 0xffff0000u;
        ASSERT_EQ(pixel(s.get(), x, y), want) << x << "," << y;
      }
  }
}

TEST(SpanFill, ABackgroundGoesWhereNoOpaqueTriangleLandsAsIfFilledFirst) {
  // Opaque and see-through triangles over part of the target, some blending over the background.
  engine::Random random(5);
  std::vector<ScreenTriangle> list;
  for (int i = 0; i < 30; ++i) {
    const Vec2 c{random.range(0.0f, 64.0f), random.range(0.0f, 48.0f)};
    const float size = random.range(4.0f, 14.0f);
    const float alpha = i % 3 == 0 ? 0.5f : 1.0f;
    list.push_back(tri({c.x - size, c.y}, {c.x + size, c.y - size}, {c.x, c.y + size},
                       Color{random.value(), random.value(), random.value(), alpha}));
  }
  const SDL_Color background{40, 90, 200, 255};
  for (const SDL_Rect clip : {SDL_Rect{0, 0, kW, kH}, SDL_Rect{7, 5, 50, 30}}) {
    Surface first = blank();
    SDL_Rect cut = clip;
    SDL_FillRect(first.get(), &cut, SDL_MapRGBA(first->format, background.r, background.g, background.b, 255));
    fill(first.get(), list, clip);
    Surface given = blank();
    SpanFiller filler;
    filler.fill(given.get(), clip, list, &background);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) ASSERT_EQ(pixel(given.get(), x, y), pixel(first.get(), x, y)) << x << "," << y;
  }
}

}  // namespace
}  // namespace engine::sdl

namespace engine::sdl {
namespace {

TEST(SpanFill, OnlyTheMarkedTilesChangeAndTheyComeOutAsAWholeFill) {
  // 100 x 21 pixels: the second word of a row runs off the surface and the last band is short.
  // See-through triangles straddle marked and unmarked tiles.
  constexpr int w = 100, h = 21;
  engine::Random random(9);
  std::vector<ScreenTriangle> list;
  for (int i = 0; i < 40; ++i) {
    const Vec2 c{random.range(-5.0f, 105.0f), random.range(-3.0f, 24.0f)};
    const float size = random.range(3.0f, 30.0f);
    list.push_back(tri({c.x - size, c.y}, {c.x + size, c.y - size / 2}, {c.x, c.y + size / 2},
                       Color{random.value(), random.value(), random.value(), i % 3 == 0 ? 0.5f : 1.0f}, h));
  }
  const SDL_Color background{40, 90, 200, 255};
  Surface whole = blank(w, h);
  SpanFiller().fill(whole.get(), {0, 0, w, h}, list, &background);
  for (const SDL_Rect clip : {SDL_Rect{0, 0, w, h}, SDL_Rect{3, 2, 90, 17}}) {
    DamageTiles tiles;
    tiles.reset(w, h);
    tiles.mark(70, 3, 71, 4);   // tile (1, 0): the word that runs off
    tiles.mark(10, 17, 11, 18);  // tile (0, 2): the short band
    Surface part = blank(w, h);
    SpanFiller().fill(part.get(), clip, list, &background, &tiles);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool drawn = tiles.marked(x / 64, y / 8) && x >= clip.x && x < clip.x + clip.w && y >= clip.y &&
                           y < clip.y + clip.h;
        ASSERT_EQ(pixel(part.get(), x, y), drawn ? pixel(whole.get(), x, y) : kBackground) << x << "," << y;
      }
  }
}

}  // namespace
}  // namespace engine::sdl
