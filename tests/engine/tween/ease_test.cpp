/*
 * Checks each ease in a table against known values, then reuses the table to check clamping and
 * the conversion to and from names. A row holds one ease with its value at five evenly spaced
 * points, and failures print the name of the ease so the row can be found.
 */
#include "engine/tween/ease.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using engine::Ease;

// The in and out rows of a family mirror each other, out(t) = 1 - in(1 - t), which helps when
// checking a row by hand: in_quad gives 0.0625 at 0.25 and out_quad gives 0.9375 at 0.75.
struct EaseRow {
  Ease ease;
  float expected[5];  // at t = 0, 0.25, 0.5, 0.75, 1
};

// Expected values worked out separately from the closed-form Penner formulas.
const std::vector<EaseRow> kTable = {
    {Ease::linear, {0, 0.25f, 0.5f, 0.75f, 1}},
    {Ease::in_sine, {0, 0.0761204675f, 0.292893219f, 0.617316568f, 1}},
    {Ease::out_sine, {0, 0.382683432f, 0.707106781f, 0.923879533f, 1}},
    {Ease::in_out_sine, {0, 0.146446609f, 0.5f, 0.853553391f, 1}},
    {Ease::in_quad, {0, 0.0625f, 0.25f, 0.5625f, 1}},
    {Ease::out_quad, {0, 0.4375f, 0.75f, 0.9375f, 1}},
    {Ease::in_out_quad, {0, 0.125f, 0.5f, 0.875f, 1}},
    {Ease::in_cubic, {0, 0.015625f, 0.125f, 0.421875f, 1}},
    {Ease::out_cubic, {0, 0.578125f, 0.875f, 0.984375f, 1}},
    {Ease::in_out_cubic, {0, 0.0625f, 0.5f, 0.9375f, 1}},
    {Ease::in_quart, {0, 0.00390625f, 0.0625f, 0.31640625f, 1}},
    {Ease::out_quart, {0, 0.68359375f, 0.9375f, 0.99609375f, 1}},
    {Ease::in_out_quart, {0, 0.03125f, 0.5f, 0.96875f, 1}},
    {Ease::in_quint, {0, 0.0009765625f, 0.03125f, 0.237304688f, 1}},
    {Ease::out_quint, {0, 0.762695312f, 0.96875f, 0.999023438f, 1}},
    {Ease::in_out_quint, {0, 0.015625f, 0.5f, 0.984375f, 1}},
    {Ease::in_expo, {0, 0.00552427173f, 0.03125f, 0.176776695f, 1}},
    {Ease::out_expo, {0, 0.823223305f, 0.96875f, 0.994475728f, 1}},
    {Ease::in_out_expo, {0, 0.015625f, 0.5f, 0.984375f, 1}},
    {Ease::in_circ, {0, 0.0317541634f, 0.133974596f, 0.338562172f, 1}},
    {Ease::out_circ, {0, 0.661437828f, 0.866025404f, 0.968245837f, 1}},
    {Ease::in_out_circ, {0, 0.0669872981f, 0.5f, 0.933012702f, 1}},
    {Ease::in_back, {0, -0.0641365625f, -0.0876975f, 0.182590312f, 1}},
    {Ease::out_back, {0, 0.817409688f, 1.0876975f, 1.06413656f, 1}},
    {Ease::in_out_back, {0, -0.0996818437f, 0.5f, 1.09968184f, 1}},
    {Ease::in_elastic, {0, -0.00552427173f, -0.015625f, 0.0883883476f, 1}},
    {Ease::out_elastic, {0, 0.911611652f, 1.015625f, 1.00552427f, 1}},
    {Ease::in_out_elastic, {0, 0.0119694444f, 0.5f, 0.988030556f, 1}},
    {Ease::in_bounce, {0, 0.02734375f, 0.234375f, 0.52734375f, 1}},
    {Ease::out_bounce, {0, 0.47265625f, 0.765625f, 0.97265625f, 1}},
    {Ease::in_out_bounce, {0, 0.1171875f, 0.5f, 0.8828125f, 1}},
};

TEST(Ease, EveryEaseMatchesItsFormulaAtKnownPoints) {
  // The count is written out, so a row dropped from or added to the table fails here until the
  // number is changed too.
  ASSERT_EQ(kTable.size(), 31u) << "every ease of the set is in the table";
  // These must stay in the order of the columns of expected, since both are read with the same
  // index.
  const float ts[5] = {0, 0.25f, 0.5f, 0.75f, 1};
  for (const EaseRow& row : kTable) {
    for (int i = 0; i < 5; ++i) {
      // The tolerance is tight enough to catch an exponential ease that misses its end: 2^(10t -
      // 10) is about 0.00098 at t = 0, where the table wants 0.
      EXPECT_NEAR(engine::evaluate(row.ease, ts[i]), row.expected[i], 2e-6f)
          << engine::ease_name(row.ease) << " at t=" << ts[i];
    }
  }
}

TEST(Ease, ProgressOutsideZeroToOneIsClamped) {
  // Progress is clamped, not the result. Unclamped, in_quad would give 0.25 at -0.5 and 2.25 at
  // 1.5, yet out_back may still pass 1 inside the range, as its 1.0876975 at 0.5 shows.
  for (const EaseRow& row : kTable) {
    EXPECT_NEAR(engine::evaluate(row.ease, -0.5f), 0, 1e-6f) << engine::ease_name(row.ease);
    EXPECT_NEAR(engine::evaluate(row.ease, 1.5f), 1, 1e-6f) << engine::ease_name(row.ease);
  }
}

TEST(Ease, NamesRoundTripAndUnknownNamesAreRefused) {
  for (const EaseRow& row : kTable) {
    auto back = engine::ease_from_name(engine::ease_name(row.ease));
    // The optional must hold a value before it is dereferenced on the next line.
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, row.ease);
  }
  // A different spelling is refused with an empty optional rather than matched loosely or replaced
  // by a default.
  EXPECT_FALSE(engine::ease_from_name("OutQuad").has_value());
  EXPECT_FALSE(engine::ease_from_name("").has_value());
  // Tweens made without set_ease depend on this: at half their time they are at 0.75 of the way,
  // not 0.5.
  EXPECT_EQ(engine::kDefaultEase, Ease::out_quad);
}

}  // namespace
