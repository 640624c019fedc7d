#pragma once
// One gorilla's short automatic performance (idle, title, barrel end, a gorilla joining): an
// optional held chest pose, then three beats 0.2 s apart. A new one replaces a running one; it
// ends early when its animator goes away.
#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "engine/core/weak_ref.h"

namespace engine {
class Object;
namespace world {
class Animator;
}
}  // namespace engine

namespace bongaro {

class BongaroManager;

class BongaroSupport : public engine::ComponentOf<BongaroSupport> {
 public:
  BongaroSupport() = default;
  // A copy (a gorilla cloned from another) starts with no performance of its own.
  BongaroSupport(const BongaroSupport& other) : ComponentOf(other), bongaroManager(other.bongaroManager) {}

  BongaroManager* bongaroManager = nullptr;
  engine::RoutineHandle play3;  // the running performance, if any

  // isPoint: the beats score; isSound: each beat plays the instrument sample; isSkip: no held pose.
  void Play3(engine::world::Animator* animator, bool isPoint, bool isSound, bool isSkip);
  void BongaroStop();

  // The performer of a gorilla model, given one wired to `bongaroManager` if it has none yet.
  static BongaroSupport& of(engine::Object& gorilla, BongaroManager* bongaroManager);

 private:
  engine::Routine Perform(engine::WeakRef<engine::world::Animator> animator, bool isPoint, bool isSound,
                          bool isSkip);
};

}  // namespace bongaro
