#include "dsp/sam_carrier.h"

#include <cmath>
#include <numbers>

#include "dsp/phase_sincos.h"
#include "dsp/vec_kernels.h"

namespace zv {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
// The loop starts 1 Hz up: ω = 2π rad/s.
constexpr double kStartOmega = kTwoPi;

}  // namespace

SamCarrierRecovery::SamCarrierRecovery() { Reset(12000.0); }

void SamCarrierRecovery::Redesign(double pllFilterHz, double fvSps,
                                  ChannelResponseDesigner& designer) noexcept {
  periodSec_ = 1.0 / fvSps;
  const double halfWidth = pllFilterHz / fvSps;
  designer.Design(-halfWidth, halfWidth, kCarrierTaps, carrierFilter_.Response());
}

void SamCarrierRecovery::Reset(double fvSps) noexcept {
  periodSec_ = 1.0 / fvSps;
  thetaRad_ = 0.0;
  v_ = 0.0;
  omegaRadPerSec_ = kStartOmega;
  omegaAvgRadPerSec_ = kStartOmega;
  carrierFilter_.Reset();
  delay_.Reset();
}

void SamCarrierRecovery::SetFast(bool fast) noexcept {
  k1_ = fast ? kFastK1 : kSlowK1;
  k2_ = fast ? kFastK2 : kSlowK2;
}

void SamCarrierRecovery::Process(const cf32* notched, CxAGC& pllAgc, cf32* out) noexcept {
  carrierFilter_.Process(notched, carrier_.data());
  pllAgc.Process(carrier_.data(), kBlock);

  // The phase advances by ω times the sample period. The loop constants were tuned with a
  // fixed step of 1/12000 s; taking the true period keeps ω in rad/s at every VRX rate, so
  // the loop still centres on the carrier and the published offset reads true hertz at
  // 11025 and 8000 samples/s as well.
  const double period = periodSec_;
  const double k1 = k1_;
  const double k2 = k2_;
  double theta = thetaRad_;
  double omega = omegaRadPerSec_;
  double omegaAvg = omegaAvgRadPerSec_;
  double v = v_;
  for (std::size_t i = 0; i < kBlock; ++i) {
    theta += omega * period;
    if (theta >= kPi || theta < -kPi) {
      // A loop still pulling in can step by more than one turn; remainder() handles any
      // size and returns [-π, π], with +π folded below.
      theta = std::remainder(theta, kTwoPi);
      if (theta >= kPi) theta -= kTwoPi;
    }
    const auto [s, c] = PhaseSinCos(theta);
    const cf32 p = carrier_[i];
    const double e = static_cast<double>(p.imag()) * c - static_cast<double>(p.real()) * s;
    reference_[i] = cf32(static_cast<float>(s), static_cast<float>(c));
    const double vPrev = v;
    v = k1 * e;
    omega += v - k2 * vPrev;
    omegaAvg = 0.9995 * omegaAvg + 0.0005 * omega;
  }
  thetaRad_ = theta;
  omegaRadPerSec_ = omega;
  omegaAvgRadPerSec_ = omegaAvg;
  v_ = v;

  // The carrier filter delays the carrier by kDelay samples; the channel block takes the
  // same delay so that each sample meets the reference of its own instant.
  delay_.Delay(notched, out, kDelay);
  ComplexMultiply(out, reference_.data(), out, kBlock);
}

double SamCarrierRecovery::OffsetHz() const noexcept { return omegaAvgRadPerSec_ / kTwoPi; }

}  // namespace zv
