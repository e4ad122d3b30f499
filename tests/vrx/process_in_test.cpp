#include "vrx/process_in.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "vrx/process_ff.h"
#include "vrx/rx_base.h"
#include "input/sample_hub.h"

namespace zv {
namespace {

// The chain's block function, called directly (no thread running).
class ProcessIqBlockTest : public ::testing::Test {
 protected:
  SampleHub hub_;
  StderrNotifier notifier_;
  ReceiverSettings settings_;
  RXbase vrx_{hub_, settings_, notifier_};
  // The main spectrum's history, which these tests read, is kept only for a main spectrum.
  struct IdlePass final : SpectrumPass {
    void Run() override {}
    void Finish() override {}
  } mainPass_;
  void SetUp() override { vrx_.SetMainSpectrumPass(&mainPass_); }

  cf32 NewestSample() {
    cf32 s;
    vrx_.MainSpectrum().Snapshot(&s, 1);
    return s;
  }
};

TEST_F(ProcessIqBlockTest, ScalesEachSourceToFullScale) {
  const struct {
    IqSource source;
    bool floatBits;
    std::int32_t i, q;
    cf32 expected;
  } cases[] = {
      {{IqSourceKind::kSoundCard, 0, IqSampleFormat::kInt24In32, 512}, false, 1 << 22, -(1 << 23),
       {0.5f, -1.0f}},
      {{IqSourceKind::kExtIo, 6, IqSampleFormat::kInt32, 512}, false, 1 << 22, 0, {0.5f, 0.0f}},
      // 16-bit drivers of type 1 run 10 dB hot.
      {{IqSourceKind::kExtIo, 1, IqSampleFormat::kInt16, 512}, false, 1 << 22, 0,
       {0.5f * 0.3162255f, 0.0f}},
      // Float drivers: the values are used as they are, no 2^-23.
      {{IqSourceKind::kExtIo, 7, IqSampleFormat::kFloat32, 512}, true,
       std::bit_cast<std::int32_t>(1.5f), std::bit_cast<std::int32_t>(-3.0f), {1.5f, -3.0f}},
  };
  for (const auto& c : cases) {
    hub_.Open(c.source, 16);
    VrxProcessor chain(vrx_);
    chain.SetInputIsFloat(c.floatBits);
    std::fill_n(chain.InputI(), kChainBlock, c.i);
    std::fill_n(chain.InputQ(), kChainBlock, c.q);
    EXPECT_EQ(chain.ProcessIqBlock(), 0);  // nothing demodulated yet: no audio
    EXPECT_FLOAT_EQ(NewestSample().real(), c.expected.real()) << "ExtIO type " << c.source.extIoType;
    EXPECT_FLOAT_EQ(NewestSample().imag(), c.expected.imag()) << "ExtIO type " << c.source.extIoType;
  }
  // Without a main spectrum (the command line) the input is not copied there.
  vrx_.SetMainSpectrumPass(nullptr);
  vrx_.MainSpectrum().Clear();
  VrxProcessor chain(vrx_);
  std::fill_n(chain.InputI(), kChainBlock, 1 << 22);
  chain.ProcessIqBlock();
  EXPECT_EQ(NewestSample(), cf32(0.0f, 0.0f));
}

TEST_F(ProcessIqBlockTest, SnapshotKeepsModeWhileSwitchingAndReinitialisesOnRequest) {
  hub_.Open({IqSourceKind::kSoundCard, 0, IqSampleFormat::kInt24In32, 512}, 16);
  VrxProcessor chain(vrx_);
  vrx_.ChangeMode(kModeUsb, kNfm, kSamBoth);
  chain.ProcessIqBlock();
  EXPECT_EQ(chain.Chain().mode, kModeUsb);
  EXPECT_EQ(chain.Chain().processingRateSps, 12000);
  EXPECT_FALSE(vrx_.ReinitRequested());  // cleared by the block that performed it

  // A mode change in progress: the chain stays in the previous mode for that block.
  vrx_.ForgetMode();
  vrx_.RequestReinit();
  chain.ProcessIqBlock();
  EXPECT_EQ(chain.Chain().mode, kModeUsb);

  // Broadcast FM runs the chain at 192000 whatever the VRX rate (48000 for WFM).
  vrx_.SetInputRate(192000.0, false);
  vrx_.ChangeMode(kModeFm, kWfm, kSamBoth);
  vrx_.RequestReinit();
  chain.ProcessIqBlock();
  EXPECT_EQ(chain.Chain().mode, kModeFm);
  EXPECT_EQ(chain.Chain().vrxRateSps, 48000);
  EXPECT_EQ(chain.Chain().processingRateSps, 192000);

  // Without a request the parameters are not looked at again until audio is produced.
  vrx_.ChangeMode(kModeAm, kWfm, kSamBoth);
  chain.ProcessIqBlock();
  EXPECT_EQ(chain.Chain().mode, kModeFm);
}

}  // namespace
}  // namespace zv
