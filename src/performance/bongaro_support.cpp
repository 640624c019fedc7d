/*
 * Runs one gorilla's timed chest beats as a routine and hands each beat to BongaroManager. Play3
 * stops an earlier run before it starts its own, so two never overlap. The animator is held weakly
 * and tested again before each beat, because the model can go away during a wait.
 */
#include "src/performance/bongaro_support.h"

#include "engine/core/object.h"
#include "engine/world/animator.h"
#include "src/performance/bongaro_manager.h"
#include "src/state/key.h"

namespace bongaro {

void BongaroSupport::Play3(engine::world::Animator* animator, bool isPoint, bool isSound, bool isSkip) {
  BongaroStop();
  play3 = start_routine(Perform(engine::WeakRef<engine::world::Animator>(animator), isPoint, isSound, isSkip));
}

BongaroSupport& BongaroSupport::of(engine::Object& gorilla, BongaroManager* bongaroManager) {
  // An existing performer is returned unchanged and keeps the manager it already has.
  if (auto* support = gorilla.get<BongaroSupport>()) return *support;
  auto& support = gorilla.add<BongaroSupport>();
  support.bongaroManager = bongaroManager;
  return support;
}

void BongaroSupport::BongaroStop() {
  stop_routine(play3);
  play3 = {};
}

engine::Routine BongaroSupport::Perform(engine::WeakRef<engine::world::Animator> animator, bool isPoint,
                                        bool isSound, bool isSkip) {
  if (!isSkip) {
    if (auto* a = animator.get()) {
      a->set_speed(1);
      a->set_bool("isChestHit", true);
    }
    co_await engine::wait_seconds(1.15f);
    if (!animator) co_return;
  }
  // Runs with isSkip too, which clears a pose left set by a performance that was stopped midway.
  if (auto* a = animator.get()) a->set_bool("isChestHit", false);

  // With the held pose the routine lasts 1.15 + 3 x 0.2 = 1.75 s, without it 0.6 s.
  for (int beat = 0; beat < 3; ++beat) {
    if (!animator) co_return;
    if (bongaroManager) {
      if (isSound) bongaroManager->BongaroSoundPlaySample(Key::soundid());
      bongaroManager->Bongaro(animator.get(), isPoint);
    }
    co_await engine::wait_seconds(0.2f);
  }
}

}  // namespace bongaro
