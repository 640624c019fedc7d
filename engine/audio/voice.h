#pragma once
// A voice: one playing position of a clip with its pitch, volume and looping, plus any number of
// overlapping one-shots. Voices play on the open mixer (see mixer.h); without one they keep their
// settings and stay silent. Starting a voice takes effect inside the call: the next mixed audio
// already contains it.
#include <cstdint>
#include <vector>

#include "engine/audio/clip.h"

namespace engine::audio {

class Voice {
 public:
  static constexpr float kMinPitch = 1.0f / 64.0f;
  static constexpr float kMaxPitch = 16.0f;
  // One-shots that may overlap on one voice; a further one replaces the oldest.
  static constexpr std::size_t kMaxOneShots = 8;

  Voice() = default;
  ~Voice();
  // A copy carries the settings (clip, start position, pitch, volume, loop), not the playback.
  Voice(const Voice& other);
  Voice& operator=(const Voice&) = delete;

  void set_clip(ClipRef clip);  // a different clip stops what plays
  const ClipRef& clip() const { return clip_; }

  // Playback position in seconds of the clip while it plays. Setting it seeks a playing clip and,
  // either way, is where the next play() starts: set_time then play restarts a sounding note from
  // that position. A position is used once: play() and stop() reset it to 0.
  void set_time(float seconds);
  float time() const;

  void set_pitch(float pitch);  // playback rate; clamped to [kMinPitch, kMaxPitch]
  float pitch() const { return pitch_; }
  void set_volume(float volume);  // 0..1; also applies to running one-shots
  float volume() const { return volume_; }
  void set_loop(bool loop);
  bool loop() const { return loop_; }

  // Starts the clip from time(), restarting it if it already plays.
  void play();
  // Stops the clip and every one-shot of this voice.
  void stop();
  // The clip started by play() is sounding (one-shots do not count).
  bool is_playing() const;

  // Plays `clip` once at volume() * volume_scale and pitch(), over whatever this voice plays.
  void play_one_shot(ClipRef clip, float volume_scale = 1.0f);
  // One-shots of this voice still sounding.
  std::size_t one_shots_playing() const;

 private:
  struct OneShot {
    unsigned source = 0;
    ClipRef clip;
    float volume_scale = 1.0f;
  };
  bool bound() const;             // source_ is valid on the open mixer
  void drop_stale();              // forgets ids of a closed mixer
  void prune_one_shots() const;   // releases finished one-shots
  double clip_length() const;

  ClipRef clip_;
  float start_time_ = 0.0f;
  float pitch_ = 1.0f;
  float volume_ = 1.0f;
  bool loop_ = false;

  unsigned source_ = 0;
  ClipRef attached_;  // the clip whose buffer is on source_; keeps the buffer alive
  std::uint64_t generation_ = 0;
  mutable std::vector<OneShot> one_shots_;
};

}  // namespace engine::audio
