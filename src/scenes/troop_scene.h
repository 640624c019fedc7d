#pragma once
// The game scene's troop and leave-and-return parts: the add-gorilla button and offer, the daily
// limited offer's button and texts, and the bindings of the earnings-while-away dialog.
namespace bongaro::scenes {

struct GameScene;

// Adds them to `g`; runs before the game scene manager is switched on.
void build_troop_parts(GameScene& g);

}  // namespace bongaro::scenes
