/*
 * Both ways of starting a sound pass through can_sound(), which also lets a source without an
 * object play.
 */
#include "engine/audio/audio_source.h"

#include "engine/core/object.h"

namespace engine {

bool AudioSource::can_sound() const { return object() == nullptr || is_active_and_enabled(); }

void AudioSource::play() {
  if (can_sound()) voice_.play();
}

void AudioSource::play_one_shot(audio::ClipRef clip, float volume_scale) {
  if (can_sound()) voice_.play_one_shot(std::move(clip), volume_scale);
}

}  // namespace engine
