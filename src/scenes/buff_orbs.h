#pragma once
// The buff orbs of the game scene: coloured orbs drifting down in front of the gorilla through the
// space that the pads' touch lines cross. Warmer colours pay more and are rarer.
#include <vector>

namespace engine {
class Object;
namespace world {
class ParticleSystem;
}
}  // namespace engine

namespace bongaro::scenes {

// Builds the orb effects under `parent` (the 3D root), playing, and returns them.
std::vector<engine::world::ParticleSystem*> build_buff_orbs(engine::Object* parent);

}  // namespace bongaro::scenes
