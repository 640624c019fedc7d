#pragma once
// The game scene's pads, score label, beat effects, chest-beat manager and audio player.
namespace bongaro::scenes {

struct GameScene;

// Adds them to the game scene and wires them into its TitleManager (before the manager starts).
void build_performance(GameScene& g);

}  // namespace bongaro::scenes
