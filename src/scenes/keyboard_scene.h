#pragma once
// Keyboard play in the game scene: the component on the manager and a key label on every pad.
#include "src/scenes/game_scene.h"

namespace bongaro::scenes {

// After the pads' template and the title are built (the pads are made from the template).
void build_keyboard_play(GameScene& g);

}  // namespace bongaro::scenes
