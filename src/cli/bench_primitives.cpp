#include "cli/bench_primitives.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "dsp/aligned_vector.h"
#include "dsp/fft.h"
#include "dsp/fir_design.h"
#include "dsp/fir_filter.h"
#include "dsp/sample_types.h"
#include "dsp/vec_kernels.h"

namespace zv {
namespace {

constexpr double kRatesSps[] = {192000.0, 2048000.0};

// Calls `op` repeatedly for about `seconds` (after a short warm-up) and returns the mean
// time of one call in nanoseconds.
double TimeOp(const std::function<void()>& op, double seconds) {
  using Clock = std::chrono::steady_clock;
  for (int i = 0; i < 20; ++i) op();
  long long calls = 0;
  const Clock::time_point start = Clock::now();
  const Clock::time_point end = start + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double>(seconds));
  Clock::time_point now = start;
  do {
    for (int i = 0; i < 16; ++i) op();  // read the clock once per 16 calls
    calls += 16;
    now = Clock::now();
  } while (now < end);
  return std::chrono::duration<double, std::nano>(now - start).count() / static_cast<double>(calls);
}

// One line per input rate: one call handles `samplesPerOp` input samples.
void Report(std::ostream& out, const std::string& name, double nsPerOp, double samplesPerOp) {
  for (double rate : kRatesSps) {
    const double xRealtime = samplesPerOp / rate / (nsPerOp * 1e-9);
    char line[256];
    std::snprintf(line, sizeof line,
                  "{\"bench\":\"primitives\",\"case\":\"%s\",\"input_rate\":%.0f,\"vrx\":1,"
                  "\"ns_per_op\":%.1f,\"x_realtime\":%.1f}",
                  name.c_str(), rate, nsPerOp, xRealtime);
    out << line << '\n';
  }
  out.flush();
}

void FillNoise(cf32* x, std::size_t n) {
  std::mt19937 rng(1234);
  std::normal_distribution<float> g(0.0f, 0.1f);
  for (std::size_t i = 0; i < n; ++i) x[i] = cf32(g(rng), g(rng));
}

}  // namespace

void RunPrimitivesBench(double secondsPerCase, std::ostream& out) {
  constexpr std::size_t kBlock = 512;

  {  // Mixer + first half-band decimator on one 512-sample block.
    AlignedVector<cf32> in(kBlock), mixed(kBlock), decimated(kBlock / 2);
    FillNoise(in.data(), kBlock);
    std::vector<double> design(34);
    DesignFirLowPass(0.25, design.data(), design.size());
    const std::vector<float> taps(design.begin(), design.end());
    FirMultirateRealTapsComplex decim(taps, 1, 0, 2, 0);
    double phase = 0.0;
    const double ns = TimeOp([&] {
      phase = Rotate(in.data(), 0.123, phase, mixed.data(), kBlock);
      decim.Filter(mixed.data(), decimated.data(), kBlock);
    }, secondsPerCase);
    Report(out, "mixer_decim2_34tap", ns, kBlock);
  }

  {  // One 512-sample hop of a 2048-point overlap-save filter.
    constexpr std::size_t kFft = 2048;
    ComplexFft fft(11);
    AlignedVector<cf32> history(kFft), work(kFft), response(kFft), in(kBlock);
    FillNoise(in.data(), kBlock);
    FillNoise(response.data(), kFft);
    const double ns = TimeOp([&] {
      // Slide the history by one hop and append the new block.
      std::copy(history.begin() + kBlock, history.end(), history.begin());
      std::copy(in.begin(), in.end(), history.end() - kBlock);
      fft.Forward(history.data(), work.data());
      ComplexMultiply(work.data(), response.data(), work.data(), kFft);
      fft.Inverse(work.data());
    }, secondsPerCase);
    Report(out, "overlap_save_2048", ns, kBlock);
  }

  for (int order = 9; order <= 15; ++order) {  // One forward FFT per N new samples.
    ComplexFft fft(order);
    const std::size_t n = fft.Size();
    AlignedVector<cf32> in(n), bins(n);
    FillNoise(in.data(), n);
    const double ns = TimeOp([&] { fft.Forward(in.data(), bins.data()); }, secondsPerCase);
    Report(out, "fft_" + std::to_string(n), ns, static_cast<double>(n));
  }
}

}  // namespace zv
