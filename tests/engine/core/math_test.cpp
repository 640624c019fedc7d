#include "engine/core/math.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {
void expect_near(Vec3 a, Vec3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}
}  // namespace

TEST(Math, EulerRotatesAboutEachAxisLeftHanded) {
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
  expect_near(proj.inverse().transform_point(proj.transform_point(q)), q, 1e-3f);
}
