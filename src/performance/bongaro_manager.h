#pragma once
// The chest-beat performance: creates the fifteen pads, plays their notes, makes the lead gorilla
// and the troop beat on a press (each beat scores a point, fills the barrel gauge and fires the
// selected effect), counts the score label up to the day score, and dresses the lead gorilla in
// the selected skin.
#include <array>
#include <vector>

#include "engine/audio/clip.h"
#include "engine/core/component.h"
#include "engine/core/routine.h"

namespace engine {
class AudioSource;
class Object;
namespace ui {
class Label;
}
namespace world {
class Animator;
class ParticleSystem;
}  // namespace world
}  // namespace engine

namespace bongaro {

class Keyboard;
class TitleManager;

class BongaroManager : public engine::ComponentOf<BongaroManager> {
 public:
  // --- Scene data ---
  std::vector<engine::audio::ClipRef> instrumentSE;  // per instrument sound id
  std::vector<float> startTimes;                     // per instrument sound id: seconds skipped
  engine::world::Animator* animator = nullptr;       // the lead gorilla's
  engine::ui::Label* countText = nullptr;
  Keyboard* keybord = nullptr;  // the template pad
  engine::Object* keybordParent1 = nullptr;
  engine::Object* keybordParent2 = nullptr;
  engine::Object* keybordParent3 = nullptr;
  engine::AudioSource* sampleAudio = nullptr;
  TitleManager* titleManager = nullptr;
  // Element 0 shows visual effect 1, element 1 visual effect 2.
  std::array<engine::world::ParticleSystem*, 2> vfxs{};

  // --- State ---
  int preScore = 0;                         // the score the label shows
  std::vector<engine::AudioSource*> audios;  // the pads' voices, by pad id
  int skin_old = -1;                         // the skin the lead gorilla wears
  float timeTap = 0;                         // game time of the last beat
  bool isNotTime = false;                    // beats locked for a moment after a beat
  bool isNot = false;                        // beats locked until a pad is released
  bool isNotUpdate = false;                  // the per-step work pauses (barrel event)

  void start() override;
  void fixed_update() override;
  void on_disable() override;

  // Creates the pads from the template (once, at the game scene's start-up).
  void KeybordCreate();
  // Replaces `list` with the fifteen pad objects in id order.
  void KeyCopy(std::vector<engine::Object*>& list);

  void OnBongaro(int id);
  void OnBongaroUp();
  // One chest beat of the gorilla that owns `animator`; scores when isPoint.
  void Bongaro(engine::world::Animator* animator, bool isPoint);
  void BongaroSoundPlay(int id, int instrumentID);
  // The instrument sound at its recorded pitch, on the sample voice.
  void BongaroSoundPlaySample(int instrumentID);
  void PropCreate();
  // Shows the day score at once (no counting up).
  void TextUpdate();
  // Puts the selected skin on the lead gorilla if it changed.
  void SkinUpdate();
  // Replaces the lead gorilla's model by a model of skin `skinid` where it stands, and follows its
  // animator. Nothing changes while there are no skin models.
  void DressLead(int skinid);

 private:
  engine::Routine BeatLockout();
  void PlayNote(engine::AudioSource* voice, int instrumentID, float pitch);
  void ShowScore();
  void CountStep();
};

// The animator of a gorilla model (on its root, or failing that below it).
engine::world::Animator* gorilla_animator(engine::Object* gorilla);

}  // namespace bongaro
