#pragma once
// A voice as a component of a scene object: clip, time, pitch, volume and loop, play / stop and
// one-shots. It sounds only while its object is active and the component enabled: disabling either
// (or destroying it) stops it, and play() on an inactive source is ignored.
#include "engine/audio/voice.h"
#include "engine/core/component.h"

namespace engine {

class AudioSource : public ComponentOf<AudioSource> {
 public:
  AudioSource() = default;
  // Copies (instantiate) carry the settings, not the playback.
  AudioSource(const AudioSource& other) = default;

  void set_clip(audio::ClipRef clip) { voice_.set_clip(std::move(clip)); }
  const audio::ClipRef& clip() const { return voice_.clip(); }
  void set_time(float seconds) { voice_.set_time(seconds); }
  float time() const { return voice_.time(); }
  void set_pitch(float pitch) { voice_.set_pitch(pitch); }
  float pitch() const { return voice_.pitch(); }
  void set_volume(float volume) { voice_.set_volume(volume); }
  float volume() const { return voice_.volume(); }
  void set_loop(bool loop) { voice_.set_loop(loop); }
  bool loop() const { return voice_.loop(); }

  void play();
  void stop() { voice_.stop(); }
  bool is_playing() const { return voice_.is_playing(); }
  void play_one_shot(audio::ClipRef clip, float volume_scale = 1.0f);

  const audio::Voice& voice() const { return voice_; }

  void on_disable() override { voice_.stop(); }

 private:
  bool can_sound() const;

  audio::Voice voice_;
};

}  // namespace engine
