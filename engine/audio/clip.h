#pragma once
// Audio clips: PCM sample data, and the shared immutable clip that voices play.
// A clip exists without any audio device; it is copied into an OpenAL buffer the first time it is
// played (or uploaded) on the open mixer, and again after a mixer is reopened.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine::audio {

// PCM samples in [-1, 1], interleaved when stereo.
struct ClipData {
  std::string name;
  int sample_rate = 44100;
  int channels = 1;  // 1 or 2
  std::vector<float> samples;

  std::size_t frames() const { return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0; }
  double length_seconds() const {
    return sample_rate > 0 ? static_cast<double>(frames()) / sample_rate : 0.0;
  }
};

class Clip;
using ClipRef = std::shared_ptr<const Clip>;

class Clip {
 public:
  explicit Clip(ClipData data);
  ~Clip();
  Clip(const Clip&) = delete;
  Clip& operator=(const Clip&) = delete;

  static ClipRef make(ClipData data) { return std::make_shared<const Clip>(std::move(data)); }

  const ClipData& data() const { return data_; }
  const std::string& name() const { return data_.name; }
  int sample_rate() const { return data_.sample_rate; }
  int channels() const { return data_.channels; }
  std::size_t frames() const { return data_.frames(); }
  double length_seconds() const { return data_.length_seconds(); }
  // Sample rate in 1..384000, 1 or 2 channels, whole frames, at least one frame.
  bool valid() const;

  // The OpenAL buffer holding this clip on the open mixer, uploading it first if needed;
  // 0 when no mixer is open or the clip is not valid.
  unsigned buffer() const;

 private:
  ClipData data_;
  mutable unsigned buffer_ = 0;
  mutable std::uint64_t generation_ = 0;
};

}  // namespace engine::audio
