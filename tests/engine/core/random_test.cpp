/*
 * Checks the generator by behaviour: repeatable sequences per seed, the bounds of its integer,
 * float and circle draws, and the starting state of the generator that random() returns. The first
 * tests use local Random objects; the last goes through an Engine, which resets the shared one.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/random.h"

namespace engine {
namespace {

TEST(Random, TheSameSeedGivesTheSameSequence) {
  Random a(1234), b(1234), c(1235);
  std::vector<std::uint64_t> sa, sb, sc;
  for (int i = 0; i < 8; ++i) {
    sa.push_back(a.next_u64());
    sb.push_back(b.next_u64());
    sc.push_back(c.next_u64());
  }
  EXPECT_EQ(sa, sb);
  EXPECT_NE(sa, sc);
  a.seed(1234);
  EXPECT_EQ(a.next_u64(), sa[0]);
}

TEST(Random, IntRangeCoversItsValuesAndExcludesTheTop) {
  Random r(7);
  std::set<int> seen;
  // 2000 draws over the 15 values -2 to 12 make missing one practically impossible.
  for (int i = 0; i < 2000; ++i) {
    int v = r.range(-2, 13);
    ASSERT_GE(v, -2);
    ASSERT_LT(v, 13);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 15u);
  // An empty or reversed range gives back its first argument.
  EXPECT_EQ(r.range(5, 5), 5);
  EXPECT_EQ(r.range(5, 1), 5);
  // The full int span does not overflow.
  for (int i = 0; i < 100; ++i) (void)r.range(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

TEST(Random, FloatsStayInTheirClosedRange) {
  Random r(9);
  // Start values are swapped so that the first draw replaces them.
  float lo = 1, hi = 0;
  for (int i = 0; i < 5000; ++i) {
    float v = r.value();
    ASSERT_GE(v, 0.0f);
    ASSERT_LE(v, 1.0f);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
    float f = r.range(-3.0f, 3.0f);
    ASSERT_GE(f, -3.0f);
    ASSERT_LE(f, 3.0f);
    Vec2 p = r.inside_unit_circle();
    ASSERT_LE(p.x * p.x + p.y * p.y, 1.0f);
  }
  EXPECT_LT(lo, 0.01f);
  EXPECT_GT(hi, 0.99f);
}

TEST(Random, EngineStartsFromTheDefaultSeed) {
  std::uint64_t first;
  {
    Engine engine;
    first = random().next_u64();
    // Moves the shared generator off its default, so the match below proves that a new Engine
    // reseeds it.
    random().seed(99);
  }
  Engine engine;
  EXPECT_EQ(random().next_u64(), first);
  EXPECT_EQ(first, Random(Random::kDefaultSeed).next_u64());
}

}  // namespace
}  // namespace engine
