#pragma once
// The game scene's options dialog (volume and the three selected items) with its button, and the
// three collection screens it opens: skins, instrument sounds, visual effects.
namespace bongaro::scenes {

struct GameScene;

// Adds them to `g`; runs before the game scene manager is switched on, after the skin models exist.
void build_collections(GameScene& g);

}  // namespace bongaro::scenes
