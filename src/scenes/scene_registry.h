#pragma once
// Every scene of the game, registered with the engine's scene manager by name.
#include <string>

namespace bongaro::scenes {

// Registers the builders of every scene; safe to call again (builders are replaced).
void register_all();

// The scene the game starts in.
std::string start_scene();

}  // namespace bongaro::scenes
