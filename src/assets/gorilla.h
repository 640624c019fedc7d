#pragma once
// The gorilla models, one per skin id 0-9: a low-poly body, head (with its face), arms with forearms
// and legs as separate child objects, each with a MeshRenderer, and an Animator on the root that
// poses them. The model stands on its root's origin and faces +z.
//
// Animator vocabulary: states "Idle" (breathing, phase shifted by the float "Offset"), "ChestHit"
// (clip "Zodezer_ChestHit": both fists drum the chest), "ChestHold" (held while the bool
// "isChestHit" is true) and "Attack" (an overhead smash while "isAttacking" is true); one-shot states
// return to "Idle" when they end.
#include <array>
#include <string_view>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/world/animator_controller.h"

namespace bongaro::assets {

inline constexpr int kSkinCount = 10;

// Child objects the animator poses ("forearmL" sits under "armL", "head" under "body").
inline constexpr std::array<std::string_view, 8> kGorillaJoints = {"body",     "head",     "armL", "armR",
                                                                   "forearmL", "forearmR", "legL", "legR"};

enum class GorillaAccessory { none, headband, happi_coat, horns, crown };

struct GorillaLook {
  std::string_view name;
  engine::Color fur;       // head and body
  engine::Color limb_fur;  // arms and legs
  engine::Color back;      // back of the torso and the shoulders (a silverback's saddle)
  engine::Color face;      // face, chest, hands and feet
  engine::Color ears;
  engine::Color eyes;
  bool eye_patches = false;
  GorillaAccessory accessory = GorillaAccessory::none;
  engine::Color accessory_main{};
  engine::Color accessory_trim{};
  // How far (degrees, about the upright axis) the skin's icon looks round the model, so that what
  // tells the skin apart shows in the grid: the silverback's saddle is on its back.
  float icon_turn = 0;
};

// Ids outside 0-9 read as skin 0.
const GorillaLook& gorilla_look(int skin_id);

// Builds the gorilla of `skin_id` under `parent` (null: top level) and returns its root, named
// "gorilla_" + the look's name. Meshes are built once per skin and shared by every copy. An id
// outside 0-9 builds skin 0 and logs a warning.
engine::Object* build_gorilla(int skin_id, engine::Object* parent);

// The controller every gorilla's animator runs (built once).
const engine::world::ControllerPtr& gorilla_controller();

}  // namespace bongaro::assets
