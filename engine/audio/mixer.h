#pragma once
// The one live audio device. Everything here is called from the main thread; OpenAL mixes on its
// own thread behind it (speakers), or inside render() (loopback).
//
// Modes: `speakers` opens the default output device; `loopback` opens OpenAL Soft's loopback device,
// which produces sound only when render() is called (tests, benchmarks, headless runs); `automatic`
// tries speakers (OpenAL Soft's silent null output counts) and falls back to loopback without
// failing. Only one mixer is open at a time; clips and voices need no handle to it: they play on
// whichever mixer is open when they start.
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/clip.h"

namespace engine::audio {

namespace detail {
struct LiveState;
}

enum class Mode { speakers, loopback, automatic };

class Mixer {
 public:
  static constexpr int kDefaultSampleRate = 44100;
  static constexpr int kChannels = 2;  // rendered output is interleaved stereo

  Mixer();
  ~Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  // Opens the device; false (with a log line) when it cannot, or when another mixer is open.
  // `automatic` logs one line when it has to fall back and fails only if no output at all exists.
  bool open(Mode mode, int sample_rate = kDefaultSampleRate);
  // Stops every voice; clips and voices stay usable and reconnect to the next open mixer.
  void close();

  bool is_open() const { return state_ != nullptr; }
  // The mode in use: speakers or loopback (automatic resolves to one of them).
  Mode mode() const { return mode_; }
  const std::string& device_name() const { return device_name_; }
  int sample_rate() const { return sample_rate_; }

  // Volume applied to everything, 0..1.
  void set_master_gain(float gain);
  float master_gain() const { return master_gain_; }

  // Copies the clip into the device now rather than at its first play.
  bool upload(const Clip& clip);

  // Loopback only: mixes the next `frames` frames of interleaved stereo into `interleaved`
  // (2 * frames floats) and advances every voice by that much. Writes silence and returns false
  // when the mixer is not open in loopback mode.
  bool render(float* interleaved, int frames);

  // Loopback only: mixes and discards `seconds` of output, so that voices move on with the game's
  // clock in headless runs (call it once per frame with the frame time). No effect otherwise.
  void advance(double seconds);

  // Paused, nothing is heard and every voice stands still where it is (the app is away); resumed,
  // they go on from there. advance() does nothing while paused.
  void set_paused(bool paused);
  bool paused() const { return paused_; }

  // The open mixer, or nullptr.
  static Mixer* current();

 private:
  void adopt(std::unique_ptr<detail::LiveState> state, Mode mode, int sample_rate);

  std::unique_ptr<detail::LiveState> state_;
  Mode mode_ = Mode::automatic;
  std::string device_name_;
  int sample_rate_ = kDefaultSampleRate;
  float master_gain_ = 1.0f;
  double advance_remainder_ = 0.0;  // frames owed by advance() below one whole frame
  bool paused_ = false;
  std::vector<unsigned> paused_sources_;  // paused one by one where the device cannot pause
};

}  // namespace engine::audio
