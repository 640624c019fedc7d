/*
 * Synthesises the music and instrument sounds and keeps each set in a table built once. The
 * generate functions make new samples on every call; the cached accessors pass them through
 * share() into a function-local static, so only the first call has to wait for the synthesis.
 * Start times and pitches come from the same per-id instrument data.
 */
#include "src/assets/sound_clips.h"

#include "engine/audio/synth.h"
#include "src/assets/sound_synth.h"

namespace bongaro::assets {
namespace {

std::vector<engine::audio::ClipRef> share(std::vector<engine::audio::ClipData> clips) {
  std::vector<engine::audio::ClipRef> out;
  out.reserve(clips.size());
  for (auto& clip : clips) out.push_back(engine::audio::Clip::make(std::move(clip)));
  return out;
}

}  // namespace

std::vector<engine::audio::ClipData> generate_music_clips() {
  std::vector<engine::audio::ClipData> clips;
  clips.reserve(kMusicClipCount);
  // The push order must match the kClip constants that index this table: kClipDialog is 2, so
  // pop() goes third.
  clips.push_back(sound::title_music());   // kClipTitleMusic
  clips.push_back(sound::chime());         // kClipChime
  clips.push_back(sound::pop());           // kClipDialog
  clips.push_back(sound::barrel_break());  // kClipBarrelBreak
  return clips;
}

std::vector<engine::audio::ClipData> generate_instrument_clips() {
  std::vector<engine::audio::ClipData> clips;
  clips.reserve(kInstrumentCount);
  for (int id = 0; id < kInstrumentCount; ++id) clips.push_back(sound::instrument(id));
  return clips;
}

const std::vector<engine::audio::ClipRef>& music_clips() {
  static const std::vector<engine::audio::ClipRef> clips = share(generate_music_clips());
  return clips;
}

const std::vector<engine::audio::ClipRef>& instrument_clips() {
  static const std::vector<engine::audio::ClipRef> clips = share(generate_instrument_clips());
  return clips;
}

const std::vector<float>& instrument_start_times() {
  static const std::vector<float> times = [] {
    std::vector<float> out;
    for (int id = 0; id < kInstrumentCount; ++id) out.push_back(sound::instrument_info(id).lead_in);
    return out;
  }();
  return times;
}

double instrument_recorded_hz(int sound_id) {
  // instrument_info() indexes its array without a check, so ids outside 0 to 11 stop here and give
  // 0 Hz.
  if (sound_id < 0 || sound_id >= kInstrumentCount) return 0.0;
  return engine::audio::synth::note_hz(sound::instrument_info(sound_id).midi_note);
}

}  // namespace bongaro::assets
