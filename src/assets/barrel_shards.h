#pragma once
// Throws the children of its object outward from its origin with a spin, lets them fall onto the floor
// and settle, and removes its object after `lifetime` seconds (0 keeps it). Velocities come from the
// engine's seeded generator.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/weak_ref.h"

namespace bongaro::assets {

class BarrelShards : public engine::ComponentOf<BarrelShards> {
 public:
  float speed_min = 0.8f, speed_max = 1.8f;  // outward, world units per second
  float lift_min = 1.5f, lift_max = 2.8f;    // upward
  float spin_max = 540;                      // degrees per second
  float gravity = 9.8f;
  float floor_height = 0.05f;  // world height a piece's centre comes to rest at
  float lifetime = 4.0f;

  BarrelShards() = default;
  BarrelShards(const BarrelShards& other) = default;

  void start() override;
  void update() override;
  // Moves the pieces by dt seconds (update() does this with the frame's delta time).
  void step(float dt);
  bool settled() const;

 private:
  struct Piece {
    engine::WeakRef<engine::Object> object;
    engine::Vec3 velocity{};
    engine::Vec3 spin_axis{0, 1, 0};
    float spin = 0;  // degrees per second
    bool resting = false;
  };
  std::vector<Piece> pieces_;
};

}  // namespace bongaro::assets
