#include "dsp/decimation_plan.h"

#include <cmath>
#include <stdexcept>

namespace zv {

DecimationPlan PlanDecimation(double inputRateSps, double chainRateSps) {
  if (!std::isfinite(inputRateSps) || !std::isfinite(chainRateSps) || inputRateSps <= 0.0 ||
      chainRateSps <= 0.0) {
    throw std::invalid_argument("decimation plan: rates must be finite and positive");
  }
  if (chainRateSps > inputRateSps) {
    throw std::invalid_argument("decimation plan: chain rate above the input rate");
  }
  const double wantedHz = kWantedBandFraction * chainRateSps;
  // The last stage (E) has input rate 2·R1 and must pass the wanted band. A relative slack of
  // 1e-12 keeps rates that meet the bound exactly (Fin = 30240, Fc = 11025) from failing on
  // the rounding of 0.175 and 0.48.
  int stages = 0;
  double r1 = inputRateSps;
  while (stages < kDecimationStages &&
         wantedHz <= kLongStagePassEdge * r1 * (1.0 + 1e-12)) {
    r1 /= 2.0;
    ++stages;
  }
  DecimationPlan plan{};
  plan.stageCount = stages;
  for (int s = 0; s < stages - 1; ++s) plan.stageOn[s] = true;
  if (stages > 0) plan.stageOn[kDecimationStages - 1] = true;
  plan.r1Sps = r1;
  plan.ratio = r1 / chainRateSps;
  return plan;
}

}  // namespace zv
