#pragma once
// The pads' scale: two octaves of a major scale around the instrument's recorded note.
#include <array>
#include <cmath>

namespace bongaro {

inline constexpr int kPadCount = 15;

// Pad id -> semitones from the instrument sound's recorded pitch.
inline constexpr std::array<int, kPadCount> kPadSemitones = {-12, -10, -8, -7, -5, -3, -1, 0,
                                                             2,   4,   5,  7,  9,  11, 12};

// The equal-tempered semitone ratio, as the 32-bit value the pitches are computed from.
inline constexpr float kSemitoneRatio = 1.059463f;

// Playback pitch of pad `id` (0-14).
inline float pad_pitch(int id) {
  return std::pow(kSemitoneRatio, static_cast<float>(kPadSemitones[static_cast<std::size_t>(id)]));
}

}  // namespace bongaro
