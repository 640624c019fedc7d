#pragma once
// The game scene's ways out and finishing touches: the share button, the links to the outside pages on
// the title, the circles decorating the title, and the ticket reward dialog's own component.
namespace bongaro::scenes {

struct GameScene;

// Adds them to `g`; runs before the game scene manager is switched on, after the festival parts.
void build_share_parts(GameScene& g);

}  // namespace bongaro::scenes
