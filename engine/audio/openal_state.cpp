/*
 * Keeps one process-wide pointer to the open mixer's state and hands out OpenAL sources from it. A
 * source comes from the free list first and is generated only when that list is empty. Releasing
 * puts it back instead of deleting it, so `sources` grows only to the peak number in use at once.
 * With no live state, acquiring yields 0, and releasing or deleting does nothing.
 */
#include "engine/audio/openal_state.h"

#include <algorithm>

#include "engine/core/log.h"

namespace engine::audio::detail {
namespace {
LiveState* g_live = nullptr;
std::uint64_t g_generation = 0;
}  // namespace

LiveState* live() { return g_live; }
void set_live(LiveState* state) { g_live = state; }
// The first generation is 1, which leaves 0 to mean "no generation" in is_current().
std::uint64_t next_generation() { return ++g_generation; }

ALuint acquire_source() {
  LiveState* s = live();
  if (s == nullptr) return 0;
  ALuint source = 0;
  if (!s->free_sources.empty()) {
    source = s->free_sources.back();
    s->free_sources.pop_back();
  } else {
    // Clears any older error, so the check below sees only alGenSources.
    alGetError();
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR || source == 0) {
      if (!s->warned_out_of_sources) {
        log::warn("audio: no OpenAL source left ({} in use); the sound is dropped", s->sources.size());
        s->warned_out_of_sources = true;
      }
      return 0;
    }
    s->sources.push_back(source);
    // Flat playback: at the listener, no distance attenuation, no panning.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
    if (s->spatialize_switch) alSourcei(source, AL_SOURCE_SPATIALIZE_SOFT, AL_FALSE);
  }
  // A reused source still carries its last user's values.
  alSourcef(source, AL_PITCH, 1.0f);
  alSourcef(source, AL_GAIN, 1.0f);
  alSourcei(source, AL_LOOPING, AL_FALSE);
  check_al("acquire_source");
  return source;
}

void release_source(ALuint source) {
  LiveState* s = live();
  if (s == nullptr || source == 0) return;
  alSourceStop(source);
  alSourcei(source, AL_BUFFER, 0);
  check_al("release_source");
  s->free_sources.push_back(source);
}

void delete_buffer(ALuint buffer) {
  LiveState* s = live();
  if (s == nullptr || buffer == 0) return;
  alDeleteBuffers(1, &buffer);
  check_al("delete_buffer");
  s->buffers.erase(std::remove(s->buffers.begin(), s->buffers.end(), buffer), s->buffers.end());
}

void check_al(const char* what) {
  ALenum error = alGetError();
  if (error != AL_NO_ERROR) {
    const ALchar* text = alGetString(error);
    log::warn("audio: OpenAL error in {}: {}", what, text ? text : "unknown");
  }
}

}  // namespace engine::audio::detail
