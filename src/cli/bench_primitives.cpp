#include "cli/bench_primitives.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>

#include "dsp/aligned_vector.h"
#include "dsp/fft.h"
#include "dsp/half_rate_stage.h"
#include "dsp/mixer.h"
#include "dsp/overlap_save_filter.h"
#include "dsp/sample_types.h"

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

  {  // Mixer + the first decimate-by-2 stage (34 taps) on one 512-sample block.
    AlignedVector<cf32> in(kBlock), work(kBlock);
    FillNoise(in.data(), kBlock);
    Mixer mixer;
    HalfRateStage stageA(HalfRateFilter::kTaps34);
    const double ns = TimeOp([&] {
      mixer.Process(in.data(), work.data(), 12345.0, 0.0, 192000.0, false);
      stageA.Process(work.data(), kBlock);
    }, secondsPerCase);
    Report(out, "mixer_decim2_34tap", ns, kBlock);
  }

  {  // One 512-sample hop of the 2048-point overlap-save filter (1537-tap channel filter).
    OverlapSaveFilter filter;
    ChannelResponseDesigner designer;
    designer.Design(300.0 / 12000.0, 2700.0 / 12000.0, 1537, filter.Response());
    AlignedVector<cf32> in(kBlock), outBlock(kBlock);
    FillNoise(in.data(), kBlock);
    const double ns = TimeOp([&] { filter.Process(in.data(), outBlock.data()); }, secondsPerCase);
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
