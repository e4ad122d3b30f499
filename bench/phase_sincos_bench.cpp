// A loop's sine and cosine per sample: the table-and-Taylor PhaseSinCos against libm, on a
// 512-sample block of phases advancing as the 19 kHz pilot's at 192000 samples/s.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

#include "dsp/phase_sincos.h"

namespace zv {
namespace {

std::vector<double> PilotPhases() {
  std::vector<double> phases(512);
  double theta = 0.0;
  for (double& p : phases) {
    theta += 2.0 * std::numbers::pi * 19000.0 / 192000.0;
    if (theta >= std::numbers::pi) theta -= 2.0 * std::numbers::pi;
    p = theta;
  }
  return phases;
}

template <SinCos (*Kernel)(double)>
void Phases(benchmark::State& state) {
  const std::vector<double> phases = PilotPhases();
  for (auto _ : state) {
    double sum = 0.0;
    for (double theta : phases) {
      const SinCos r = Kernel(theta);
      sum += r.s * r.c;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * phases.size()));
}

SinCos Table(double theta) { return PhaseSinCos(theta); }
SinCos Libm(double theta) { return PhaseSinCosReference(theta); }

BENCHMARK(Phases<Table>)->Name("PhaseSinCos/table");
BENCHMARK(Phases<Libm>)->Name("PhaseSinCos/libm");

}  // namespace
}  // namespace zv
