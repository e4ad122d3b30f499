// Broadcast FM end to end: a generated stereo station with RDS, from IQ at the input rate
// through the whole chain to left/right audio and the decoded RDS texts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "dsp/modes.h"
#include "signals/fm_stereo_generator.h"
#include "support/signals.h"
#include "vrx/chain_rig.h"

namespace zv {
namespace {

using test::ChainRig;

constexpr double kAudioRate = 48000.0;
// Output scale of stereo FM: 0.2 × volume 0.01 × FM gain 3 × 4.9999999.
constexpr double kStereoOut = 0.2 * 0.01 * 3.0 * 4.9999999;

signals::RdsStation Station() {
  signals::RdsStation s;
  s.pi = 0xD3C0;  // above 0x7FFF: shows that PI stays unsigned all the way
  s.pty = 10;
  s.ps = "ZELVAR  ";
  s.rt = "Zelvar test transmission";
  s.afCodes = {1, 100, 204};
  return s;
}

// A station with L = 1 kHz, R = 3 kHz (half deviation each), pilot and RDS.
signals::FmStereoSignalSpec StereoStation(double rateSps, double offsetHz) {
  signals::FmStereoSignalSpec spec;
  spec.iqRateSps = rateSps;
  spec.carrierOffsetHz = offsetHz;
  spec.left = {{1000.0, 0.5}};
  spec.right = {{3000.0, 0.5}};
  spec.rds = Station();
  return spec;
}

struct Received {
  ChainRig::Audio audio;
  RdsVrxFields rds;
  RXbase::FmStatus status;
  std::size_t blocksWithAudio = 0;
};

// Tunes a VRX to the station in `subMode`, lets `configure` adjust it, and runs `seconds`
// of the generated signal through the chain.
template <typename Configure>
Received Receive(const signals::FmStereoSignalSpec& spec, int subMode, double seconds, Configure configure) {
  ChainRig rig(spec.iqRateSps);
  rig.Tune(kModeFm, spec.carrierOffsetHz, subMode);
  // The widest channel (±92.16 kHz at 192000): stereo and RDS reach 60 kHz in the multiplex.
  rig.Vrx().SetFilterEdges(-96000.0f, 96000.0f);
  configure(rig.Vrx());
  signals::FmStereoGenerator generator(spec);
  Received r;
  std::vector<std::complex<float>> chunk(64 * 512);
  const auto total = static_cast<std::size_t>(seconds * spec.iqRateSps);
  for (std::size_t done = 0; done < total; done += chunk.size()) {
    generator.Generate(chunk.data(), chunk.size());
    rig.Append(chunk.data(), chunk.size(), r.audio);
  }
  r.rds = rig.Vrx().RdsFieldsNow();
  r.status = rig.Vrx().FmStatusNow();
  return r;
}

Received Receive(const signals::FmStereoSignalSpec& spec, int subMode, double seconds) {
  return Receive(spec, subMode, seconds, [](RXbase&) {});
}

// The last half second of a channel.
const float* Tail(const std::vector<float>& x) { return x.data() + x.size() - 24000; }

double Level(const std::vector<float>& x, double hz) { return test::ToneAmplitude(Tail(x), 24000, hz, kAudioRate); }

void ExpectStationDecoded(const Received& r) {
  EXPECT_EQ(r.rds.pi, 0xD3C0);
  EXPECT_STREQ(r.rds.ps, "ZELVAR  ");
  // The text ends with the carriage return the station sends after it.
  EXPECT_EQ(std::string(r.rds.rt).substr(0, 25), "Zelvar test transmission\r");
  EXPECT_EQ(r.rds.pty, 10);
  // In arrival order, which depends on the group where decoding began.
  std::vector<int> af(r.rds.af.begin(), r.rds.af.end());
  std::sort(af.begin(), af.begin() + 3);
  EXPECT_EQ(af, (std::vector<int>{1, 100, 204, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(r.status.rdsSync);
}

// RDS through noise: the fractional decimation path (250000 → 192000) with the station in
// the middle, the half-rate stages plus a fractional step (2048000) with it 300 kHz off, and
// the receiver tuned 2 kHz beside the station (the multiplex then rides on a DC offset).
TEST(FmBroadcast, DecodesRdsAtTwentyDbCarrierToNoise) {
  const struct {
    double rate, offset, mistuneHz;
  } cases[] = {{250000.0, 0.0, 0.0}, {2048000.0, 300000.0, 0.0}, {250000.0, 0.0, 2000.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " samples/s, tuned " << c.mistuneHz << " Hz off");
    signals::FmStereoSignalSpec spec = StereoStation(c.rate, c.offset);
    spec.cnDb = 20.0;
    const Received r = Receive(spec, kSwfm, 4.0, [&](RXbase& v) { v.SetTuning(c.offset + c.mistuneHz, 0); });
    ExpectStationDecoded(r);
    EXPECT_LT(r.rds.ber, 0.01);
  }
}

// A station that changes its PI and PS mid-stream (another programme on the frequency):
// the old texts go and the new ones come, nothing of the first is kept under the second PI.
TEST(FmBroadcast, RdsFollowsAPiChange) {
  signals::FmStereoSignalSpec first = StereoStation(250000.0, 0.0);
  first.cnDb = 20.0;
  signals::FmStereoSignalSpec second = first;
  second.rds->pi = 0xC201;
  second.rds->ps = "SECOND  ";
  second.rds->rt = "Another programme";
  second.rds->afCodes = {55};
  second.seed = 2;

  ChainRig rig(first.iqRateSps);
  rig.Tune(kModeFm, 0.0, kSwfm);
  rig.Vrx().SetFilterEdges(-96000.0f, 96000.0f);
  ChainRig::Audio audio;
  auto play = [&](const signals::FmStereoSignalSpec& spec, double seconds) {
    signals::FmStereoGenerator generator(spec);
    std::vector<std::complex<float>> chunk(static_cast<std::size_t>(seconds * spec.iqRateSps) / 512 * 512);
    generator.Generate(chunk.data(), chunk.size());
    rig.Append(chunk.data(), chunk.size(), audio);
  };
  play(first, 4.0);
  ASSERT_STREQ(rig.Vrx().RdsFieldsNow().ps, "ZELVAR  ");
  play(second, 4.0);
  const RdsVrxFields now = rig.Vrx().RdsFieldsNow();
  EXPECT_EQ(now.pi, 0xC201);
  EXPECT_STREQ(now.ps, "SECOND  ");
  EXPECT_EQ(std::string(now.rt).substr(0, 18), "Another programme\r");
  EXPECT_EQ(now.af[0], 55);
  EXPECT_EQ(now.af[1], 0);
}

// L = 1 kHz only on the left, R = 3 kHz only on the right, at the level the station sent
// them: the pilot loop has locked in the phase that keeps left on the left, and the
// multiplex reaches the stereo decoder flat enough (the discriminator's droop equalised)
// that each channel keeps the other's tone 45 dB down, through the fractional decimation
// path and through the half-rate stages.
TEST(FmBroadcast, StereoKeepsLeftAndRightApart) {
  for (const auto& [rate, offset] : {std::pair{250000.0, 0.0}, std::pair{2048000.0, -450000.0}}) {
    SCOPED_TRACE(rate);
    const signals::FmStereoSignalSpec spec = StereoStation(rate, offset);
    const Received r = Receive(spec, kSwfm, 2.0);
    ASSERT_TRUE(r.status.stereo);
    EXPECT_NEAR(r.status.pilotLevel, 0.45, 0.02);
    const auto& [left, right] = r.audio;
    const double expected = 0.5 * (1.0 - spec.pilotLevel - spec.rdsLevel) *
                            signals::DeemphasisedScale(spec.preemphasisUs) * kStereoOut;
    EXPECT_NEAR(test::Db(Level(left, 1000) / expected), 0.0, 1.0);
    EXPECT_NEAR(test::Db(Level(right, 3000) / expected), 0.0, 1.0);
    EXPECT_GE(test::Db(Level(left, 1000) / Level(left, 3000)), 45.0);
    EXPECT_GE(test::Db(Level(right, 3000) / Level(right, 1000)), 45.0);
  }
}

// Mono whenever stereo cannot or must not be decoded: no pilot, FmMono, WFM.
TEST(FmBroadcast, PlaysMonoWithoutPilotWhenForcedAndInWfm) {
  signals::FmStereoSignalSpec noPilot = StereoStation(250000.0, 0.0);
  noPilot.pilotLevel = 0.0;
  noPilot.stereo = false;
  const struct {
    const char* name;
    signals::FmStereoSignalSpec spec;
    int subMode;
    bool fmMono;
  } cases[] = {
      {"no pilot", noPilot, kSwfm, false},
      {"FmMono", StereoStation(250000.0, 0.0), kSwfm, true},
      {"WFM", StereoStation(250000.0, 0.0), kWfm, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Received r = Receive(c.spec, c.subMode, 1.5, [&](RXbase& v) { v.SetFmMono(c.fmMono); });
    EXPECT_FALSE(r.status.stereo);
    if (c.spec.pilotLevel == 0.0) {
      EXPECT_LT(std::abs(r.status.pilotLevel), 0.2f);
    }
    const auto& [left, right] = r.audio;
    ASSERT_GT(left.size(), 24000u);
    EXPECT_EQ(std::vector<float>(Tail(left), Tail(left) + 24000), std::vector<float>(Tail(right), Tail(right) + 24000));
    // Both tones, each at half its stereo level: (L + R) / 2.
    EXPECT_NEAR(Level(left, 1000) / Level(left, 3000), 1.0, 0.1);
  }
}

// At an input of exactly 192000 the chain collects four blocks for each 512 audio samples
// at 48000: nothing for the first three blocks after a start, then audio on every fourth.
TEST(FmBroadcast, AudioComesEveryFourthBlock) {
  for (int subMode : {kWfm, kSwfm}) {
    ChainRig rig(192000.0);
    rig.Tune(kModeFm, 0.0, subMode);
    signals::FmStereoGenerator generator(StereoStation(192000.0, 0.0));
    std::vector<std::complex<float>> block(512);
    std::vector<int> produced;
    for (int b = 0; b < 16; ++b) {
      generator.Generate(block.data(), block.size());
      ChainRig::Audio audio;
      rig.Append(block.data(), block.size(), audio);
      produced.push_back(static_cast<int>(audio.first.size()));
    }
    EXPECT_EQ(produced, (std::vector<int>{0, 0, 0, 512, 0, 0, 0, 512, 0, 0, 0, 512, 0, 0, 0, 512}))
        << "submode " << subMode;
  }
}

// RDS modes: MD2 takes its carrier from the pilot and finds the right phase by itself (the
// generator's RDS carrier is in quadrature with cos 3θ, so the first phase tried fails);
// OFF decodes nothing. RESET clears what was decoded.
TEST(FmBroadcast, RdsModesAndReset) {
  const signals::FmStereoSignalSpec spec = StereoStation(250000.0, 0.0);
  // MD2 through noise as well: its pilot-derived baseband is levelled for the bit clock.
  signals::FmStereoSignalSpec noisy = spec;
  noisy.cnDb = 20.0;
  const Received md2 = Receive(noisy, kSwfm, 5.0, [](RXbase& v) { v.SetRdsMode(2); });
  ExpectStationDecoded(md2);
  EXPECT_LT(md2.rds.ber, 0.01);

  const Received off = Receive(spec, kSwfm, 3.0, [](RXbase& v) { v.SetRdsMode(0); });
  EXPECT_EQ(off.rds.pi, 0);
  EXPECT_STREQ(off.rds.ps, "");
  EXPECT_FALSE(off.status.rdsSync);

  ChainRig rig(spec.iqRateSps);
  rig.Tune(kModeFm, 0.0, kSwfm);
  rig.Vrx().SetFilterEdges(-96000.0f, 96000.0f);
  signals::FmStereoGenerator generator(spec);
  std::vector<std::complex<float>> chunk(static_cast<std::size_t>(3.0 * spec.iqRateSps) / 512 * 512);
  generator.Generate(chunk.data(), chunk.size());
  ChainRig::Audio audio;
  rig.Append(chunk.data(), chunk.size(), audio);
  ASSERT_EQ(rig.Vrx().RdsFieldsNow().pi, 0xD3C0);
  rig.Vrx().RequestRdsReset();
  // The request is taken at the next block, the cleared store copied out within 22 RDS
  // blocks (a quarter of a second), before a complete new group can arrive.
  std::vector<std::complex<float>> quarter(static_cast<std::size_t>(0.25 * spec.iqRateSps) / 512 * 512);
  generator.Generate(quarter.data(), quarter.size());
  rig.Append(quarter.data(), quarter.size(), audio);
  const RdsVrxFields cleared = rig.Vrx().RdsFieldsNow();
  EXPECT_STREQ(cleared.ps, "");
  EXPECT_EQ(cleared.af[0], 0);
}

}  // namespace
}  // namespace zv
