#pragma once
// The individual sound designs behind sound_clips.h; each returns a fresh mono 44.1 kHz clip.
#include "engine/audio/clip.h"

namespace bongaro::assets::sound {

inline constexpr int kRate = 44100;

engine::audio::ClipData title_music();
engine::audio::ClipData chime();
engine::audio::ClipData pop();
engine::audio::ClipData barrel_break();

struct InstrumentInfo {
  const char* name;
  int midi_note;   // the recorded note (60 = C4)
  float lead_in;   // seconds before the attack; the start time
};
const InstrumentInfo& instrument_info(int sound_id);  // 0..11
engine::audio::ClipData instrument(int sound_id);

}  // namespace bongaro::assets::sound
