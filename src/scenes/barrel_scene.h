#pragma once
// The game scene's barrel parts: the buff manager with its prize dialog and icon tables, the barrel
// offer and out-of-stock dialogs, the barrel's place, and the buff orbs with their rings.

namespace bongaro::scenes {

struct GameScene;

void build_barrel_parts(GameScene& g);

}  // namespace bongaro::scenes
