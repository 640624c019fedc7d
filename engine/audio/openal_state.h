#pragma once
// Internal to engine/audio: the OpenAL state of the one open mixer, shared by clips and voices.
// Clips and voices remember the generation their OpenAL ids belong to; once the mixer closes (or
// another one opens) those ids are stale and must never reach OpenAL again.
#include <al.h>
#include <alc.h>
#include <alext.h>

#include <cstdint>
#include <vector>

namespace engine::audio::detail {

struct LiveState {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  std::uint64_t generation = 0;
  bool loopback = false;
  LPALCRENDERSAMPLESSOFT render = nullptr;  // loopback only
  bool float_buffers = false;  // AL_EXT_FLOAT32
  bool spatialize_switch = false;  // AL_SOFT_source_spatialize
  std::vector<ALuint> sources;       // every source made, deleted on close
  std::vector<ALuint> free_sources;  // made and not in use
  std::vector<ALuint> buffers;       // every clip buffer, deleted on close
  bool warned_out_of_sources = false;
};

// The open mixer's state, or nullptr when no mixer is open.
LiveState* live();
void set_live(LiveState* state);
std::uint64_t next_generation();

// True while ids made under `generation` are still valid.
inline bool is_current(std::uint64_t generation) {
  LiveState* s = live();
  return s != nullptr && generation != 0 && s->generation == generation;
}

// A source set up for flat (non-positional) playback, or 0 when OpenAL has none left.
ALuint acquire_source();
// Stops the source, detaches its buffer and keeps it for reuse. Only for current sources.
void release_source(ALuint source);

// Deletes the buffer of a clip going away.
void delete_buffer(ALuint buffer);

// Logs an OpenAL error raised by the call named `what`.
void check_al(const char* what);

}  // namespace engine::audio::detail
