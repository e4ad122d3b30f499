#include "dsp/fm_pilot_pll.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

#include "dsp/fir_design.h"
#include "dsp/phase_sincos.h"
#include "dsp/vec_ops.h"

namespace zv {
namespace {

// First half of the 90° phase shifter, unity gain at 19 kHz (0.9999983 there, within
// ±2e-6 from 18 to 20 kHz, so the pilot's pair stays balanced whatever the loop's offset).
constexpr double kPhaseShiftHalf[PilotPll::kPhaseShiftDelay] = {
    0.00129274026, 0.00755417145, 0.0193388134, 0.0253308406, 0.0131788468,
    0.00302522128, 0.0487080689,  0.164756547,  0.260245873,  0.207282599};

// The band-pass output is about a tenth of the composite's full scale for a standard pilot.
constexpr float kPilotGain = 10.0f;
// Largest normalising gain: a pilot under a third of its nominal level is not chased into
// the noise.
constexpr float kMaxNormaliser = 3.0f;
constexpr float kNormaliserFloor = 0.001f;

constexpr double kLoopGain = 16.000260417;
constexpr double kErrorZero = 0.99996744845;  // loop filter zero: e - z e_prev
constexpr double kLevelWeight = 50000.0;
// Multiplications by these reciprocals stand in for per-sample divisions, which sat in the
// loop's critical path (a division per sample cost as much as the rest of the step).
constexpr double kSecondsPerSample = 1.0 / PilotPll::kRateSps;
constexpr double kLevelScale = 1.0 / (kLevelWeight + 1.0);
constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

}  // namespace

PilotPll::PilotPll()
    : phaseShift_(std::span<const float>(MirrorAntisymmetric(kPhaseShiftHalf))),
      delay_(kBlock + kPhaseShiftDelay) {}

void PilotPll::Reset() noexcept {
  phaseShift_.Reset();
  delay_.Reset();
  theta_ = 0.0;
  omega_ = kCentreRadPerSec;
  errorPrev_ = 0.0;
  level_ = 0.0;
}

void PilotPll::Process(const float* pilot, float* sin2, float* cos2, float* rds57,
                       bool rdsSine) noexcept {
  MulConst(pilot, kPilotGain, p_.data(), kBlock);
  phaseShift_.Filter(p_.data(), q_.data(), kBlock);
  delay_.Delay(p_.data(), kPhaseShiftDelay);

  double theta = theta_;
  double omega = omega_;
  double errorPrev = errorPrev_;
  double level = level_;
  for (std::size_t i = 0; i < kBlock; ++i) {
    theta += omega * kSecondsPerSample;
    if (theta >= kPi) theta -= kTwoPi;
    if (theta < -kPi) theta += kTwoPi;
    const auto [s, c] = PhaseSinCos(theta);

    const float pd = p_[i];
    const float q = q_[i];
    const float norm = std::min(1.0f / (std::sqrt(pd * pd + q * q) + kNormaliserFloor), kMaxNormaliser);
    const double e = (pd * c - q * s) * norm * kLoopGain;
    omega += e - kErrorZero * errorPrev;
    errorPrev = e;
    level = (kLevelWeight * level + s * pd) * kLevelScale;

    // Double- and triple-angle forms: one sine and cosine per sample serve all references.
    sin2[i] = static_cast<float>(2.0 * s * c);
    cos2[i] = static_cast<float>(c * c - s * s);
    if (rds57 != nullptr) {
      const double ref = rdsSine ? s * (3.0 - 4.0 * s * s) : c * (4.0 * c * c - 3.0);
      rds57[i] = static_cast<float>(rds57[i] * ref);
    }
  }
  theta_ = theta;
  omega_ = omega;
  errorPrev_ = errorPrev;
  level_ = level;
}

}  // namespace zv
