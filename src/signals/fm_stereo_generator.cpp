#include "signals/fm_stereo_generator.h"

#include <algorithm>
#include <numbers>
#include <stdexcept>

namespace zv::signals {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kEmphasisNormHz = 15000.0;
constexpr double kMinRateSps = 192000.0;

// Shaped biphase symbol at d bit periods from its centre (positive lobe before the centre,
// where the +1 impulse sits), without its constant factor 64/π. cos4pid is cos(4π·d), which
// the caller shares between all symbols because the centres are a whole number of bits apart.
// d/(1 − 64d²) and d/(9 − 64d²) have poles at |d| = 1/8 and 3/8 where cos(4πd) vanishes;
// both limits are ∓π/32.
double BiphaseSymbol(double d, double cos4pid) {
  const double a = std::abs(d);
  if (std::abs(a - 0.125) < 1e-9 || std::abs(a - 0.375) < 1e-9) {
    return d > 0.0 ? -kPi / 32.0 : kPi / 32.0;
  }
  // d/(9 − 64d²) − d/(1 − 64d²) over one denominator: a single division.
  const double d2 = 64.0 * d * d;
  return cos4pid * (-8.0 * d) / ((9.0 - d2) * (1.0 - d2));
}

}  // namespace

double NoiseRmsForCn(double carrierAmplitude, double cnDb, double rateSps, double bandwidthHz) {
  // The noise spreads over the whole rate; bandwidthHz of it holds carrier power / C/N.
  const double variance =
      carrierAmplitude * carrierAmplitude / std::pow(10.0, cnDb / 10.0) * (rateSps / bandwidthHz);
  return std::sqrt(variance / 2.0);
}

std::complex<double> PreemphasisResponse(double freqHz, double preemphasisUs) {
  const double tau = preemphasisUs * 1e-6;
  const std::complex<double> h(1.0, kTwoPi * freqHz * tau);
  return h / std::abs(std::complex<double>(1.0, kTwoPi * kEmphasisNormHz * tau));
}

double DeemphasisedScale(double preemphasisUs) {
  return std::abs(PreemphasisResponse(0.0, preemphasisUs));
}

FmStereoGenerator::FmStereoGenerator(const FmStereoSignalSpec& spec) : spec_(spec) {
  const auto& s = spec_;
  if (!(s.iqRateSps >= kMinRateSps)) throw std::invalid_argument("IQ rate must be >= 192000");
  if (!(s.pilotLevel >= 0.0 && s.rdsLevel >= 0.0 && s.pilotLevel + s.rdsLevel <= 1.0)) {
    throw std::invalid_argument("pilot and RDS levels must be >= 0 and add up to at most 1");
  }
  if (!(s.carrierAmplitude >= 0.0 && s.deviationHz >= 0.0 && s.preemphasisUs >= 0.0)) {
    throw std::invalid_argument("carrier amplitude, deviation and pre-emphasis must be >= 0");
  }
  if (std::isnan(s.cnDb) || s.cnDb == -INFINITY || !(s.noiseBandwidthHz > 0.0)) {
    throw std::invalid_argument("C/N must be a number or +inf, the noise bandwidth > 0");
  }

  for (const auto& [tones, out] : {std::pair{&s.left, &left_}, std::pair{&s.right, &right_}}) {
    for (const AudioTone& t : *tones) {
      const std::complex<double> h = PreemphasisResponse(t.freqHz, s.preemphasisUs);
      out->push_back({t.freqHz, t.amplitude * std::abs(h), std::arg(h), {}});
    }
  }
  audioScale_ = 1.0 - s.pilotLevel - s.rdsLevel;
  rdsSin_ = std::sin(s.rdsPhaseRad);
  rdsCos_ = std::cos(s.rdsPhaseRad);

  rdsOn_ = s.rds.has_value() && s.rdsLevel > 0.0;
  if (rdsOn_) {
    groups_ = RdsGroupCycle(*s.rds);
    std::uint8_t e = 0;
    for (const RdsGroup& g : groups_) {
      for (std::uint8_t bit : RdsGroupBits(g)) {
        e ^= bit;
        prefixParity_.push_back(e);
      }
    }
    cycleParity_ = e;

    // Worst case over all data: every symbol within reach adds with its own sign.
    constexpr int kGrid = 4096;
    double peak = 0.0;
    for (int i = 0; i < kGrid; ++i) {
      const double y = static_cast<double>(i) / kGrid;
      const double c = std::cos(4.0 * kPi * y);
      double sum = 0.0;
      for (int k = -kSymbolHalfSpanBits - 1; k <= kSymbolHalfSpanBits + 1; ++k) {
        const double d = y - k;
        if (std::abs(d) <= kSymbolHalfSpanBits) sum += std::abs(BiphaseSymbol(d, c));
      }
      peak = std::max(peak, sum);
    }
    rdsPeakScale_ = 1.0 / peak;
  }

  if (std::isfinite(s.cnDb)) noiseRms_ = NoiseRmsForCn(s.carrierAmplitude, s.cnDb, s.iqRateSps, s.noiseBandwidthHz);
  Reset();
}

void FmStereoGenerator::Reset() {
  sample_ = 0;
  halfSample_ = 0;
  phaseRad_ = 0.0;
  // The multiplex runs on the half-sample grid that the integration below needs.
  const double halfRate = 2.0 * spec_.iqRateSps;
  for (auto* tones : {&left_, &right_}) {
    for (Tone& t : *tones) t.sine = Oscillator(t.freqHz, halfRate, t.phaseRad);
  }
  pilot_ = Oscillator(kPilotHz, halfRate);
  // 4π y = 2π · 2 · 1187.5 · h / halfRate − π.
  rdsShape_ = Oscillator(2.0 * kRdsBitRateBps, halfRate, -kPi);
  carrier_ = Oscillator(spec_.carrierOffsetHz, spec_.iqRateSps);
  rng_.seed(spec_.seed);
  lastComposite_ = NextComposite();
}

double FmStereoGenerator::TimeSeconds() const {
  return static_cast<double>(sample_) / spec_.iqRateSps;
}

std::size_t FmStereoGenerator::GroupsSent() const {
  if (!rdsOn_) return 0;
  const double bits = std::floor(static_cast<double>(sample_) * kRdsBitRateBps / spec_.iqRateSps);
  return static_cast<std::size_t>(bits) / kRdsGroupBits;
}

double FmStereoGenerator::ChannelSum(std::vector<Tone>& tones) {
  double sum = 0.0;
  for (Tone& t : tones) sum += t.amplitude * t.sine.Next().imag();
  return sum;
}

int FmStereoGenerator::SymbolSign(std::uint64_t bit) const {
  // e(k) = d(k) XOR e(k − 1) over the endless repetition of the cycle: whole cycles
  // contribute their parity each, the rest comes from the prefix table.
  const std::uint64_t cycleBits = prefixParity_.size();
  const std::uint8_t e = static_cast<std::uint8_t>(((bit / cycleBits) & 1u) * cycleParity_) ^
                         prefixParity_[bit % cycleBits];
  return e ? 1 : -1;
}

double FmStereoGenerator::RdsBaseband(std::uint64_t h, double c) {
  // y counts bit periods from the centre of bit 0 (a quarter bit after its start).
  const double y = static_cast<double>(h) * kRdsBitRateBps / (2.0 * spec_.iqRateSps) - 0.25;
  const double first = std::max(0.0, std::ceil(y - kSymbolHalfSpanBits));
  const double last = std::floor(y + kSymbolHalfSpanBits);
  // The signs change once a bit while a sample needs a window of them: look them up only
  // when the window moves.
  const auto firstBit = static_cast<std::uint64_t>(first);
  if (firstBit != signsFirstBit_) {
    for (std::size_t i = 0; i < signs_.size(); ++i) signs_[i] = SymbolSign(firstBit + i);
    signsFirstBit_ = firstBit;
  }
  double sum = 0.0;
  std::size_t i = 0;
  for (double k = first; k <= last; k += 1.0, ++i) sum += signs_[i] * BiphaseSymbol(y - k, c);
  return sum * rdsPeakScale_;
}

double FmStereoGenerator::NextComposite() {
  const auto& s = spec_;
  // Pilot harmonics from one sine/cosine pair: sin 2φ = 2 s c, sin 3φ = 3s − 4s³,
  // cos 3φ = 4c³ − 3c.
  const std::complex<double> pilot = pilot_.Next();
  const double ps = pilot.imag();
  const double pc = pilot.real();
  const double rdsShape = rdsShape_.Next().real();

  const double l = ChannelSum(left_);
  const double r = ChannelSum(right_);
  double audio = 0.5 * (l + r);
  if (s.stereo) audio += 0.5 * (l - r) * (2.0 * ps * pc);
  double composite = audioScale_ * audio + s.pilotLevel * ps;
  if (rdsOn_) {
    const double sin3 = ps * (3.0 - 4.0 * ps * ps);
    const double cos3 = pc * (4.0 * pc * pc - 3.0);
    composite += s.rdsLevel * RdsBaseband(halfSample_, rdsShape) * (sin3 * rdsCos_ + cos3 * rdsSin_);
  }
  ++halfSample_;
  return composite;
}

void FmStereoGenerator::Generate(std::complex<float>* out, std::size_t n) {
  const auto& s = spec_;
  // Simpson's rule over one sample period, on the composite at its start, middle and end.
  const double phaseStep = kTwoPi * s.deviationHz / s.iqRateSps / 6.0;

  for (std::size_t i = 0; i < n; ++i, ++sample_) {
    if (sample_ > 0) {
      const double middle = NextComposite();
      const double end = NextComposite();
      phaseRad_ += phaseStep * (lastComposite_ + 4.0 * middle + end);
      lastComposite_ = end;
      if (phaseRad_ >= kPi || phaseRad_ < -kPi) phaseRad_ = std::remainder(phaseRad_, kTwoPi);
    }

    const std::complex<double> offset = carrier_.Next();
    std::complex<double> v = 0.0;
    if (s.carrierOn) v = std::polar(s.carrierAmplitude, phaseRad_) * offset;
    if (noiseRms_ > 0.0) {
      // Box–Muller on the raw 32-bit words of mt19937, whose sequence the standard fixes,
      // so the noise is the same with every library. u1 lies in (0, 1).
      const double u1 = (static_cast<double>(rng_()) + 0.5) / 4294967296.0;
      const double u2 = static_cast<double>(rng_()) / 4294967296.0;
      v += std::polar(noiseRms_ * std::sqrt(-2.0 * std::log(u1)), kTwoPi * u2);
    }
    out[i] = {static_cast<float>(v.real()), static_cast<float>(v.imag())};
  }
}

}  // namespace zv::signals
