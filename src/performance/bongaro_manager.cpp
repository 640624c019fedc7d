/*
 * Turns a pad press into a note, chest beats, score, barrel gauge and effect. OnBongaro plays the
 * note first and then, if neither lock is set, runs Bongaro for the lead and each troop gorilla.
 * Separately, each fixed step moves the shown score toward the saved day score, slows down
 * animators a beat has sped up, and redresses the lead when the selected skin changes.
 * KeybordCreate has to run before notes can sound, because it fills the list of voices that pad
 * ids index.
 */
#include "src/performance/bongaro_manager.h"

#include <cstdlib>
#include <string>

#include "engine/audio/audio_source.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/ui/graphic.h"
#include "engine/world/animator.h"
#include "engine/world/particle_system.h"
#include "src/game/title_manager.h"
#include "src/performance/audio_effect.h"
#include "src/performance/bongaro_support.h"
#include "src/performance/keyboard.h"
#include "src/performance/note_table.h"
#include "src/performance/skin_manager.h"
#include "src/state/key.h"

namespace bongaro {
namespace {

// Pads 0-4, 5-9 and 10-14 go to the three containers in turn.
constexpr int kPadsPerContainer = 5;

float effects_volume() {
  AudioEffect* player = AudioEffect::main.get();
  return player ? player->GetVolume2() : 1.0f;
}

// Bongaro leaves the animator at double speed. This returns it to normal once the beat clip is 80%
// through, and checks the clip name so that other clips keep their speed.
void reset_beat_speed(engine::world::Animator* a) {
  if (!a) return;
  if (a->current_clip_name(0) == "Zodezer_ChestHit" && a->current_state_info(0).normalized_time >= 0.8f)
    a->set_speed(1);
}

}  // namespace

engine::world::Animator* gorilla_animator(engine::Object* gorilla) {
  if (!gorilla) return nullptr;
  if (auto* a = gorilla->get<engine::world::Animator>()) return a;
  return gorilla->get_in_children<engine::world::Animator>(true);
}

void BongaroManager::start() {
  // Starting from the saved score keeps CountStep from counting up from 0 when the scene opens.
  preScore = Key::dailyScore();
  ShowScore();
}

void BongaroManager::on_disable() {
  // The lockout routine dies with this object; a lockout it left set would never clear.
  isNotTime = false;
}

void BongaroManager::KeybordCreate() {
  if (!keybord) {
    engine::log::error("BongaroManager: no template pad");
    return;
  }
  engine::Object* tmpl = keybord->object();
  auto* voice = tmpl->get<engine::AudioSource>();
  if (!voice) voice = &tmpl->add<engine::AudioSource>();
  keybord->audioSource = voice;
  tmpl->set_active(true);

  const std::array<engine::Object*, 3> parents = {keybordParent1, keybordParent2, keybordParent3};
  for (int i = 0; i < kPadCount; ++i) {
    // Integer division picks the container: pad 7 gives 7 / 5 = 1, the second one.
    engine::Object* pad = engine::instantiate(*tmpl, parents[static_cast<std::size_t>(i / kPadsPerContainer)]);
    pad->set_name("pad" + std::to_string(i));
    auto* key = pad->get<Keyboard>();
    key->bongaroManager = this;
    key->titleManager = titleManager;
    key->id = i;
    // The push order makes the index equal to the pad id. A second run would append fifteen more
    // voices that no valid id reaches.
    audios.push_back(key->audioSource);
  }
  tmpl->set_active(false);
}

void BongaroManager::KeyCopy(std::vector<engine::Object*>& list) {
  std::vector<engine::Object*> pads;
  pads.reserve(audios.size());
  // A missing voice still takes a slot, as null, so positions in the list stay equal to pad ids.
  for (engine::AudioSource* voice : audios) pads.push_back(voice ? voice->object() : nullptr);
  list = std::move(pads);
  engine::log::info("KeyCopy {}", audios.size());
}

void BongaroManager::OnBongaro(int id) {
  // The note comes before the lock test, so a press sounds even while beats are locked.
  BongaroSoundPlay(id, Key::soundid());
  if (isNot || isNotTime) return;

  const float now = engine::time().time();
  // timeTap must still hold the previous beat here. Were it updated first, the difference would be
  // 0 and the lockout would not start.
  if (now - timeTap > 0.05f) start_routine(BeatLockout());
  timeTap = now;
  isNot = true;

  if (animator) {
    animator->set_bool("isChestHit", false);
    if (auto* support = animator->object()->get<BongaroSupport>()) support->BongaroStop();
  }
  Bongaro(animator, true);
  // A copy: a beat may change the troop (a full barrel, a rollover) while this walks it.
  const std::vector<engine::Object*> troop = TitleManager::gorillas();
  // Each troop gorilla scores too: with three in the troop, one press makes four scoring calls,
  // one of them for the lead.
  for (engine::Object* gorilla : troop) Bongaro(gorilla_animator(gorilla), true);
}

// No pad id is involved, so releasing one pad unlocks beats even if another is still held. The
// timed lock is separate and may still be running.
void BongaroManager::OnBongaroUp() { isNot = false; }

engine::Routine BongaroManager::BeatLockout() {
  isNotTime = true;
  co_await engine::wait_seconds(0.1f);
  isNotTime = false;
}

void BongaroManager::Bongaro(engine::world::Animator* a, bool isPoint) {
  // A null animator skips only the movement; the point, the effect and the gauge still follow.
  if (a) {
    a->play("ChestHit", 0, 0.32f);
    a->set_speed(2);
    a->advance(0.32f);
    a->set_float("Offset", engine::random().value());
  }
  if (!isPoint) return;
  Key::SaveDailyScore(Key::dailyScoreF() + 1);
  PropCreate();
  // The gauge goes last because filling it may change the troop, whose size PropCreate reads.
  if (titleManager) titleManager->TaruGaugeAdd(1);
}

void BongaroManager::PlayNote(engine::AudioSource* voice, int instrumentID, float pitch) {
  if (!voice) return;
  // A corrupted or foreign preference value must not index past the tables.
  if (instrumentID < 0 || instrumentID >= static_cast<int>(instrumentSE.size()) ||
      instrumentID >= static_cast<int>(startTimes.size())) {
    engine::log::warn("BongaroManager: no instrument sound {}", instrumentID);
    return;
  }
  const auto index = static_cast<std::size_t>(instrumentID);
  voice->set_clip(instrumentSE[index]);
  voice->set_time(startTimes[index]);
  voice->set_pitch(pitch);
  voice->set_volume(effects_volume());
  voice->play();
}

void BongaroManager::BongaroSoundPlay(int id, int instrumentID) {
  // Before KeybordCreate has run, audios is empty and each press is silently ignored here.
  if (id < 0 || id >= kPadCount || id >= static_cast<int>(audios.size())) return;
  PlayNote(audios[static_cast<std::size_t>(id)], instrumentID, pad_pitch(id));
}

void BongaroManager::BongaroSoundPlaySample(int instrumentID) { PlayNote(sampleAudio, instrumentID, 1.0f); }

void BongaroManager::PropCreate() {
  engine::world::ParticleSystem* effect = nullptr;
  // The effect must be both selected and owned; with any other selection no effect plays.
  if (Key::propid() == 1 && Key::props().contains(1)) effect = vfxs[0];
  if (Key::propid() == 2 && Key::props().contains(2)) effect = vfxs[1];
  if (!effect) return;

  const int troop = titleManager ? titleManager->GetG() : static_cast<int>(TitleManager::gorillas().size());
  // One particle for each troop gorilla plus one for the lead: a troop of 3 gives a count of 4.
  const int count = troop + 1;
  auto& settings = effect->settings();
  settings.emission_enabled = true;
  settings.bursts = {engine::world::ParticleBurst{0, count, count, 1, 0.01f}};
  effect->play();
}

void BongaroManager::ShowScore() {
  if (countText) countText->text = std::to_string(preScore);
}

void BongaroManager::TextUpdate() {
  preScore = Key::dailyScore();
  ShowScore();
}

void BongaroManager::CountStep() {
  const int target = Key::dailyScore();
  const int d = std::abs(preScore - target);
  // The step shrinks as the gap closes and is never larger than a nonzero gap, so the label cannot
  // overshoot. From 0 to 250 it takes 16 steps of 10 to reach 160, then 90 steps of 1.
  const int step = d < 100 ? 1 : d < 500 ? 10 : d < 1000 ? 50 : 100;
  if (target < preScore) preScore -= step;
  if (preScore < target) preScore += step;
  ShowScore();
}

void BongaroManager::fixed_update() {
  if (isNotUpdate) return;
  CountStep();
  reset_beat_speed(animator);
  for (engine::Object* gorilla : TitleManager::gorillas())
    if (gorilla && !gorilla->destroy_pending()) reset_beat_speed(gorilla_animator(gorilla));
  SkinUpdate();
}

void BongaroManager::SkinUpdate() {
  // skin_old starts at -1, so the first call dresses the lead even when the saved skin is 0.
  if (skin_old != Key::skinid()) DressLead(Key::skinid());
  skin_old = Key::skinid();
}

void BongaroManager::DressLead(int skinid) {
  SkinManager* skins = SkinManager::main();
  if (!animator || !skins) return;
  engine::Object* body = animator->object();
  engine::Object* dressed = skins->UpdateObj(body, skinid, body->transform().position());
  engine::world::Animator* a = gorilla_animator(dressed);
  if (!a) return;
  // Later beats and speed resets go through this pointer, so it must follow the new model. If the
  // new model has no animator, the return above leaves it unchanged.
  animator = a;
  // The lead's own performances (title, idle) run on its model.
  BongaroSupport::of(*a->object(), this);
}

}  // namespace bongaro
