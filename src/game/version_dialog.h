#pragma once
// The start scene's version gate: shows the update dialog when this app's version is listed in the
// version file.
#include "engine/core/component.h"
#include "engine/core/routine.h"

namespace engine {
class Object;
}

namespace bongaro {

class VersionDialog : public engine::ComponentOf<VersionDialog> {
 public:
  engine::Object* dialogVersion = nullptr;

  static constexpr double kTimeoutSeconds = 3.0;

  engine::Routine VersionCheck();
  // The update dialog's button: the game's page in the store.
  void JumpStore();
};

// The same check inside a scene: hides its own object unless the version must update.
class VersionManager : public engine::ComponentOf<VersionManager> {
 public:
  engine::Object* dialogVersion = nullptr;
  // Longer than the start scene's wait, which holds up the start; a server that never answers
  // still ends the check (the gate then hides).
  double timeoutSeconds = 10.0;

  void start() override;
  void JumpStore();

 private:
  engine::Routine Check();
};

}  // namespace bongaro
