#pragma once
// The game's sounds, synthesised in code: the audio player's clip table and the instrument sounds
// the pads play. Each instrument is recorded at one definite note (instrument_recorded_hz) so that
// the pads' semitone pitches give the scale, and starts after a short lead-in that its start time
// skips.
#include <vector>

#include "engine/audio/clip.h"

namespace bongaro::assets {

// The clip table.
inline constexpr int kClipTitleMusic = 0;  // loops seamlessly
inline constexpr int kClipChime = 1;
inline constexpr int kClipDialog = 2;      // dialog and button sound
inline constexpr int kClipBarrelBreak = 3;
inline constexpr int kMusicClipCount = 4;

// Instrument sound ids: 0 chest thump, 1 and 2 gorilla voices, 3 piano, 4 drum, 5-11 mallet
// instruments of different timbre.
inline constexpr int kInstrumentCount = 12;

// Generated on first use, then shared (generation takes a few tens of milliseconds).
const std::vector<engine::audio::ClipRef>& music_clips();
const std::vector<engine::audio::ClipRef>& instrument_clips();
// Per instrument sound id: the offset in seconds into its clip at which playback starts.
const std::vector<float>& instrument_start_times();
// Per instrument sound id: the pitch of the note it sounds at playback pitch 1.
double instrument_recorded_hz(int sound_id);

// Fresh, uncached generation (always the same samples).
std::vector<engine::audio::ClipData> generate_music_clips();
std::vector<engine::audio::ClipData> generate_instrument_clips();

}  // namespace bongaro::assets
