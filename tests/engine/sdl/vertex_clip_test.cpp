#include "engine/sdl/vertex_clip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace engine::sdl {
namespace {

SDL_Vertex at(float x, float y, Uint8 red = 0) { return {{x, y}, {red, 0, 0, 255}, {x / 100, y / 100}}; }

float area(const std::vector<SDL_Vertex>& v) {
  float a = 0;
  for (std::size_t i = 0; i + 2 < v.size(); i += 3) {
    float ux = v[i + 1].position.x - v[i].position.x, uy = v[i + 1].position.y - v[i].position.y;
    float wx = v[i + 2].position.x - v[i].position.x, wy = v[i + 2].position.y - v[i].position.y;
    a += std::fabs(ux * wy - uy * wx) / 2;
  }
  return a;
}

TEST(VertexClip, TrianglesInsideTheGuardPassUnchanged) {
  std::vector<SDL_Vertex> out;
  push_triangle(out, at(0, 0), at(100, 0), at(0, 100), guard_rect(200, 200));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1].position.x, 100);
}

TEST(VertexClip, HugeTrianglesAreCutToTheGuardKeepingTheirInterpolation) {
  // A corner a million pixels away, as a face beside the camera projects.
  std::vector<SDL_Vertex> out;
  const SDL_FRect g = guard_rect(100, 100);
  push_triangle(out, at(-1e6f, -1e6f, 0), at(1e6f, -1e6f, 0), at(0, 1e6f, 254), g);
  ASSERT_FALSE(out.empty());
  for (const SDL_Vertex& v : out) {
    EXPECT_GE(v.position.x, g.x - 1e-2f);
    EXPECT_LE(v.position.x, g.x + g.w + 1e-2f);
    EXPECT_GE(v.position.y, g.y - 1e-2f);
    EXPECT_LE(v.position.y, g.y + g.h + 1e-2f);
    // Red grows linearly with y from 0 at y = -1e6 to 254 at y = 1e6.
    EXPECT_NEAR(v.color.r, 127 + v.position.y * 127e-6f, 1.0f);
    EXPECT_NEAR(v.tex_coord.y, v.position.y / 100, 1e-3f);
  }
  // The guard lies wholly inside the triangle, so all of it is covered.
  EXPECT_NEAR(area(out), g.w * g.h, 1.0f);
}

TEST(VertexClip, TrianglesOutsideOrNotFiniteAreDropped) {
  std::vector<SDL_Vertex> out;
  const SDL_FRect g = guard_rect(100, 100);
  push_triangle(out, at(1000, 1000), at(2000, 1000), at(1000, 2000), g);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  push_triangle(out, at(nan, 0), at(10, 0), at(0, 10), g);
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace engine::sdl
