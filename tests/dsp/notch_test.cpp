#include "dsp/notch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <numbers>
#include <span>
#include <stdexcept>
#include <vector>

#include "support/expect_near.h"
#include "support/signals.h"

namespace zv {
namespace {

using test::ComplexNoise;
using test::ComplexTone;
using test::Db;
using test::ToneAmplitude;

constexpr std::size_t kBlock = CNotchPool::kBlock;

// The notch's three sections written out from the textbook bilinear high-pass, independent
// of the code under test: the oracle for responses and the reference implementation.
struct Section {
  double b0, b1, b2, a1, a2;
};

std::vector<Section> ReferenceSections(double widthHz, double rateSps) {
  const double h = 0.5 * widthHz / rateSps;
  const double mult[3] = {1.9, 1.69, 1.6};
  const double q[3] = {1.02, 0.61, 0.51};
  std::vector<Section> s;
  for (int k = 0; k < 3; ++k) {
    const double kk = std::tan(std::numbers::pi * mult[k] * h);
    const double n = 1.0 / (1.0 + kk / q[k] + kk * kk);
    s.push_back({n, -2.0 * n, n, 2.0 * (kk * kk - 1.0) * n, (1.0 - kk / q[k] + kk * kk) * n});
  }
  return s;
}

// |H| of a notch at toneHz: the high-pass cascade evaluated at the tone's offset from the notch.
double ReferenceGain(double notchHz, double widthHz, double rateSps, double toneHz) {
  const std::complex<double> z1 =
      std::polar(1.0, -2.0 * std::numbers::pi * (toneHz - notchHz) / rateSps);
  const std::complex<double> z2 = z1 * z1;
  std::complex<double> h = 1.0;
  for (const Section& s : ReferenceSections(widthHz, rateSps)) {
    h *= (s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2);
  }
  return std::abs(h);
}

// Plain notch: double-precision oscillator from std::polar, direct-form sections.
class ReferenceNotch {
 public:
  ReferenceNotch(double notchHz, double widthHz, double rateSps)
      : sections_(ReferenceSections(widthHz, rateSps)), hist_(2 * (sections_.size() + 1)) {
    const double d = std::abs(notchHz) / rateSps;
    relFreq_ = notchHz > 0.0 ? 1.0 - d : d;
  }
  void Process(std::vector<std::complex<double>>& x) {
    for (auto& v : x) {
      const std::complex<double> t = std::polar(1.0, 2.0 * std::numbers::pi * relFreq_ * double(n_++));
      std::complex<double> s = v * t;
      for (std::size_t k = 0; k < sections_.size(); ++k) {
        const Section& c = sections_[k];
        auto* in = &hist_[2 * k];
        const auto* out = in + 2;
        const auto y = c.b0 * s + c.b1 * in[0] + c.b2 * in[1] - c.a1 * out[0] - c.a2 * out[1];
        in[1] = in[0];
        in[0] = s;
        s = y;
      }
      auto* last = &hist_[2 * sections_.size()];
      last[1] = last[0];
      last[0] = s;
      v = s * std::conj(t);
    }
  }

 private:
  std::vector<Section> sections_;
  std::vector<std::complex<double>> hist_;
  double relFreq_;
  std::size_t n_ = 0;
};

std::vector<cf64> ToCf64(const std::vector<cf32>& x) { return {x.begin(), x.end()}; }

NotchSettings On(float freqHz, float widthHz) { return {true, freqHz, widthHz}; }
constexpr NotchSettings kOff{};

// Runs `blocks` blocks of `in` (a multiple of 512 long) through the pool with fixed settings.
std::vector<cf32> RunPool(CNotchPool& pool, std::vector<cf32> x, const NotchSettings (&s)[4]) {
  for (std::size_t i = 0; i + kBlock <= x.size(); i += kBlock) pool.Process(x.data() + i, s);
  return x;
}

// Steady-state gain of the pool at toneHz: a unit tone for settleBlocks blocks, discarded,
// then 8 blocks measured. The default 4 blocks suit widths of 20 Hz and more (the slowest
// pole, section 3 at 1.6·h with Q 0.51, then decays below 1e-6 within 1500 samples).
double PoolGain(CNotchPool& pool, const NotchSettings (&s)[4], double toneHz, double rateSps,
                std::size_t settleBlocks = 4) {
  const std::size_t n = (settleBlocks + 8) * kBlock;
  const std::vector<cf32> y = RunPool(pool, ComplexTone(toneHz, rateSps, 1.0, n), s);
  return ToneAmplitude(y.data() + settleBlocks * kBlock, 8 * kBlock, toneHz, rateSps);
}

// The float oscillator's rounding (a few 1e-6 of the signal, by the oscillator's own
// contract at most 1.2e-4 over a 512-sample segment, usually 1e-5) reaches the output
// through the cascade, whose impulse response has an L1 norm of about 2 (the unit impulse
// plus a low-pass tail of about the same area). With unit-amplitude inputs the output
// error stays under 2 · 2 · 1e-5 = 4e-5; 1e-4 leaves room without hiding a wrong design,
// which moves gains by 1e-2 or more.
constexpr double kOscillatorTol = 1e-4;

// --- Responses --------------------------------------------------------------------------

TEST(NotchResponse, RequiredNotchAt1000Hz) {
  CNotchPool pool(12000);
  const NotchSettings s[4] = {On(1000, 100), kOff, kOff, kOff};
  const double hit = PoolGain(pool, s, 1000, 12000);
  pool.Reset();
  const double image = PoolGain(pool, s, -1000, 12000);
  EXPECT_LE(Db(hit), -30.0);
  EXPECT_NEAR(Db(image), 0.0, 0.5);
}

// Measured steady-state gain against the analytic cascade response, over notch positions
// (both signs), widths (narrow, wide, the control's limits) and rates.
TEST(NotchResponse, MatchesAnalyticResponse) {
  struct Case {
    double rateSps, notchHz, widthHz, toneHz;
  };
  const Case cases[] = {
      {12000, 1000, 100, 1000},   {12000, 1000, 100, 1050},  {12000, 1000, 100, 1100},
      {12000, 1000, 100, 900},    {12000, 1000, 100, 1300},  {12000, 1000, 100, -1000},
      {12000, -2500, 300, -2500}, {12000, -2500, 300, -2200}, {12000, -2500, 300, 2500},
      {11025, 700, 1, 703},       {11025, 700, 1, 710},       {8000, 0, 3000, 1000},
      {8000, 0, 3000, 3500},      {48000, 12000, 2000, 11000}, {24000, -11000, 50, -11020},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "rate " << c.rateSps << " notch " << c.notchHz
                                      << " width " << c.widthHz << " tone " << c.toneHz);
    CNotchPool pool(c.rateSps);
    const NotchSettings s[4] = {kOff, kOff, On(float(c.notchHz), float(c.widthHz)), kOff};
    // A 1 Hz notch at 11025 Hz decays with a time constant of about 4000 samples: give it
    // 120 blocks (15 time constants) to settle before measuring.
    const double gain = PoolGain(pool, s, c.toneHz, c.rateSps, c.widthHz < 10 ? 120 : 4);
    EXPECT_NEAR(gain, ReferenceGain(c.notchHz, c.widthHz, c.rateSps, c.toneHz), kOscillatorTol);
  }
}

// Two notches on one frequency: their gains multiply (dB add). The system is linear and
// time-invariant once settled, so the only errors are the oscillator's (≤ 1e-5 of the input)
// and float output rounding (6e-8); at gains down to -40 dB (amplitude 1e-2) that is at most
// 1e-3 relative, 0.009 dB, hence 0.01 dB.
TEST(NotchResponse, TwoNotchesAtOneFrequencyMultiply) {
  const double rate = 12000;
  for (double toneHz : {1080.0, 1100.0, 1150.0, 1250.0, 850.0}) {
    SCOPED_TRACE(toneHz);
    CNotchPool single(rate), twin(rate);
    const NotchSettings one[4] = {kOff, On(1000, 100), kOff, kOff};
    const NotchSettings two[4] = {On(1000, 100), kOff, kOff, On(1000, 100)};
    const double g1 = PoolGain(single, one, toneHz, rate);
    const double g2 = PoolGain(twin, two, toneHz, rate);
    ASSERT_GE(Db(g2), -40.0);
    EXPECT_NEAR(Db(g2), 2.0 * Db(g1), 0.01);
  }
  CNotchPool twin(rate);
  const NotchSettings two[4] = {On(1000, 100), On(1000, 100), kOff, kOff};
  EXPECT_LE(Db(PoolGain(twin, two, 1000, rate)), -60.0);
}

// A width whose half width reaches the rate's Nyquist limit, or settings outside the
// controls' ranges, must still give a stable filter: the cascade is held below Nyquist and
// the oscillator inside ±rate/2.
TEST(NotchResponse, OutOfRangeSettingsStayStable) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const NotchSettings cases[] = {On(0, 1e9f),       On(1000, 12000),   On(1000, 0),
                                 On(1000, -5),      On(1000, nan),     On(1e6f, 100),
                                 On(-1e6f, 100),    On(nan, 100),      On(5999, 3000)};
  const std::vector<cf32> x = ComplexNoise(0.5, 40 * kBlock, 7);
  double peakIn = 0.0;
  for (cf32 v : x) peakIn = std::max(peakIn, double(std::abs(v)));
  for (const NotchSettings& c : cases) {
    SCOPED_TRACE(::testing::Message() << "freq " << c.frequencyHz << " width " << c.widthHz);
    CNotchPool pool(12000);
    const NotchSettings s[4] = {c, kOff, kOff, kOff};
    const std::vector<cf32> y = RunPool(pool, x, s);
    double peakOut = 0.0;
    for (cf32 v : y) {
      ASSERT_TRUE(std::isfinite(v.real()) && std::isfinite(v.imag()));
      peakOut = std::max(peakOut, double(std::abs(v)));
    }
    // The sections' resonant peaks (Q up to 1.02) and the step response of the cascade keep
    // the output within a few times the input; an unstable section grows without bound.
    EXPECT_LE(peakOut, 4.0 * peakIn);
  }
  // A width beyond the band still notches: a tone a quarter of the rate away is removed.
  CNotchPool wide(12000);
  const NotchSettings s[4] = {On(0, 1e9f), kOff, kOff, kOff};
  EXPECT_LE(Db(PoolGain(wide, s, 3000, 12000)), -20.0);
}

// --- Against the plain implementation --------------------------------------------------

TEST(NotchReference, MatchesPlainNotchOverSizes) {
  struct Setup {
    double rateSps, notchHz, widthHz;
  };
  const Setup setups[] = {{12000, 1000, 100}, {12000, -3100, 450}, {11025, 0, 20}, {48000, 23999, 3000}};
  const std::size_t sizes[] = {0, 1, 7, 511, 512, 513, 3001};
  unsigned seed = 1;
  for (const Setup& st : setups) {
    for (std::size_t n : sizes) {
      SCOPED_TRACE(::testing::Message() << "notch " << st.notchHz << " n " << n);
      const std::vector<cf32> in = test::UniformComplex(n, seed++);
      std::vector<cf64> x = ToCf64(in);
      std::vector<cf32> tone(n);
      CxNotchF notch(st.rateSps);
      notch.SetFrequency(st.notchHz);
      notch.SetWidth(st.widthHz);
      notch.Process(x.data(), tone.data(), n);
      std::vector<std::complex<double>> ref = ToCf64(in);
      ReferenceNotch(st.notchHz, st.widthHz, st.rateSps).Process(ref);
      test::ExpectNear(std::span<const cf64>(x), std::span<const cf64>(ref), kOscillatorTol);
    }
  }
}

TEST(NotchReference, ChunkingInvariance) {
  const std::size_t n = 6000;
  const std::vector<cf32> in = test::UniformComplex(n, 21);
  CxNotchF whole(12000);
  whole.SetFrequency(-1234.5);
  whole.SetWidth(75);
  std::vector<cf64> a = ToCf64(in);
  std::vector<cf32> tone(n);
  whole.Process(a.data(), tone.data(), n);

  CxNotchF chunked(12000);
  chunked.SetFrequency(-1234.5);
  chunked.SetWidth(75);
  std::vector<cf64> b = ToCf64(in);
  std::size_t pos = 0;
  for (std::size_t len : test::RandomChunkSizes(n, 700, 1, 5)) {
    chunked.Process(b.data() + pos, tone.data(), len);
    pos += len;
  }
  // The oscillator restarts its phasor from the double phase at every call, so the two runs
  // differ by its rounding only.
  test::ExpectNear(std::span<const cf64>(b), std::span<const cf64>(a), kOscillatorTol);
}

// The pool is the enabled notches in cascade, in order, on a double copy of the block: the
// same notches run by hand must agree bit for bit, including a notch that is switched off
// for a while (it must resume from its kept phase and delay line, not restart).
TEST(NotchReference, PoolIsCascadeOfEnabledNotches) {
  const std::size_t blocks = 12;
  const std::vector<cf32> in = test::UniformComplex(blocks * kBlock, 3);
  CNotchPool pool(12000);
  CxNotchF first(12000), third(12000);
  first.SetFrequency(700.0f);
  first.SetWidth(80.0f);
  third.SetFrequency(-1500.0f);
  third.SetWidth(300.0f);
  std::vector<cf32> tone(kBlock);
  for (std::size_t b = 0; b < blocks; ++b) {
    const bool thirdOn = b < 4 || b >= 7;
    const NotchSettings s[4] = {On(700, 80), kOff, {thirdOn, -1500, 300}, kOff};
    std::vector<cf32> block(in.begin() + b * kBlock, in.begin() + (b + 1) * kBlock);
    pool.Process(block.data(), s);

    std::vector<cf64> ref = ToCf64({in.begin() + b * kBlock, in.begin() + (b + 1) * kBlock});
    first.Process(ref.data(), tone.data(), kBlock);
    if (thirdOn) third.Process(ref.data(), tone.data(), kBlock);
    for (std::size_t i = 0; i < kBlock; ++i) {
      ASSERT_EQ(block[i], cf32(ref[i])) << "block " << b << " sample " << i;
    }
  }
}

// --- Lifecycle --------------------------------------------------------------------------

TEST(NotchLifecycle, DisabledNotchesPassBitExact) {
  CNotchPool pool(12000);
  const std::vector<cf32> in = test::UniformComplex(kBlock, 9);
  const NotchSettings none[4] = {{false, 1000, 100}, {false, -200, 5}, kOff, {false, 0, 3000}};
  std::vector<cf32> y = in;
  pool.Process(y.data(), none);
  EXPECT_EQ(0, std::memcmp(y.data(), in.data(), kBlock * sizeof(cf32)));

  // Still untouched after the notches have run and were switched off again.
  const NotchSettings all[4] = {On(1000, 100), On(-200, 5), On(300, 40), On(0, 3000)};
  std::vector<cf32> busy = test::UniformComplex(kBlock, 10);
  pool.Process(busy.data(), all);
  y = in;
  pool.Process(y.data(), none);
  EXPECT_EQ(0, std::memcmp(y.data(), in.data(), kBlock * sizeof(cf32)));
}

TEST(NotchLifecycle, RateChangeRedesignsEveryNotch) {
  CNotchPool pool(12000);
  // Notch 2 is used at 12000 Hz, then disabled: it must not keep the old rate's design.
  const NotchSettings before[4] = {On(1000, 100), On(2000, 100), kOff, kOff};
  RunPool(pool, ComplexNoise(0.3, 6 * kBlock, 4), before);
  pool.SetRate(11025);
  // Unchanged settings: nothing for the pool's change detection to see, so only the rate
  // change itself can retune them.
  for (const double toneHz : {1000.0, 2000.0, 1080.0, 2150.0}) {
    SCOPED_TRACE(toneHz);
    const double notchHz = toneHz < 1500 ? 1000 : 2000;
    const NotchSettings s[4] = {{toneHz < 1500, 1000, 100}, {toneHz >= 1500, 2000, 100}, kOff, kOff};
    const double gain = PoolGain(pool, s, toneHz, 11025);
    EXPECT_NEAR(gain, ReferenceGain(notchHz, 100, 11025, toneHz), kOscillatorTol);
    if (toneHz == notchHz) {
      EXPECT_LE(Db(gain), -30.0);
    }
  }
}

// Dragging a notch across a tone while blocks flow: the delay line is kept and only the
// taps and oscillator change, so the output stays bounded, and once the notch rests on the
// tone the tone is removed. Two ways of moving it: as the controls do (frequency in 10 Hz
// steps, width in steps of a few per cent) and with the width thrown between 30 and 2500 Hz
// in one block. The first leaves the output at the level of the input (the moving notch only
// removes energy; the peak of the cascade's response is 0.2 dB). The second drives the new
// narrow cascade with a history that belonged to the wide one: a transient of a few times the
// input that decays with the new poles. An unstable or wrongly switched section would instead
// grow without bound, so a generous bound separates the two.
TEST(NotchLifecycle, RetuneWhileRunningStaysBoundedAndNotches) {
  const double rate = 12000;
  struct Case {
    const char* name;
    bool widthJumps;
    double maxPeak;
  };
  const Case cases[] = {{"control steps", false, 1.5}, {"width jumps", true, 10.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CNotchPool pool(rate);
    const std::size_t blocks = 120;
    std::vector<cf32> x = ComplexTone(1500, rate, 1.0, blocks * kBlock);
    const std::vector<cf32> noise = ComplexNoise(0.05, x.size(), 8);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] += noise[i];
    double peak = 0.0;
    for (std::size_t b = 0; b < blocks; ++b) {
      // Blocks 0-99: from 500 Hz up in 10 Hz steps, reaching 1490 Hz; then 1500 Hz.
      const float notchHz = b < 100 ? 500.0f + 10.0f * float(b) : 1500.0f;
      float widthHz = b < 100 ? 30.0f + float(b) : 100.0f;
      if (c.widthJumps && b < 100 && b % 7 == 0) widthHz = 2500.0f;
      const NotchSettings s[4] = {kOff, On(notchHz, widthHz), kOff, kOff};
      pool.Process(x.data() + b * kBlock, s);
      for (std::size_t i = 0; i < kBlock; ++i) {
        const cf32 v = x[b * kBlock + i];
        ASSERT_TRUE(std::isfinite(v.real()) && std::isfinite(v.imag())) << "block " << b;
        peak = std::max(peak, double(std::abs(v)));
      }
    }
    EXPECT_LE(peak, c.maxPeak);
    const std::size_t start = 108 * kBlock, n = 12 * kBlock;
    EXPECT_LE(Db(ToneAmplitude(x.data() + start, n, 1500, rate)), -30.0);
  }
}

TEST(NotchLifecycle, ResetRestartsFromSilence) {
  const std::vector<cf32> warm = test::UniformComplex(3 * kBlock, 11);
  const std::vector<cf32> in = test::UniformComplex(2 * kBlock, 12);
  const NotchSettings s[4] = {On(400, 60), kOff, On(-900, 200), kOff};
  CNotchPool used(12000), fresh(12000);
  RunPool(used, warm, s);
  used.Reset();
  EXPECT_EQ(RunPool(used, in, s), RunPool(fresh, in, s));
}

TEST(NotchLifecycle, InvalidRateIsRejected) {
  EXPECT_THROW(CNotchPool(0.0), std::invalid_argument);
  EXPECT_THROW(CxNotchF(-12000.0), std::invalid_argument);
  CNotchPool pool(12000);
  EXPECT_THROW(pool.SetRate(std::numeric_limits<double>::quiet_NaN()), std::invalid_argument);
  EXPECT_EQ(pool.RateSps(), 12000.0);
}

}  // namespace
}  // namespace zv
