/*
 * Generates a repeatable stream of 64-bit numbers and shapes it into ints, floats and points. A
 * seed is spread over four state words that next_u64() steps; the other draws go through it, so
 * call order decides each result.
 */
#include "engine/core/random.h"

#include <cmath>

namespace engine {

namespace {
std::uint64_t splitmix64(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}
std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

void Random::seed(std::uint64_t seed) {
  // splitmix64 maps distinct counters to distinct outputs, so at most one word is zero. An
  // all-zero state would yield zeros forever.
  std::uint64_t x = seed;
  for (auto& word : s_) word = splitmix64(x);
}

// xoshiro256**
std::uint64_t Random::next_u64() {
  const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
  const std::uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

int Random::range(int min, int max_exclusive) {
  if (max_exclusive <= min) return min;
  // Widened before subtracting, so INT_MIN to INT_MAX cannot overflow. For range(1, 7) the span is
  // 6, r % span is 0 to 5, and the result 1 to 6.
  const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(max_exclusive) - min);
  // Reject the top sliver so every value is equally likely.
  const std::uint64_t limit = ~std::uint64_t{0} - (~std::uint64_t{0} % span);
  std::uint64_t r;
  do {
    r = next_u64();
  } while (r >= limit);
  return static_cast<int>(static_cast<std::int64_t>(min) + static_cast<std::int64_t>(r % span));
}

float Random::value() {
  const std::uint64_t bits = next_u64() >> 40;  // 24 bits: every float step in [0, 1]
  return static_cast<float>(static_cast<double>(bits) / 16777215.0);
}

float Random::range(float min, float max_inclusive) { return min + (max_inclusive - min) * value(); }

Vec2 Random::inside_unit_circle() {
  // Rejection keeps the density even. About 79% of tries land in the disc, so the count of numbers
  // consumed varies.
  while (true) {
    Vec2 p{range(-1.0f, 1.0f), range(-1.0f, 1.0f)};
    if (p.x * p.x + p.y * p.y <= 1.0f) return p;
  }
}

Vec3 Random::inside_unit_sphere() {
  while (true) {
    Vec3 p{range(-1.0f, 1.0f), range(-1.0f, 1.0f), range(-1.0f, 1.0f)};
    if (dot(p, p) <= 1.0f) return p;
  }
}

Random& random() {
  static Random* instance = new Random();
  return *instance;
}

}  // namespace engine
