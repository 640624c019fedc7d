/*
 * Plays music and effects on three channels whose volume comes from one curve lookup. SetVolume
 * stores the result in volumeBgm, which PlayBGM takes as its target, so a changed volume step
 * reaches the music only once SetVolume has run. Fades are tweens keyed to the music channel, and
 * both PlayBGM and FadeOutBGM kill what runs there before they set a new course.
 */
#include "src/performance/audio_effect.h"

#include "engine/audio/audio_source.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/tween/value_tween.h"
#include "src/state/key.h"

namespace bongaro {

void AudioEffect::awake() {
  if (AudioEffect* live = main.get(); live && live != this) {
    // The player of an earlier scene keeps playing; this copy of the scene's goes.
    engine::destroy(object());
    // Leaving early keeps main on the surviving player.
    return;
  }
  main = this;
  engine::dont_destroy_on_load(object());
}

float AudioEffect::GetVolume2() const {
  // Volume step 5, for example, reads the curve at 0.5.
  return taru_curve.evaluate(static_cast<float>(Key::volumeV2()) / 10.0f);
}

void AudioEffect::SetVolume(float /*bgmVolume*/, float /*seVolume*/) {
  AudioEffect* live = main.get();
  float v = (live ? live : this)->GetVolume2();
  for (engine::AudioSource* channel : {bgm, bgm_se, se})
    if (channel) channel->set_volume(v);
  volumeBgm = volumeSe = v;
}

engine::audio::ClipRef AudioEffect::clip(int index) const {
  if (index < 0 || index >= static_cast<int>(clips.size())) {
    engine::log::warn("AudioEffect: no clip {}", index);
    return nullptr;
  }
  return clips[static_cast<std::size_t>(index)];
}

void AudioEffect::FadeBGM(float to, float seconds, bool stopAtEnd) {
  engine::AudioSource* channel = bgm;
  // The tween can outlive the channel, so its callbacks hold a weak reference and test it.
  engine::WeakRef<engine::AudioSource> ref(channel);
  engine::Tween fade = engine::tween_float(
      channel->object(), [ref] { return ref ? ref->volume() : 0.0f; },
      [ref](float v) {
        if (ref) ref->set_volume(v);
      },
      to, seconds);
  // Keyed to the channel so that any later start or fade of the music replaces this one.
  fade.set_key(channel);
  if (stopAtEnd)
    fade.on_complete([ref] {
      if (ref) ref->stop();
    });
}

void AudioEffect::PlayBGM(const engine::audio::ClipRef& clip, bool isLoop, bool isFadeStart, float fix) {
  if (!bgm) return;
  bgm->set_clip(clip);
  bgm->set_loop(isLoop);
  bgm->set_time(fix);
  bgm->play();
  // A fade-out left running would go on lowering the volume and finally stop the new clip.
  engine::kill_tweens_of(bgm);
  if (isFadeStart) {
    bgm->set_volume(0);
    FadeBGM(volumeBgm, 2, false);
  } else {
    bgm->set_volume(volumeBgm);
  }
}

void AudioEffect::FadeOutBGM(float time) {
  if (!bgm) return;
  engine::kill_tweens_of(bgm);
  FadeBGM(0, time, true);
}

void AudioEffect::PlaySE_BGM(const engine::audio::ClipRef& clip) {
  // clip() returns null for an index outside the table, and such a clip is skipped here.
  if (bgm_se && clip) bgm_se->play_one_shot(clip);
}

void AudioEffect::PlaySE(const engine::audio::ClipRef& clip) {
  if (se && clip) se->play_one_shot(clip);
}

void AudioEffect::StopBGM() {
  if (bgm) bgm->stop();
}

}  // namespace bongaro
