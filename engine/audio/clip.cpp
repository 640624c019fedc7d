/*
 * Uploads a clip's samples to OpenAL on demand and caches the buffer name with the generation of
 * the device that holds it. When that generation is no longer current, buffer() forgets the name,
 * checks the clip and uploads again. Each name is also listed in the live state, from which the
 * mixer deletes it on closing.
 */
#include "engine/audio/clip.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/openal_state.h"
#include "engine/core/log.h"

namespace engine::audio {

Clip::Clip(ClipData data) : data_(std::move(data)) {}

Clip::~Clip() {
  if (detail::is_current(generation_)) detail::delete_buffer(buffer_);
}

bool Clip::valid() const {
  return data_.sample_rate > 0 && data_.sample_rate <= 384000 && (data_.channels == 1 || data_.channels == 2) &&
         !data_.samples.empty() && data_.samples.size() % static_cast<std::size_t>(data_.channels) == 0;
}

unsigned Clip::buffer() const {
  if (detail::is_current(generation_)) return buffer_;
  buffer_ = 0;
  generation_ = 0;
  detail::LiveState* s = detail::live();
  if (s == nullptr) return 0;
  if (!valid()) {
    log::warn("audio: clip '{}' has no playable samples ({} Hz, {} channels, {} samples)", data_.name,
              data_.sample_rate, data_.channels, data_.samples.size());
    return 0;
  }
  // Clears any earlier error, so that the check below speaks for alGenBuffers alone.
  alGetError();
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  if (alGetError() != AL_NO_ERROR) {
    log::warn("audio: no OpenAL buffer for clip '{}'", data_.name);
    return 0;
  }
  const bool mono = data_.channels == 1;
  if (s->float_buffers) {
    alBufferData(buffer, mono ? AL_FORMAT_MONO_FLOAT32 : AL_FORMAT_STEREO_FLOAT32, data_.samples.data(),
                 static_cast<ALsizei>(data_.samples.size() * sizeof(float)), data_.sample_rate);
  } else {
    // Without float support the samples become 16-bit: 0.5 turns into 16384, and clamping first
    // keeps louder values from overflowing a short.
    std::vector<short> pcm(data_.samples.size());
    std::transform(data_.samples.begin(), data_.samples.end(), pcm.begin(), [](float v) {
      return static_cast<short>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
    });
    alBufferData(buffer, mono ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, pcm.data(),
                 static_cast<ALsizei>(pcm.size() * sizeof(short)), data_.sample_rate);
  }
  if (alGetError() != AL_NO_ERROR) {
    alDeleteBuffers(1, &buffer);
    alGetError();
    log::warn("audio: OpenAL refused the samples of clip '{}'", data_.name);
    return 0;
  }
  // Recorded only after a successful upload, so a failed one is tried again at the next call.
  s->buffers.push_back(buffer);
  buffer_ = buffer;
  generation_ = s->generation;
  return buffer_;
}

}  // namespace engine::audio
