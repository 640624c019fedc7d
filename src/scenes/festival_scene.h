#pragma once
// The game scene's festival parts: the skin models and icons, the texts and close bindings of the
// festival dialogs, the ticket reward and walk-away notices, and the face quiz with its button.
namespace bongaro::scenes {

struct GameScene;

// Adds them to `g`; runs before the game scene manager is switched on.
void build_festival_parts(GameScene& g);

}  // namespace bongaro::scenes
