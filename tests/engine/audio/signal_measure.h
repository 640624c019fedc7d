#pragma once
// Measurements on rendered or synthesised audio, shared by the audio and asset tests.
#include <algorithm>
#include <cmath>
#include <complex>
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

// In-place radix-2 FFT; the size must be a power of two.
inline void fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const double angle = -2.0 * 3.14159265358979323846 / static_cast<double>(len);
    const std::complex<double> step(std::cos(angle), std::sin(angle));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> w(1.0);
      for (std::size_t k = 0; k < len / 2; ++k) {
        const auto u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        w *= step;
      }
    }
  }
}

// Fundamental frequency: the lowest spectral peak between min_hz and max_hz that reaches
// `share` of the strongest one there (Hann window, zero-padded FFT, peak interpolated on the
// log magnitude). Taking the lowest strong peak rather than the strongest tells a fundamental
// from its overtones. Returns 0 when the range holds no peak.
inline double fundamental_hz(const std::vector<float>& x, int sample_rate, double min_hz, double max_hz,
                             double share = 0.2) {
  std::size_t n = 1;
  while (n < 8 * x.size()) n <<= 1;
  std::vector<std::complex<double>> bins(n);
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double hann = 0.5 - 0.5 * std::cos(2.0 * 3.14159265358979323846 * static_cast<double>(i) /
                                             static_cast<double>(x.size() - 1));
    bins[i] = x[i] * hann;
  }
  fft(bins);
  const double bin_hz = static_cast<double>(sample_rate) / static_cast<double>(n);
  const auto lo = std::max<std::size_t>(2, static_cast<std::size_t>(min_hz / bin_hz));
  const auto hi = std::min(n / 2 - 2, static_cast<std::size_t>(max_hz / bin_hz) + 1);
  if (hi <= lo) return 0.0;
  std::vector<double> mag(hi + 2);
  for (std::size_t k = lo - 1; k <= hi + 1; ++k) mag[k] = std::abs(bins[k]);
  double strongest = 0.0;
  for (std::size_t k = lo; k <= hi; ++k) strongest = std::max(strongest, mag[k]);
  if (strongest <= 0.0) return 0.0;
  for (std::size_t k = lo; k <= hi; ++k) {
    if (mag[k] < share * strongest || mag[k] < mag[k - 1] || mag[k] <= mag[k + 1]) continue;
    const double a = std::log(mag[k - 1] + 1e-30), b = std::log(mag[k]), c = std::log(mag[k + 1] + 1e-30);
    const double denom = a - 2.0 * b + c;
    const double shift = denom != 0.0 ? 0.5 * (a - c) / denom : 0.0;
    return (static_cast<double>(k) + shift) * bin_hz;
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
