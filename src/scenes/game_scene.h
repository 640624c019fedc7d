#pragma once
// The game scene "V2_Game": the festival stage with the lead gorilla, the in-game interface, the
// title pictures and the dialogs, wired into its TitleManager.
#include <string>

namespace engine {
class Object;
}

namespace bongaro {
class TitleManager;
}

namespace bongaro::scenes {

inline constexpr const char* kGameScene = "V2_Game";

// What the main builder made, handed to the builders of each feature so they can add their parts.
struct GameScene {
  engine::Object* manager = nullptr;  // carries TitleManager (and the buff manager)
  TitleManager* title = nullptr;
  engine::Object* world = nullptr;    // 3D root
  engine::Object* camera = nullptr;   // "Main Camera"
  engine::Object* lead = nullptr;     // the lead gorilla's model
  engine::Object* canvas = nullptr;   // UI root
  engine::Object* hud = nullptr;      // uiImage: the in-game interface
  engine::Object* dialogs = nullptr;  // parent of the dialogs, drawn above the interface
};

// Builds the scene into the current one. TitleManager's start-up runs at the end, once every
// reference is set.
void build_game_scene();

}  // namespace bongaro::scenes
