#pragma once

// Deterministic test signals and the measurements the chain tests make on their output.

#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <random>
#include <vector>

namespace zv::test {

// amplitude · e^{j(2π f n / rate + phase)}: a carrier at f Hz from the centre of the band.
inline std::vector<std::complex<float>> ComplexTone(double freqHz, double rateSps, double amplitude,
                                                    std::size_t n, double phaseRad = 0.0) {
  std::vector<std::complex<float>> x(n);
  const double w = 2.0 * std::numbers::pi * freqHz / rateSps;
  for (std::size_t i = 0; i < n; ++i) {
    const double p = w * static_cast<double>(i) + phaseRad;
    x[i] = {static_cast<float>(amplitude * std::cos(p)), static_cast<float>(amplitude * std::sin(p))};
  }
  return x;
}

inline std::vector<float> RealTone(double freqHz, double rateSps, double amplitude, std::size_t n,
                                   double phaseRad = 0.0) {
  std::vector<float> x(n);
  const double w = 2.0 * std::numbers::pi * freqHz / rateSps;
  for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<float>(amplitude * std::sin(w * i + phaseRad));
  return x;
}

// Complex white Gaussian noise with the given RMS per component.
inline std::vector<std::complex<float>> ComplexNoise(double rms, std::size_t n, unsigned seed = 1) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> g(0.0, rms);
  std::vector<std::complex<float>> x(n);
  for (auto& v : x) v = {static_cast<float>(g(rng)), static_cast<float>(g(rng))};
  return x;
}

// Complex samples with both parts uniform in [-1, 1).
inline std::vector<std::complex<float>> UniformComplex(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<std::complex<float>> x(n);
  for (auto& v : x) v = {u(rng), u(rng)};
  return x;
}

// Random call sizes 0 … maxChunk, multiples of `step`, that add up to exactly n (n a
// multiple of step): the way to show a stage's output does not depend on how its input
// is cut.
inline std::vector<std::size_t> RandomChunkSizes(std::size_t n, std::size_t maxChunk, std::size_t step,
                                                 unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<std::size_t> size(0, maxChunk / step);
  std::vector<std::size_t> chunks;
  for (std::size_t done = 0; done < n;) {
    chunks.push_back(std::min(step * size(rng), n - done));
    done += chunks.back();
  }
  return chunks;
}

// Amplitude of the component at f Hz in x (single-bin DFT with a Hann window, so a tone
// of amplitude A anywhere near f reads A and leakage from tones a few bins away is small).
template <typename T>
double ToneAmplitude(const T* x, std::size_t n, double freqHz, double rateSps) {
  const double w = 2.0 * std::numbers::pi * freqHz / rateSps;
  std::complex<double> acc = 0.0;
  double windowSum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / (n - 1));
    acc += std::complex<double>(x[i]) * hann * std::polar(1.0, -w * static_cast<double>(i));
    windowSum += hann;
  }
  // A real sine of amplitude A puts A/2 at +f; a complex tone puts A there.
  return std::abs(acc) / windowSum * (std::is_floating_point_v<T> ? 2.0 : 1.0);
}

inline double Rms(const float* x, std::size_t n) {
  double s = 0.0;
  for (std::size_t i = 0; i < n; ++i) s += double(x[i]) * x[i];
  return n == 0 ? 0.0 : std::sqrt(s / n);
}

// Frequency of a clean real tone from its upward zero crossings (interpolated between
// samples): exact to a small fraction of a hertz over a few hundred cycles.
inline double ToneFrequency(const float* x, std::size_t n, double rateSps) {
  double first = -1.0, last = -1.0;
  int crossings = 0;
  for (std::size_t i = 1; i < n; ++i) {
    if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
      const double t = (i - 1) + x[i - 1] / (double(x[i - 1]) - x[i]);
      if (first < 0.0) first = t;
      last = t;
      ++crossings;
    }
  }
  if (crossings < 2) return 0.0;
  return (crossings - 1) * rateSps / (last - first);
}

inline double Db(double ratio) { return 20.0 * std::log10(ratio); }

}  // namespace zv::test
