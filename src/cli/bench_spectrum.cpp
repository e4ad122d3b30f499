/*
 * Measures the cost of spectrum passes. One RXbase at 2048000 samples/s gets both spectrum
 * histories filled with noise. Main and aux spectrum engines, each presenting to a SpectrumView,
 * are then run repeatedly by TimePass. Report prints the mean pass time and that time as a
 * fraction of the spectrum's refresh period. The first case zooms the main engine to
 * kSpectrumMaxFft with 4 segments; the later cases use the default settings and scale the main and
 * aux loads by kVrxCount.
 */
#include "cli/bench_spectrum.h"

#include <chrono>
#include <cstdio>
#include <ostream>
#include <random>
#include <vector>

#include "dsp/modes.h"
#include "vrx/process_ff.h"
#include "vrx/rx_base.h"
#include "vrx/spectrum_history.h"
#include "input/sample_hub.h"
#include "platform/notifier.h"
#include "spectrum/spectrum_engine.h"
#include "spectrum/spectrum_view.h"

namespace zv {
namespace {

constexpr int kVrxCount = 16;
constexpr int kWidthPx = 1024;
constexpr int kDefaultSpeedPosition = 90;   // main: 59 ms
constexpr int kDefaultAuxSpeedPosition = 110;  // aux: 94 ms

// Noise in the history, so the FFT and the waterfall work on something real.
void FillHistory(SpectrumHistory& history) {
  // A fixed seed makes the history, and so the work, the same on every run.
  std::mt19937 rng(3);
  std::normal_distribution<float> g(0.0f, 0.01f);
  std::vector<cf32> block(512);
  // 256 blocks of 512 put 131072 samples into each history.
  for (int b = 0; b < 256; ++b) {
    for (cf32& v : block) v = {g(rng), g(rng)};
    history.Append(block.data(), block.size());
  }
}

// Seconds per pass (ScrollWaterfall, ComputeSpectrum, display, waterfall line).
double TimePass(SpectrumEngine& engine, double seconds) {
  using Clock = std::chrono::steady_clock;
  for (int k = 0; k < 3; ++k) engine.Run();  // plan, window table, first fills
  long long passes = 0;
  const Clock::time_point start = Clock::now();
  Clock::time_point now = start;
  do {
    // Unlike the chain bench, the clock is read after every pass, and the mean is taken over the
    // passes that ran.
    engine.Run();
    ++passes;
    now = Clock::now();
  } while (std::chrono::duration<double>(now - start).count() < seconds);
  return std::chrono::duration<double>(now - start).count() / static_cast<double>(passes);
}

// core_fraction is pass time over refresh period. For example, a 1 ms pass every 59 ms takes
// 0.0169 of one core.
void Report(std::ostream& out, const char* name, int vrx, double passSeconds, double coreFraction) {
  char line[256];
  std::snprintf(line, sizeof line,
                "{\"bench\":\"spectrum\",\"case\":\"%s\",\"vrx\":%d,\"ns_per_op\":%.0f,\"core_fraction\":%.4f}", name,
                vrx, passSeconds * 1e9, coreFraction);
  out << line << '\n';
  out.flush();
}

}  // namespace

void RunSpectrumBench(double secondsPerCase, std::ostream& out) {
  SampleHub hub;
  // No samples flow through the hub; the histories are filled directly by FillHistory.
  hub.Open({IqSourceKind::kSoundCard, 0, IqSampleFormat::kInt24In32, 512, 2048000.0}, 16);
  ReceiverSettings settings;
  StderrNotifier notifier;
  RXbase vrx(hub, settings, notifier);
  vrx.SetInputRate(2048000.0, false);
  vrx.ChangeMode(kModeUsb, kNfm, kSamBoth);
  FillHistory(vrx.MainSpectrum());
  FillHistory(vrx.AuxSpectrum());
  const double mainPeriodS = MainSpectrumPeriodMs(kDefaultSpeedPosition, false) / 1000.0;
  const double auxPeriodS = AuxSpectrumPeriodMs(kDefaultAuxSpeedPosition, false) / 1000.0;

  {
    MainSpectrumEngine engine(vrx);
    SpectrumView view(engine, 1920, 1024);
    view.Lines().SetArea(kWidthPx, 512);
    // The presenter is set before any pass, so each timed Run includes the view's work.
    engine.SetPresenter(&view);
    engine.SetWidth(kWidthPx);
    engine.SetSegments(4);
    while (engine.Geometry().zoom.fftSize < kSpectrumMaxFft) engine.Zoom(+1);
    const double t = TimePass(engine, secondsPerCase);
    Report(out, "pass N32768x4", 1, t, t / mainPeriodS);
  }
  MainSpectrumEngine main(vrx);
  AuxSpectrumEngine aux(vrx);
  SpectrumView mainView(main, 1920, 1024);
  SpectrumView auxView(aux, 1040, 406);
  mainView.Lines().SetArea(kWidthPx, 512);
  auxView.Lines().SetArea(kWidthPx, 300);
  main.SetPresenter(&mainView);
  aux.SetPresenter(&auxView);
  main.SetWidth(kWidthPx);
  aux.SetWidth(kWidthPx);
  const double tMain = TimePass(main, secondsPerCase);
  const double tAux = TimePass(aux, secondsPerCase);
  Report(out, "main default", 1, tMain, tMain / mainPeriodS);
  Report(out, "aux default", 1, tAux, tAux / auxPeriodS);
  // ns_per_op here is one main pass plus one aux pass. core_fraction sums both fractions and
  // multiplies by 16; for example, 0.002 + 0.001 becomes 0.048.
  Report(out, "16 VRX default", kVrxCount, tMain + tAux, kVrxCount * (tMain / mainPeriodS + tAux / auxPeriodS));
}

}  // namespace zv
