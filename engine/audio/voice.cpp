/*
 * Plays a voice's clip on one OpenAL source, taken at the first play() and then kept, and its
 * one-shots on a source each. Settings live in members, so they hold without a mixer; setters also
 * write them to live sources, and play() writes them all again. Source ids mean something only
 * while generation_ matches the open mixer, so methods check that before touching a source. A clip
 * reference is held beside each source until the source has let go of the clip's buffer.
 */
#include "engine/audio/voice.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/openal_state.h"

namespace engine::audio {
namespace {

ALint source_state(ALuint source) {
  ALint state = AL_STOPPED;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  return state;
}

bool sounding(ALuint source) {
  const ALint state = source_state(source);
  return state == AL_PLAYING || state == AL_PAUSED;
}

}  // namespace

// source_, generation_, attached_ and one_shots_ keep their defaults, so two voices never own the
// same source.
Voice::Voice(const Voice& other)
    : clip_(other.clip_),
      start_time_(other.start_time_),
      pitch_(other.pitch_),
      volume_(other.volume_),
      loop_(other.loop_) {}

Voice::~Voice() {
  // Ids from a mixer that has since closed are not released, as they no longer belong to this
  // voice.
  if (detail::is_current(generation_)) {
    for (const OneShot& shot : one_shots_) detail::release_source(shot.source);
    detail::release_source(source_);
  }
  // The clips are released after their sources let go of the buffers.
  one_shots_.clear();
  attached_.reset();
}

bool Voice::bound() const { return source_ != 0 && detail::is_current(generation_); }

// Generation 0 means no sources were taken yet. Must run before generation_ is set to the current
// mixer's, or old ids would pass as valid ones.
void Voice::drop_stale() {
  if (generation_ != 0 && !detail::is_current(generation_)) {
    source_ = 0;
    attached_.reset();
    one_shots_.clear();
    generation_ = 0;
  }
}

double Voice::clip_length() const { return clip_ ? clip_->length_seconds() : 0.0; }

void Voice::set_clip(ClipRef clip) {
  if (clip == clip_) return;
  // The source has to drop the buffer before attached_ is reset, which may free the clip.
  // One-shots play on.
  if (bound()) {
    alSourceStop(source_);
    alSourcei(source_, AL_BUFFER, 0);
    detail::check_al("set_clip");
  }
  attached_.reset();
  clip_ = std::move(clip);
  start_time_ = 0.0f;
}

void Voice::set_time(float seconds) {
  if (!(seconds >= 0.0f)) seconds = 0.0f;  // NaN too
  start_time_ = seconds;
  // Otherwise the position just waits in start_time_ for play().
  if (bound() && attached_ == clip_ && clip_ && sounding(source_)) {
    const auto frames = static_cast<ALint>(static_cast<double>(seconds) * clip_->sample_rate());
    const auto last = static_cast<ALint>(clip_->frames()) - 1;
    // A seek past the end lands on the last frame: 10 s into a 2 s clip at 44100 Hz asks for frame
    // 441000 and gets 88199.
    alSourcei(source_, AL_SAMPLE_OFFSET, std::clamp(frames, 0, last));
    detail::check_al("set_time");
  }
}

float Voice::time() const {
  if (bound() && attached_ == clip_ && clip_ && sounding(source_)) {
    ALint frame = 0;
    alGetSourcei(source_, AL_SAMPLE_OFFSET, &frame);
    return static_cast<float>(static_cast<double>(frame) / attached_->sample_rate());
  }
  return start_time_;
}

void Voice::set_pitch(float pitch) {
  pitch_ = pitch >= kMinPitch ? std::min(pitch, kMaxPitch) : kMinPitch;  // NaN too
  if (bound()) alSourcef(source_, AL_PITCH, pitch_);
  // Tested apart from bound(), because a voice that has played only one-shots has no main source.
  if (detail::is_current(generation_))
    for (const OneShot& shot : one_shots_) alSourcef(shot.source, AL_PITCH, pitch_);
}

void Voice::set_volume(float volume) {
  volume_ = volume >= 0.0f ? std::min(volume, 1.0f) : 0.0f;  // NaN too
  if (bound()) alSourcef(source_, AL_GAIN, volume_);
  if (detail::is_current(generation_))
    for (const OneShot& shot : one_shots_)
      alSourcef(shot.source, AL_GAIN, std::clamp(volume_ * shot.volume_scale, 0.0f, 1.0f));
}

void Voice::set_loop(bool loop) {
  loop_ = loop;
  if (bound()) alSourcei(source_, AL_LOOPING, loop_ ? AL_TRUE : AL_FALSE);
}

void Voice::play() {
  // Taken before the early returns, so a play() that cannot sound still uses up the position.
  const float start = start_time_;
  start_time_ = 0.0f;
  drop_stale();
  if (detail::live() == nullptr || !clip_) return;
  const unsigned buffer = clip_->buffer();
  if (buffer == 0) return;
  if (source_ == 0) {
    source_ = detail::acquire_source();
    if (source_ == 0) return;
    generation_ = detail::live()->generation;
  }
  // Rewound rather than only stopped: a stopped source counts its buffer as played through, and
  // some OpenAL implementations (the browser's) then cannot take a new offset.
  alSourceRewind(source_);
  // A replay of the same clip keeps its buffer attached.
  if (attached_ != clip_) {
    alSourcei(source_, AL_BUFFER, static_cast<ALint>(buffer));
    attached_ = clip_;
  }
  alSourcef(source_, AL_PITCH, pitch_);
  alSourcef(source_, AL_GAIN, volume_);
  alSourcei(source_, AL_LOOPING, loop_ ? AL_TRUE : AL_FALSE);

  const double length = clip_length();
  double at = start;
  if (at >= length) {
    if (!loop_) return;  // starting past the end of a one-time clip: nothing left to hear
    // Starting at 5 s in a looping 2 s clip begins at 1 s.
    at = std::fmod(at, length);
  }
  const auto frames = static_cast<ALint>(at * clip_->sample_rate());
  // An offset set on a stopped source applies at its next play.
  alSourcei(source_, AL_SAMPLE_OFFSET, std::clamp(frames, 0, static_cast<ALint>(clip_->frames()) - 1));
  alSourcePlay(source_);
  detail::check_al("play");
}

void Voice::stop() {
  start_time_ = 0.0f;
  drop_stale();
  if (!detail::is_current(generation_)) return;
  // The main source stays with the voice for the next play(); one-shot sources are given back.
  if (source_ != 0) alSourceStop(source_);
  for (const OneShot& shot : one_shots_) detail::release_source(shot.source);
  one_shots_.clear();
  detail::check_al("stop");
}

bool Voice::is_playing() const { return bound() && source_state(source_) == AL_PLAYING; }

void Voice::prune_one_shots() const {
  if (!detail::is_current(generation_)) {
    one_shots_.clear();
    return;
  }
  auto finished = std::remove_if(one_shots_.begin(), one_shots_.end(), [](const OneShot& shot) {
    if (sounding(shot.source)) return false;
    // Released here, before remove_if or erase drops the shot's clip.
    detail::release_source(shot.source);
    return true;
  });
  one_shots_.erase(finished, one_shots_.end());
}

void Voice::play_one_shot(ClipRef clip, float volume_scale) {
  drop_stale();
  if (detail::live() == nullptr || !clip) return;
  const unsigned buffer = clip->buffer();
  if (buffer == 0) return;
  generation_ = detail::live()->generation;
  // Frees finished shots first, so the limit counts only those still sounding.
  prune_one_shots();
  OneShot shot;
  if (one_shots_.size() >= kMaxOneShots) {
    // New shots are appended, so the front is the oldest; its source is reused.
    shot.source = one_shots_.front().source;
    alSourceStop(shot.source);
    alSourcei(shot.source, AL_BUFFER, 0);  // before its clip (and so its buffer) may go
    one_shots_.erase(one_shots_.begin());
  } else {
    shot.source = detail::acquire_source();
    if (shot.source == 0) return;
  }
  // May exceed 1, as only the product with volume_ is clamped: scale 3 gives gain 1 at volume 0.5
  // and 0.75 at volume 0.25.
  shot.volume_scale = volume_scale >= 0.0f ? volume_scale : 0.0f;
  alSourcei(shot.source, AL_BUFFER, static_cast<ALint>(buffer));
  shot.clip = std::move(clip);
  alSourcef(shot.source, AL_PITCH, pitch_);
  alSourcef(shot.source, AL_GAIN, std::clamp(volume_ * shot.volume_scale, 0.0f, 1.0f));
  alSourcei(shot.source, AL_LOOPING, AL_FALSE);
  alSourcePlay(shot.source);
  detail::check_al("play_one_shot");
  one_shots_.push_back(std::move(shot));
}

std::size_t Voice::one_shots_playing() const {
  prune_one_shots();
  return one_shots_.size();
}

}  // namespace engine::audio
