/*
 * Opens an OpenAL device and context, on either the default output or a loopback device, and
 * publishes it to clips and voices as the live state. Both opening helpers end in make_state;
 * adopt then takes ownership, stamps a fresh generation and registers the result, and close undoes
 * all of it so that open can run again. A loopback device has no clock of its own: sound moves on
 * there when render or advance asks for frames, while on speakers set_paused has to halt the
 * device or its sources.
 */
#include "engine/audio/mixer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/audio/openal_state.h"
#include "engine/core/log.h"

namespace engine::audio {
namespace {

// Not owning: adopt points it at the mixer holding the live state and close clears it, which the
// destructor also runs, so it does not outlive that mixer.
Mixer* g_current = nullptr;

// Frames mixed and thrown away after opening a loopback device: OpenAL Soft fades the listener in
// over its first mix, which would otherwise colour the first rendered block.
constexpr int kWarmUpFrames = 4096;

std::string device_name_of(ALCdevice* device) {
  const ALCchar* name = nullptr;
  if (alcIsExtensionPresent(device, "ALC_ENUMERATE_ALL_EXT") == ALC_TRUE)
    name = alcGetString(device, ALC_ALL_DEVICES_SPECIFIER);
  if (name == nullptr) name = alcGetString(device, ALC_DEVICE_SPECIFIER);
  return name ? std::string(name) : std::string();
}

// Creates and makes current a context on `device`; closes the device on failure.
std::unique_ptr<detail::LiveState> make_state(ALCdevice* device, const ALCint* attributes) {
  ALCcontext* context = alcCreateContext(device, attributes);
  if (context == nullptr || alcMakeContextCurrent(context) != ALC_TRUE) {
    // The context has to go before its device, since OpenAL will not close a device that still has
    // contexts.
    if (context) alcDestroyContext(context);
    alcCloseDevice(device);
    return nullptr;
  }
  auto state = std::make_unique<detail::LiveState>();
  state->device = device;
  state->context = context;
  state->float_buffers = alIsExtensionPresent("AL_EXT_FLOAT32") == AL_TRUE;
  state->spatialize_switch = alIsExtensionPresent("AL_SOFT_source_spatialize") == AL_TRUE;
  // Clears any error left by the setup, so that the next check_al does not blame an unrelated
  // call.
  alGetError();
  return state;
}

std::unique_ptr<detail::LiveState> open_speakers(int sample_rate) {
  ALCdevice* device = alcOpenDevice(nullptr);
  if (device == nullptr) return nullptr;
  const ALCint attributes[] = {ALC_FREQUENCY, sample_rate, 0};
  return make_state(device, attributes);
}

std::unique_ptr<detail::LiveState> open_loopback(int sample_rate) {
  // Asked of the null device because none is open yet; a missing extension or function then
  // returns with nothing to clean up.
  if (alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") != ALC_TRUE) return nullptr;
  auto open_fn = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  auto supported_fn =
      reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
  auto render_fn = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  if (!open_fn || !supported_fn || !render_fn) return nullptr;
  ALCdevice* device = open_fn(nullptr);
  if (device == nullptr) return nullptr;
  // Until make_state is called the device is still this function's to close; after that,
  // make_state closes it on failure.
  if (supported_fn(device, sample_rate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT) != ALC_TRUE) {
    alcCloseDevice(device);
    return nullptr;
  }
  // Plain stereo: no HRTF and no limiter, so what is rendered is the straight mix.
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                               ALC_FREQUENCY, sample_rate, ALC_HRTF_SOFT, ALC_FALSE, ALC_OUTPUT_LIMITER_SOFT,
                               ALC_FALSE, 0};
  auto state = make_state(device, attributes);
  if (!state) return nullptr;
  state->loopback = true;
  state->render = render_fn;
  std::vector<float> scratch(static_cast<std::size_t>(kWarmUpFrames) * Mixer::kChannels);
  render_fn(device, scratch.data(), kWarmUpFrames);
  return state;
}

}  // namespace

Mixer::Mixer() = default;
Mixer::~Mixer() { close(); }

Mixer* Mixer::current() { return g_current; }

bool Mixer::open(Mode mode, int sample_rate) {
  // Reopening drops this mixer's own device first, so a g_current still set below belongs to
  // another mixer. If a later step fails, this mixer stays closed.
  if (is_open()) close();
  if (g_current != nullptr) {
    log::warn("audio: another mixer is already open");
    return false;
  }
  if (sample_rate < 8000 || sample_rate > 192000) {
    log::warn("audio: unsupported sample rate {} Hz", sample_rate);
    return false;
  }
  switch (mode) {
    case Mode::speakers:
      if (auto state = open_speakers(sample_rate)) {
        adopt(std::move(state), Mode::speakers, sample_rate);
        log::info("audio: output '{}' at {} Hz", device_name_, sample_rate);
        return true;
      }
      log::warn("audio: cannot open the audio output device");
      return false;
    case Mode::loopback:
      if (auto state = open_loopback(sample_rate)) {
        adopt(std::move(state), Mode::loopback, sample_rate);
        return true;
      }
      log::warn("audio: cannot open an OpenAL loopback device");
      return false;
    case Mode::automatic:
      if (auto state = open_speakers(sample_rate)) {
        // The resolved mode is stored, not automatic. adopt also fills in device_name_, which the
        // check below reads.
        adopt(std::move(state), Mode::speakers, sample_rate);
        // OpenAL Soft's null backend stands in when there is no sound hardware.
        if (device_name_ == "No Output")
          log::info("audio: no audio device; using the silent null output");
        else
          log::info("audio: output '{}' at {} Hz", device_name_, sample_rate);
        return true;
      }
      if (auto state = open_loopback(sample_rate)) {
        adopt(std::move(state), Mode::loopback, sample_rate);
        log::info("audio: no audio device; mixing into an OpenAL loopback device");
        return true;
      }
      log::info("audio: no audio device; sound is off");
      return false;
  }
  return false;
}

void Mixer::adopt(std::unique_ptr<detail::LiveState> state, Mode mode, int sample_rate) {
  // A new generation makes ids remembered from an earlier device fail is_current, so they are not
  // used on this one.
  state->generation = detail::next_generation();
  state_ = std::move(state);
  mode_ = mode;
  sample_rate_ = sample_rate;
  device_name_ = device_name_of(state_->device);
  detail::set_live(state_.get());
  g_current = this;
  // The gain may have been set while no device was open, so it is applied to each new context.
  alListenerf(AL_GAIN, master_gain_);
  detail::check_al("open");
}

void Mixer::close() {
  if (!state_) return;
  detail::LiveState& s = *state_;
  if (!s.sources.empty()) {
    for (ALuint source : s.sources) {
      alSourceStop(source);
      // Detaching comes before the deletes below, because OpenAL refuses to delete a buffer that a
      // source still uses.
      alSourcei(source, AL_BUFFER, 0);
    }
    alDeleteSources(static_cast<ALsizei>(s.sources.size()), s.sources.data());
  }
  if (!s.buffers.empty()) alDeleteBuffers(static_cast<ALsizei>(s.buffers.size()), s.buffers.data());
  alGetError();
  // The AL calls above need the context current, and it must be released before it is destroyed.
  // The live pointer is cleared before state_ is freed, so it does not dangle.
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(s.context);
  alcCloseDevice(s.device);
  detail::set_live(nullptr);
  g_current = nullptr;
  state_.reset();
  device_name_.clear();
  advance_remainder_ = 0.0;
  paused_ = false;
  paused_sources_.clear();
}

void Mixer::set_master_gain(float gain) {
  master_gain_ = gain >= 0.0f ? std::min(gain, 1.0f) : 0.0f;  // NaN too
  if (state_) {
    alListenerf(AL_GAIN, master_gain_);
    detail::check_al("set_master_gain");
  }
}

bool Mixer::upload(const Clip& clip) { return state_ && clip.buffer() != 0; }

bool Mixer::render(float* interleaved, int frames) {
  // With nothing to mix the buffer is not touched; the result just tells whether loopback is open.
  if (frames <= 0) return state_ && state_->loopback;
  if (!state_ || !state_->loopback) {
    std::memset(interleaved, 0, sizeof(float) * static_cast<std::size_t>(frames) * kChannels);
    return false;
  }
  state_->render(state_->device, interleaved, frames);
  return true;
}

void Mixer::set_paused(bool paused) {
  // A second pause must not reach the fallback below: it would clear the list and find no source
  // still playing, so resuming would restart nothing.
  if (paused == paused_) return;
  paused_ = paused;
  if (!state_ || state_->loopback) return;  // a loopback device moves only when advanced
  detail::LiveState& s = *state_;
  if (alcIsExtensionPresent(s.device, "ALC_SOFT_pause_device") == ALC_TRUE) {
    using Fn = void(ALC_APIENTRY*)(ALCdevice*);
    auto fn = reinterpret_cast<Fn>(alcGetProcAddress(s.device, paused ? "alcDevicePauseSOFT" : "alcDeviceResumeSOFT"));
    if (fn) {
      fn(s.device);
      return;
    }
  }
  if (paused) {
    paused_sources_.clear();
    for (ALuint source : s.sources) {
      ALint st = 0;
      alGetSourcei(source, AL_SOURCE_STATE, &st);
      // Sources already stopped or paused are left off the list, so resuming does not start them.
      if (st == AL_PLAYING) {
        alSourcePause(source);
        paused_sources_.push_back(source);
      }
    }
  } else {
    for (unsigned source : paused_sources_) alSourcePlay(source);
    paused_sources_.clear();
  }
  detail::check_al("set_paused");
}

void Mixer::advance(double seconds) {
  // Written as a negated comparison so that NaN is turned away along with zero and negative times.
  if (!state_ || !state_->loopback || paused_ || !(seconds > 0.0)) return;
  // Carries the fraction of a frame between calls so that the clock does not drift. At 44100 Hz,
  // steps of 1/64 s are 689.0625 frames: the first call mixes 689 and keeps 0.0625, and the
  // sixteenth mixes 690.
  const double frames = seconds * sample_rate_ + advance_remainder_;
  auto whole = static_cast<long long>(frames);
  advance_remainder_ = frames - static_cast<double>(whole);
  constexpr int kChunk = 1024;
  float scratch[kChunk * kChannels];
  while (whole > 0) {
    // Long steps go through the fixed stack buffer in pieces: 2000 frames become 1024 and then
    // 976.
    const int n = static_cast<int>(std::min<long long>(whole, kChunk));
    state_->render(state_->device, scratch, n);
    whole -= n;
  }
}

}  // namespace engine::audio
