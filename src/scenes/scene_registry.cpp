/*
 * Ties the start and game scene names to their builder functions, so the engine's scene manager
 * can build either by name.
 */
#include "src/scenes/scene_registry.h"

#include "engine/core/scene.h"
#include "src/scenes/game_scene.h"
#include "src/scenes/start_scene.h"

namespace bongaro::scenes {

void register_all() {
  engine::scenes().register_scene(kStartScene, build_start_scene);
  engine::scenes().register_scene(kGameScene, build_game_scene);
}

std::string start_scene() { return kStartScene; }

}  // namespace bongaro::scenes
