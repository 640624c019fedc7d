#pragma once
// The gorilla model and the icon of every skin id (0-9), and the swap of a gorilla model for the
// model of another skin. One lives in the game scene, on the TitleManager's object.
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {
class Object;
}

namespace bongaro {

class SkinManager : public engine::ComponentOf<SkinManager> {
 public:
  // Model templates by skin id, kept switched off in the scene; copies are what plays.
  std::vector<engine::Object*> skinObjs;
  // Icon sprite names by skin id, for Images ("icon_skin0" ...).
  std::vector<std::string> skinSprites;
  // Where a model made without a body to replace goes (null: top level of the scene).
  engine::Object* modelParent = nullptr;

  // The scene's instance (from the moment it is added to its object), or null while there is none.
  static SkinManager* main();

  SkinManager();
  SkinManager(const SkinManager& other) = default;
  ~SkinManager() override;

  // Destroys `body` (null: nothing to destroy), creates a copy of the model of skin `id` at the
  // world position `pos`, switches it on and returns it. The copy takes `body`'s place: its parent
  // and its rotation (without a body: under `modelParent`, with the template's rotation).
  // An id without a model falls back to skin 0 with a warning; null only when there is no model at
  // all.
  engine::Object* UpdateObj(engine::Object* body, int id, engine::Vec3 pos);

  // The icon of skin `id` (skin 0's for an unknown id; empty when there are none).
  const std::string& Sprite(int id) const;

  // A copy that comes to life takes over as the scene's instance.
  void awake() override;
  void remap(const engine::CloneMap& map) override;
};

}  // namespace bongaro
