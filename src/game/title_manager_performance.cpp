// TitleManager's share of the pads, the chest beats and the audio player: the start-up's volume,
// pads and lead gorilla, the title and idle performances, the title sequence's sounds, and the
// buff manager's ticket indicator.
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/world/animator.h"
#include "src/game/title_manager.h"
#include "src/performance/audio_effect.h"
#include "src/performance/bongaro_manager.h"
#include "src/performance/bongaro_support.h"
#include "src/performance/buff_manager.h"
#include "src/state/key.h"

namespace bongaro {
namespace {

// Play3 on the gorilla that owns `animator`.
void perform(BongaroManager* bongaro, engine::world::Animator* animator, bool isPoint, bool isSound) {
  if (!animator) return;
  BongaroSupport::of(*animator->object(), bongaro).Play3(animator, isPoint, isSound, false);
}

}  // namespace

void TitleManager::PlayClip(int clip) {
  if (AudioEffect* player = AudioEffect::main.get()) player->PlaySE_BGM(player->clip(clip));
}

void TitleManager::StartTitleMusic() {
  if (AudioEffect* player = AudioEffect::main.get()) player->PlayBGM(player->clip(0), true, false, 1);
}

void TitleManager::FadeOutTitleMusic() {
  if (AudioEffect* player = AudioEffect::main.get()) player->FadeOutBGM(10);
}

void TitleManager::SetUpPerformance() {
  const float v = static_cast<float>(Key::volumeV2());
  if (AudioEffect* player = AudioEffect::main.get()) player->SetVolume(v / 10, v / 10);
  if (!bongaro) {
    engine::log::error("TitleManager: no BongaroManager");
    return;
  }
  bongaro->KeybordCreate();
  if (buffManager) buffManager->KeySetup(*bongaro);
  bongaro->DressLead(Key::skinid());
}

void TitleManager::UpdateTicketIndicator() {
  if (buffManager && buffManager->ticketInformIcon) buffManager->ticketInformIcon->set_active(Key::ticketNum() > 0);
}

void TitleManager::StartTitlePerformance() {
  if (!bongaro) return;
  perform(bongaro, bongaro->animator, false, true);
  for (engine::Object* gorilla : gorillas()) perform(bongaro, gorilla_animator(gorilla), false, true);
}

void TitleManager::StartIdlePerformance() {
  if (!bongaro) return;
  perform(bongaro, bongaro->animator, true, true);
  for (engine::Object* gorilla : gorillas()) perform(bongaro, gorilla_animator(gorilla), true, false);
}

}  // namespace bongaro
