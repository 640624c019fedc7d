#pragma once
// Measurements on rendered or synthesised audio, shared by the audio and asset tests.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace audio_test {

inline std::vector<float> left_channel(const std::vector<float>& interleaved) {
  std::vector<float> out(interleaved.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = interleaved[2 * i];
  return out;
}

inline std::vector<float> slice(const std::vector<float>& x, std::size_t begin, std::size_t count) {
  begin = std::min(begin, x.size());
  count = std::min(count, x.size() - begin);
  return {x.begin() + static_cast<std::ptrdiff_t>(begin), x.begin() + static_cast<std::ptrdiff_t>(begin + count)};
}

inline double rms(const std::vector<float>& x) {
  if (x.empty()) return 0.0;
  double sum = 0.0;
  for (float v : x) sum += static_cast<double>(v) * v;
  return std::sqrt(sum / static_cast<double>(x.size()));
}

inline float peak(const std::vector<float>& x) {
  float p = 0.0f;
  for (float v : x) p = std::max(p, std::abs(v));
  return p;
}

// Index of the last sample with magnitude above `threshold`, or -1.
inline long last_above(const std::vector<float>& x, float threshold) {
  for (long i = static_cast<long>(x.size()) - 1; i >= 0; --i)
    if (std::abs(x[static_cast<std::size_t>(i)]) > threshold) return i;
  return -1;
}

// Fundamental frequency by the normalised square difference function: the first strong
// periodicity peak (at least 0.85 of the best one) between the periods of max_hz and min_hz,
// refined by parabolic interpolation. Picking the first strong peak rather than the best avoids
// reporting a sub-octave. Returns 0 when nothing periodic is found.
inline double fundamental_hz(const std::vector<float>& x, int sample_rate, double min_hz, double max_hz) {
  const auto n = static_cast<long>(x.size());
  const long min_lag = std::max(2L, static_cast<long>(sample_rate / max_hz));
  const long max_lag = std::min(n / 2, static_cast<long>(sample_rate / min_hz) + 1);
  if (max_lag <= min_lag + 2) return 0.0;
  std::vector<double> nsdf(static_cast<std::size_t>(max_lag + 2), 0.0);
  for (long lag = min_lag - 1; lag <= max_lag + 1 && lag < n; ++lag) {
    double acf = 0.0, energy = 0.0;
    for (long i = 0; i + lag < n; ++i) {
      const double a = x[static_cast<std::size_t>(i)], b = x[static_cast<std::size_t>(i + lag)];
      acf += a * b;
      energy += a * a + b * b;
    }
    nsdf[static_cast<std::size_t>(lag)] = energy > 0.0 ? 2.0 * acf / energy : 0.0;
  }
  auto at = [&](long lag) { return nsdf[static_cast<std::size_t>(lag)]; };
  std::vector<long> peaks;
  double best = 0.0;
  for (long lag = min_lag; lag <= max_lag; ++lag) {
    if (at(lag) > 0.0 && at(lag) >= at(lag - 1) && at(lag) > at(lag + 1)) {
      peaks.push_back(lag);
      best = std::max(best, at(lag));
    }
  }
  if (best < 0.3) return 0.0;
  for (long lag : peaks) {
    if (at(lag) < 0.85 * best) continue;
    const double a = at(lag - 1), b = at(lag), c = at(lag + 1);
    const double denom = a - 2.0 * b + c;
    const double shift = denom != 0.0 ? 0.5 * (a - c) / denom : 0.0;
    return sample_rate / (static_cast<double>(lag) + shift);
  }
  return 0.0;
}

// A clip-sized tone: `hz` with a few harmonics, steady amplitude `level`.
inline std::vector<float> harmonic_tone(double hz, double seconds, int sample_rate, float level) {
  std::vector<float> out(static_cast<std::size_t>(seconds * sample_rate));
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / sample_rate;
    const double w = 2.0 * 3.14159265358979323846 * hz * t;
    out[i] = level * static_cast<float>(0.6 * std::sin(w) + 0.3 * std::sin(2 * w) + 0.1 * std::sin(3 * w));
  }
  return out;
}

}  // namespace audio_test
