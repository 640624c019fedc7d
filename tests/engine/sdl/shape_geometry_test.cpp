/*
 * Checks the geometry generated for UI image shapes by calling it directly, with no renderer or
 * engine set up. A table of styles runs through one test that compares the summed triangle area
 * with a calculated value and keeps the vertices within the rectangle. Separate tests cover what
 * area cannot show: where a radial fill starts and turns, how finely curves are divided, and which
 * styles reduce to one rectangle.
 */
#include "engine/sdl/shape_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace engine::sdl {
namespace {

using ui::FillMethod;
using ui::ImageShape;

// Takes vertices in threes and adds half the absolute cross product, so winding doesn't matter.
// Overlapping triangles count twice, which exposes overlap as excess area.
float area_of(const std::vector<Vec2>& tris) {
  float a = 0;
  for (std::size_t i = 0; i + 2 < tris.size(); i += 3) {
    Vec2 u = tris[i + 1] - tris[i], v = tris[i + 2] - tris[i];
    a += std::fabs(u.x * v.y - u.y * v.x) / 2;
  }
  return a;
}

struct AreaCase {
  const char* name;
  ShapeStyle style;
  float expected;  // for a 200 x 100 rectangle
};

class ShapeArea : public ::testing::TestWithParam<AreaCase> {};

TEST_P(ShapeArea, CoversTheFilledPart) {
  // The size must stay 200 x 100, because the expected areas assume it; the offset origin also
  // tests placement.
  const ui::Rect rect{10, 20, 200, 100};
  ShapeScratch scratch;
  std::vector<Vec2> tris;
  shape_triangles(GetParam().style, rect, 4, scratch, tris);
  // The relative part allows for polygons standing in for curves, about 47 for the full ellipse.
  // The constant keeps a margin when the expected area is zero.
  EXPECT_NEAR(area_of(tris), GetParam().expected, GetParam().expected * 0.003f + 0.01f);
  for (Vec2 p : tris) {
    EXPECT_GE(p.x, rect.x - 1e-3f);
    EXPECT_LE(p.x, rect.x_max() + 1e-3f);
    EXPECT_GE(p.y, rect.y - 1e-3f);
    EXPECT_LE(p.y, rect.y_max() + 1e-3f);
  }
}

constexpr float kPiF = 3.14159265f;

// Rounding four corners of radius r removes (4 - pi) * r * r: radius 20 leaves about 19657. Radius
// 500 is expected to clamp to 50, half the shorter side, hence the 2500.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ShapeArea,
    ::testing::Values(
        AreaCase{"rect", {ImageShape::rect, 0, FillMethod::none, 1}, 20000},
        AreaCase{"rounded", {ImageShape::rounded_rect, 20, FillMethod::none, 1}, 20000 - (4 - kPiF) * 400},
        AreaCase{"rounded_radius_clamped", {ImageShape::rounded_rect, 500, FillMethod::none, 1},
                 20000 - (4 - kPiF) * 2500},
        AreaCase{"ellipse", {ImageShape::circle, 0, FillMethod::none, 1}, kPiF * 100 * 50},
        AreaCase{"horizontal_fill", {ImageShape::rect, 0, FillMethod::horizontal, 0.25f}, 5000},
        AreaCase{"vertical_fill", {ImageShape::rect, 0, FillMethod::vertical, 0.6f}, 12000},
        AreaCase{"radial_half_of_rect", {ImageShape::rect, 0, FillMethod::radial, 0.5f}, 10000},
        AreaCase{"radial_quarter_of_ellipse", {ImageShape::circle, 0, FillMethod::radial, 0.25f}, kPiF * 5000 / 4},
        AreaCase{"radial_three_quarters", {ImageShape::circle, 0, FillMethod::radial, 0.75f}, kPiF * 5000 * 0.75f},
        AreaCase{"fill_amount_clamped_above", {ImageShape::rect, 0, FillMethod::horizontal, 3}, 20000},
        AreaCase{"fill_ignored_without_method", {ImageShape::rect, 0, FillMethod::none, 0.1f}, 20000},
        AreaCase{"empty_fill", {ImageShape::rect, 0, FillMethod::radial, 0}, 0}),
    [](const ::testing::TestParamInfo<AreaCase>& p) { return std::string(p.param.name); });

TEST(ShapeGeometry, RadialFillRunsClockwiseFromTheTop) {
  // A quarter of a square centred on the origin lies in the upper-right quadrant.
  ShapeScratch scratch;
  std::vector<Vec2> tris;
  shape_triangles({ImageShape::rect, 0, FillMethod::radial, 0.25f}, {-50, -50, 100, 100}, 1, scratch, tris);
  // Without this, an empty result would pass the loop below unchecked.
  ASSERT_FALSE(tris.empty());
  for (Vec2 p : tris) {
    EXPECT_GE(p.x, -1e-3f);
    EXPECT_GE(p.y, -1e-3f);
  }
}

TEST(ShapeGeometry, CurvesFollowThePixelSize) {
  std::vector<Vec2> small, large;
  // At 0.1 pixels per unit the circle is 10 pixels wide, at 10 it is 1000. A quarter pixel at the
  // larger scale is 0.025 units.
  shape_outline({ImageShape::circle}, {0, 0, 100, 100}, 0.1f, small);
  shape_outline({ImageShape::circle}, {0, 0, 100, 100}, 10, large);
  EXPECT_GT(large.size(), small.size());
  // Fine enough that the polygon stays within a quarter pixel of the true circle.
  for (Vec2 p : large) EXPECT_NEAR((p - Vec2{50, 50}).length(), 50, 0.025f + 1e-3f);
}

TEST(ShapeGeometry, PlainRectanglesAreRecognised) {
  ui::Rect filled;
  EXPECT_TRUE(filled_rect({ImageShape::rect, 0, FillMethod::horizontal, 0.5f}, {0, 0, 100, 40}, filled));
  EXPECT_EQ(filled, (ui::Rect{0, 0, 50, 40}));
  // A rounded rectangle with radius 0 counts as plain; a quarter of height 40 leaves 10, measured
  // from the low y edge.
  EXPECT_TRUE(filled_rect({ImageShape::rounded_rect, 0, FillMethod::vertical, 0.25f}, {0, 0, 100, 40}, filled));
  EXPECT_EQ(filled, (ui::Rect{0, 0, 100, 10}));
  EXPECT_FALSE(filled_rect({ImageShape::rounded_rect, 8, FillMethod::none, 1}, {0, 0, 100, 40}, filled));
  EXPECT_FALSE(filled_rect({ImageShape::circle, 0, FillMethod::none, 1}, {0, 0, 100, 40}, filled));
  EXPECT_FALSE(filled_rect({ImageShape::rect, 0, FillMethod::radial, 0.5f}, {0, 0, 100, 40}, filled));
}

}  // namespace
}  // namespace engine::sdl
