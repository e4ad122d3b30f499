/*
 * Defines the Costas carrier loop and the baseband levelling that share one AGC law: Process forms
 * the analytic pair, levels and clips it, then runs the per-sample loop, carrying ψ and ν across
 * blocks in members.
 */
#include "dsp/rds_carrier_loop.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

#include "dsp/fir_design.h"
#include "dsp/phase_sincos.h"
#include "dsp/vec_ops.h"

namespace zv {
namespace {

// First half of the 90° phase shifter, unity gain at 57 kHz (within 1e-7 from 54 to 60 kHz,
// the whole RDS band).
constexpr double kPhaseShiftHalf[RdsCarrierLoop::kPhaseShiftDelay] = {
    0.00117585385, 0.00144869935, 0.0103265565, 0.00735906289, 0.0369347946,
    0.00333982393, 0.0680215603,  -0.0821459951, 0.060664933,  -0.579575474};

constexpr float kClipLevel = 2.0f;
constexpr double kFrequencyGain = 5e-8;
constexpr double kPhaseGain = 5e-4;
constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

}  // namespace

// The 10 half coefficients are expanded to the full antisymmetric shifter; the delay line holds a
// block plus the 10 samples of lag.
RdsCarrierLoop::RdsCarrierLoop()
    : phaseShift_(std::span<const float>(MirrorAntisymmetric(kPhaseShiftHalf))),
      delay_(kBlock + kPhaseShiftDelay) {}

void RdsCarrierLoop::ConfigureAgc(CxAGC& agc) {
  agc.SetRate(192000.0);
  agc.SetAttack(2.0);
  agc.SetRelease(500.0);
  agc.SetTarget(1.0);
  agc.SetCeiling(2.0);
}

void RdsCarrierLoop::Reset() noexcept {
  phaseShift_.Reset();
  delay_.Reset();
  psi_ = 0.0;
  nu_ = kCentreRadPerSample;
}

void RdsCarrierLoop::Process(float* rds57, CxAGC& agc) noexcept {
  float* r = rds57;
  float* rq = quadrature_.data();
  phaseShift_.Filter(r, rq, kBlock);
  // Delaying r by the shifter's 10 samples lines it up with r_q.
  delay_.Delay(r, kPhaseShiftDelay);
  agc.ProcessPair(r, rq, kBlock);
  ClipAbove(r, kClipLevel, r, kBlock);
  ClipAbove(rq, kClipLevel, rq, kBlock);

  double psi = psi_;
  double nu = nu_;
  for (std::size_t i = 0; i < kBlock; ++i) {
    // PhaseSinCos needs −π ≤ ψ ≤ π; one correction per side is enough because each step adds about
    // 1.865 rad plus a small error term.
    if (psi >= kPi) psi -= kTwoPi;
    if (psi < -kPi) psi += kTwoPi;
    const auto [s, c] = PhaseSinCos(psi);
    const double p = r[i] * c + rq[i] * s;
    const double q = rq[i] * c - r[i] * s;
    const double e = p * q;
    nu = std::clamp(nu + kFrequencyGain * e, kMinRadPerSample, kMaxRadPerSample);
    psi += kPhaseGain * e + nu;
    r[i] = static_cast<float>(p);
  }
  psi_ = psi;
  nu_ = nu;
}

RdsBasebandLevel::RdsBasebandLevel() {
  RdsCarrierLoop::ConfigureAgc(agc_);
  // The shared settings set the rate to 192000; it is set again so that the 2 ms and 500 ms
  // constants hold at 48000.
  agc_.SetRate(kRateSps);
}

void RdsBasebandLevel::Run(float* rds48) noexcept {
  // zero_ is passed as the AGC's second input, since the baseband is real.
  agc_.ProcessPair(rds48, zero_.data(), kBlock);
  ClipAbove(rds48, kClipLevel, rds48, kBlock);
}

}  // namespace zv
