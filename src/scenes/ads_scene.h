#pragma once
// The ad controller's object with its own canvas above every other one: the banner, the
// full-screen ads and the consent form; and the main interface's room for the banner.
namespace bongaro::scenes {

struct GameScene;

void build_ads(GameScene& g);

}  // namespace bongaro::scenes
