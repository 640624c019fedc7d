#include "src/scenes/scene_registry.h"

#include "engine/core/scene.h"

namespace bongaro::scenes {

void register_all() {}

std::string start_scene() { return "V2_Game"; }

}  // namespace bongaro::scenes
