#pragma once
// The game's one audio player: a music channel with fades, two effect channels, the clip table
// that other features play by index, and one volume for everything, taken from the player's
// volume step through a response curve. The first instance becomes `main` and outlives scene
// loads; copies in later scenes remove themselves.
#include <vector>

#include "engine/audio/clip.h"
#include "engine/core/component.h"
#include "engine/core/weak_ref.h"
#include "engine/tween/animation_curve.h"

namespace engine {
class AudioSource;
}

namespace bongaro {

class AudioEffect : public engine::ComponentOf<AudioEffect> {
 public:
  // The live instance (null before the first one starts and after it is gone).
  inline static engine::WeakRef<AudioEffect> main;

  // --- Scene data ---
  // 0 the title music, 2 the dialog and button sound, 3 the barrel break.
  std::vector<engine::audio::ClipRef> clips;
  engine::AudioSource* bgm = nullptr;     // music
  engine::AudioSource* bgm_se = nullptr;  // dialog and button sounds
  engine::AudioSource* se = nullptr;      // the options slider's click
  // Channel volume over the volume step / 10 (0..1).
  engine::AnimationCurve taru_curve;

  // The volumes last applied to the channels (always equal).
  float volumeBgm = 1;
  float volumeSe = 1;

  void awake() override;

  // The volume every sound takes when it starts: the curve at the saved volume step.
  float GetVolume2() const;
  // Applies the saved volume step to all three channels. The arguments are not used: music and
  // effects share the one step.
  void SetVolume(float bgmVolume, float seVolume);
  // Music from `fix` seconds into `clip`; with isFadeStart it fades in over 2 s. Cancels a fade-out.
  void PlayBGM(const engine::audio::ClipRef& clip, bool isLoop, bool isFadeStart, float fix);
  // Fades the music to silence over `time` seconds, then stops it.
  void FadeOutBGM(float time);
  // One-shots over whatever already sounds on their channel.
  void PlaySE_BGM(const engine::audio::ClipRef& clip);
  void PlaySE(const engine::audio::ClipRef& clip);
  void StopBGM();

  // Clip `index` of the table, or null when the table has none there.
  engine::audio::ClipRef clip(int index) const;

 private:
  void FadeBGM(float to, float seconds, bool stopAtEnd);
};

}  // namespace bongaro
