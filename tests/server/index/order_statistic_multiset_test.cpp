/*
 * Checks an ordered multiset of long doubles against a sorted vector that receives the same random
 * inserts and erases. Sizes and rank counts are compared at intervals, not after every step.
 * Separate cases cover large integers, emptying and reuse.
 */
#include "server/index/order_statistic_multiset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace server {
namespace {

TEST(OrderStatisticMultiset, CountsLikeASortedListThroughInsertsAndErases) {
  OrderStatisticMultiset set;
  std::vector<long double> reference;
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> value(-50, 50);
  for (int step = 0; step < 20000; ++step) {
    // Halves are exact in binary, so equal values compare equal. Only 101 values exist, which
    // makes duplicates common.
    const long double v = value(rng) / 2.0L;
    if (reference.empty() || rng() % 3 != 0) {
      set.insert(v);
      reference.insert(std::upper_bound(reference.begin(), reference.end(), v), v);
    } else {
      const bool present = std::binary_search(reference.begin(), reference.end(), v);
      EXPECT_EQ(set.erase(v), present);
      if (present) reference.erase(std::lower_bound(reference.begin(), reference.end(), v));
    }
    if (step % 97 == 0) {
      ASSERT_EQ(set.size(), reference.size());
      // Probes run from -26 to 26 while stored values stay within -25 to 25, so both ends are
      // passed.
      for (int q = -52; q <= 52; ++q) {
        const long double x = q / 2.0L;
        ASSERT_EQ(set.count_less(x),
                  static_cast<std::uint64_t>(std::lower_bound(reference.begin(), reference.end(), x) - reference.begin()));
        ASSERT_EQ(set.count_less_equal(x),
                  static_cast<std::uint64_t>(std::upper_bound(reference.begin(), reference.end(), x) - reference.begin()));
      }
    }
  }
}

TEST(OrderStatisticMultiset, HoldsLargeIntegersExactly) {
  OrderStatisticMultiset set;
  set.insert(9007199254740993.0L);  // 2^53 + 1: not a double
  set.insert(9007199254740992.0L);
  // As doubles both values would round to 2^53, giving a count of 2 and one distinct value.
  EXPECT_EQ(set.count_less_equal(9007199254740992.0L), 1u);
  EXPECT_EQ(set.distinct(), 2u);
}

TEST(OrderStatisticMultiset, ShrinksWhenEmptiedAndStaysUsable) {
  OrderStatisticMultiset set;
  for (int i = 0; i < 1000; ++i) set.insert(i);
  for (int i = 0; i < 1000; ++i) EXPECT_TRUE(set.erase(i));
  EXPECT_EQ(set.size(), 0u);
  EXPECT_EQ(set.distinct(), 0u);
  EXPECT_FALSE(set.erase(3));
  set.insert(5);
  set.insert(5);
  EXPECT_EQ(set.count_less(5), 0u);
  EXPECT_EQ(set.count_less_equal(5), 2u);
}

}  // namespace
}  // namespace server
