/*
 * Checks rotations, matrix inverses and fast matrix paths against known vectors or the general
 * product. Rotations and inverses are compared within a tolerance, the fast paths exactly.
 */
#include "engine/core/math.h"

#include <gtest/gtest.h>

#include "engine/core/random.h"

using namespace engine;

namespace {
void expect_near(Vec3 a, Vec3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}
}  // namespace

TEST(Math, EulerRotatesAboutEachAxisLeftHanded) {
  // Angles are in degrees; a quarter turn about y takes +z to +x.
  expect_near(Quat::euler({0, 90, 0}).rotate({0, 0, 1}), {1, 0, 0});
  expect_near(Quat::euler({90, 0, 0}).rotate({0, 0, 1}), {0, -1, 0});
  expect_near(Quat::euler({0, 0, 90}).rotate({1, 0, 0}), {0, 1, 0});
}

TEST(Math, InverseUndoesTrsAndPerspective) {
  Mat4 trs = Mat4::trs({1, -2, 3}, Quat::euler({10, 20, 30}), {2, 0.5f, 1.5f});
  Vec3 p{0.3f, 4, -7};
  expect_near(trs.inverse().transform_point(trs.transform_point(p)), p);
  Mat4 proj = Mat4::perspective(60, 9.0f / 16.0f, 0.3f, 1000);
  Vec3 q{1, 2, 10};
  // The tolerance is wider here because perspective squeezes depths from 0.3 to 1000 into a small
  // range, which costs float digits.
  expect_near(proj.inverse().transform_point(proj.transform_point(q)), q, 1e-3f);
}

TEST(Math, WrittenOutTrsAndAffineProductGiveTheGeneralProductsValues) {
  // Drawing relies on these being the very same numbers, not merely close: a world drawn through
  // them must come out pixel for pixel as before.
  engine::Random random(3);
  auto any = [&](float lo, float hi) { return random.range(lo, hi); };
  for (int i = 0; i < 200; ++i) {
    const Vec3 t{any(-50, 50), any(-50, 50), any(-50, 50)};
    const Quat q = Quat::euler({any(-180, 180), any(-180, 180), any(-180, 180)});
    // Only x may be negative, so mirrored matrices are covered too.
    const Vec3 s{any(-3, 3), any(0.01f, 3), any(0.01f, 3)};
    const Mat4 a = Mat4::trs(t, q, s);
    // Read from the right: scale first, then rotate, then move.
    const Mat4 general = Mat4::translation(t) * Mat4::rotation(q) * Mat4::scaling(s);
    const Mat4 b = Mat4::trs({any(-5, 5), any(-5, 5), any(-5, 5)}, Quat::euler({any(-90, 90), any(-90, 90), 0}),
                             {any(0.1f, 2), any(0.1f, 2), any(0.1f, 2)});
    const Mat4 product = a * b, affine = a.affine_times(b);
    for (int c = 0; c < 4; ++c)
      for (int row = 0; row < 4; ++row) {
        // Exact comparison on purpose; matrices are indexed column first, then row.
        ASSERT_EQ(a.m[c][row], general.m[c][row]) << i << ": trs " << c << "," << row;
        ASSERT_EQ(affine.m[c][row], product.m[c][row]) << i << ": product " << c << "," << row;
      }
  }
}
