#include "rds/rds_demodulator.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "dsp/phase_sincos.h"

namespace zv {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

}  // namespace

std::array<float, RDSDemodulator::kFilterTaps> RDSDemodulator::MatchedFilterTaps() {
  // The RDS biphase symbol: two pulses of opposite sign half a bit apart, each with the
  // cos(π f Tb / 4) spectrum (zero above 2 / Tb) of the standard's data shaping. In
  // bit units d = t / Tb its time function is proportional to
  //   cos(4π d) · (1 / (1/d − 64 d) − 1 / (9/d − 64 d)),
  // an odd function whose poles at d = 1/8, 3/8 fall between the 48000 samples/s taps.
  std::array<double, kFilterTaps> taps{};
  const int k = kFilterHalfLength;
  for (int i = 0; i <= k; ++i) {
    const double t = i == 0 ? 1e-15 : i / kSampleRateSps;
    const double d = kBitRateBps * t;
    const double v =
        0.75 * std::cos(2.0 * kTwoPi * d) * (1.0 / (1.0 / d - 64.0 * d) - 1.0 / (9.0 / d - 64.0 * d));
    taps[k + i] = v;
    taps[k - i] = -v;
  }
  double absSum = 0.0;
  for (const double v : taps) absSum += std::fabs(v);
  std::array<float, kFilterTaps> result{};
  for (int i = 0; i < kFilterTaps; ++i) result[i] = static_cast<float>(taps[i] / absSum);
  return result;
}

RDSDemodulator::RDSDemodulator() : matchedFilter_(MatchedFilterTaps()) {}

void RDSDemodulator::Reset() {
  resetRequest_ = true;
  sync_.Reset();
  decoder_.ResetDecoder();
  group_.Clear();
  if (demodSink_ != nullptr) demodSink_->ResetDemodInfo();
}

void RDSDemodulator::DemodulateBlock(float* samples, std::size_t n) {
  if (demodSink_ == nullptr) throw std::logic_error("No demod info sink has been set");

  if (externalReset_.exchange(false, std::memory_order_acq_rel)) Reset();

  if (warmUpCount_ == kWarmUpBlocks) started_ = true;
  if (warmUpCount_ < kWarmUpCountLimit) ++warmUpCount_;

  // Repeated failed acquisitions: start hunting afresh.
  if (sync_.AcquisitionFailures() > 3) resetRequest_ = true;
  if (resetRequest_) {
    sync_.ClearPosition();
    sync_.ZeroAcquisitionFailures();
    resetRequest_ = false;
  }

  matchedFilter_.Filter(samples, n);
  if (!started_) return;

  // Carrier supervision: with the wrong subcarrier phase the data are (nearly) gone, and
  // no block ever checks; try the other phase after kNoSyncBlocks + 1 blocks.
  if (sync_.InSync()) {
    noSyncCount_ = 0;
  } else if (noSyncCount_ < kNoSyncBlocks) {
    ++noSyncCount_;
  } else {
    noSyncCount_ = 0;
    if (carrierSine_ != nullptr) *carrierSine_ = !*carrierSine_;
  }

  RunClock(samples, n);
}

void RDSDemodulator::RunClock(const float* samples, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (phase_ >= std::numbers::pi) {
      phase_ -= kTwoPi;
    } else if (phase_ < -std::numbers::pi) {
      phase_ += kTwoPi;
    }
    if (!(phase_ >= -std::numbers::pi && phase_ < std::numbers::pi)) {
      // Only a wild input can move the phase by more than a turn per sample.
      phase_ = std::remainder(phase_, kTwoPi);
      if (phase_ >= std::numbers::pi) phase_ -= kTwoPi;
      if (!std::isfinite(phase_)) phase_ = 0.0;
    }

    // Strobe once per clock period, where the phase crosses -π/2 upwards: the first
    // strobe after arming falls between two bits, the next on a bit, and so on.
    const double c = PhaseSinCos(phase_).c;
    if (c < -0.5) armed_ = true;
    if (c > 0.0 && armed_) {
      armed_ = false;
      const double x = samples[i];
      if (!dataPhase_) {
        dataPhase_ = true;
        midSample_ = x;
      } else {
        dataPhase_ = false;
        // Gardner detector: the filter output between two differing bits crosses zero;
        // its sign relative to the bit change says whether the strobes are early or late.
        timingError_ = (x - previousData_) * midSample_;
        // A non-finite sample would otherwise stop the clock for good.
        if (!std::isfinite(timingError_)) timingError_ = 0.0;
        previousData_ = x;
        HandleBit(x >= 0.0 ? 1 : 0, static_cast<float>(std::abs(x)));
      }
    }

    omega_ = std::clamp(omega_ + kIntegralGain * timingError_, kMinClockIncrement, kMaxClockIncrement);
    phase_ += kProportionalGain * timingError_ + omega_;
  }
}

void RDSDemodulator::HandleBit(int bit, float confidence) {
  switch (sync_.PushBit(bit, group_, confidence)) {
    case RdsSyncResult::kHunting:
      break;
    case RdsSyncResult::kBitAbsorbed:
      decoder_.ReportSyncPi(group_);
      break;
    case RdsSyncResult::kAcquisitionFailed:
      demodSink_->SetSyncErrors(static_cast<std::int32_t>(sync_.AcquisitionFailures()));
      sync_.ClearPosition();
      break;
    case RdsSyncResult::kBlockLost:
      demodSink_->SetCrcErrors(static_cast<std::int32_t>(sync_.LostSyncCount()));
      break;
    case RdsSyncResult::kSyncLost:
      demodSink_->SetCrcErrors(static_cast<std::int32_t>(sync_.LostSyncCount()));
      sync_.ClearPosition();
      break;
    case RdsSyncResult::kGroupComplete:
      decoder_.DecodeGroup(group_);
      demodSink_->SetBer(sync_.BitErrorRatio());
      group_.Clear();
      break;
  }
}

}  // namespace zv
