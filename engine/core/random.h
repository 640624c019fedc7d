#pragma once
// The engine's seeded pseudo-random generator: the same seed gives the same numbers on every platform.
#include <cstdint>

#include "engine/core/math.h"

namespace engine {

class Random {
 public:
  static constexpr std::uint64_t kDefaultSeed = 0x5eed5eedULL;

  explicit Random(std::uint64_t seed = kDefaultSeed) { this->seed(seed); }
  void seed(std::uint64_t seed);

  std::uint64_t next_u64();
  // Uniform in [min, max_exclusive); min when the range is empty.
  int range(int min, int max_exclusive);
  // Uniform in [min, max_inclusive].
  float range(float min, float max_inclusive);
  // Uniform in [0, 1], both ends included.
  float value();
  // Uniform in the unit disc / ball.
  Vec2 inside_unit_circle();
  Vec3 inside_unit_sphere();

 private:
  std::uint64_t s_[4];
};

// The running generator (seeded with Random::kDefaultSeed until seed() is called).
Random& random();

}  // namespace engine
