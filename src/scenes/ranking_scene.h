#pragma once
// The game scene's ranking parts: the ranking bar strip beside the gorilla, the ranking dialog with
// its history rows, a festival's ranking list and a player's profile, wired to the ranking button.
namespace bongaro::scenes {

struct GameScene;

// Adds the parts to `g`; call before the scene's manager is switched on.
void build_ranking(GameScene& g);

}  // namespace bongaro::scenes
