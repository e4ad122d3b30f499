#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vrx/process_ff.h"
#include "vrx/rx_base.h"
#include "input/sample_hub.h"
#include "support/capturing_output.h"
#include "support/rx_base_peer.h"
#include "support/waiting.h"
#include "support/iq_feed.h"
#include "support/signals.h"

namespace zv {
namespace {

using namespace std::chrono_literals;

constexpr float kScale = 1.0f / 8388608.0f;

using test::Eventually;

// Pair n of block `seq` carries I = seq * 1000 + n, Q = -I: exact in float after 2^-23.
std::int32_t Tag(std::int64_t seq, unsigned n) { return static_cast<std::int32_t>(seq * 1000 + n); }

class CountingPass final : public SpectrumPass {
 public:
  void Run() override { ++runs; }
  void Finish() override { ++finishes; }
  std::atomic<int> runs{0};
  std::atomic<int> finishes{0};
};

// Checks that the newest `blocks` blocks in a VRX's main spectrum history are the
// sub-blocks lastSeq - blocks + 1 .. lastSeq, each intact and in order.
void ExpectHistoryInOrder(const RXbase& vrx, std::int64_t lastSeq, unsigned blocks) {
  std::vector<cf32> h(blocks * 512);
  vrx.MainSpectrum().Snapshot(h.data(), h.size());
  for (std::size_t k = 0; k < h.size(); ++k) {
    const std::int64_t seq = lastSeq - blocks + 1 + static_cast<std::int64_t>(k / 512);
    const float expected = static_cast<float>(Tag(seq, k % 512)) * kScale;
    ASSERT_EQ(h[k], cf32(expected, -expected)) << "VRX " << vrx.Index() << " sample " << k;
  }
}

using CountingNotifier = test::CollectingNotifier;

// One VRX with an audio output that keeps what it is given, stopped at the start.
class OneVrxWithOutput : public ::testing::Test {
 protected:
  OneVrxWithOutput() { vrx.SetOutput(&output); }
  SampleHub hub;
  ReceiverSettings settings;
  CountingNotifier notifier;
  test::CapturingOutput output;
  RXbase vrx{hub, settings, notifier};
};

TEST(VrxThreads, EveryReceiverTakesEveryBlockOnceInOrder) {
  SampleHub hub;
  ReceiverSettings settings;
  CountingNotifier notifier;
  test::CapturingOutput output;
  CountingPass mainPass;
  std::vector<std::unique_ptr<RXbase>> vrx;
  for (int i = 0; i < 3; ++i) {
    vrx.push_back(std::make_unique<RXbase>(hub, settings, notifier));
    vrx.back()->SetOutput(&output);
    vrx.back()->SetMainSpectrumPass(&mainPass);  // the history is kept for a main spectrum
    ASSERT_TRUE(vrx.back()->Start());
    EXPECT_FALSE(vrx.back()->Start());  // already running
  }
  // The input starts after the receivers, as at program start.
  constexpr unsigned kFifoBlocks = 128;
  hub.Open({IqSourceKind::kSoundCard, 0, IqSampleFormat::kInt24In32, 512}, kFifoBlocks);

  constexpr std::int64_t kBlocks = 600;  // several laps of the FIFO
  std::thread writer([&] {
    std::vector<std::int32_t> block(2 * 512);
    for (std::int64_t seq = 0; seq < kBlocks; ++seq) {
      for (unsigned n = 0; n < 512; ++n) {
        block[2 * n] = Tag(seq, n);
        block[2 * n + 1] = -Tag(seq, n);
      }
      // A real source never waits; this test writer keeps clear of the overrun
      // margin so that every block must arrive.
      for (auto& v : vrx) {
        while (hub.Pending(v->Index()) + 8 > kFifoBlocks) std::this_thread::sleep_for(100us);
      }
      ASSERT_TRUE(hub.Write(block.data()));
    }
  });
  writer.join();
  for (auto& v : vrx) {
    ASSERT_TRUE(Eventually([&] { return v->BlocksProcessed() >= kBlocks; }));
  }
  for (auto& v : vrx) {
    EXPECT_TRUE(v->Stop());
    EXPECT_FALSE(v->Stop());  // already stopped
    EXPECT_EQ(v->BlocksProcessed(), static_cast<std::uint64_t>(kBlocks));
    EXPECT_EQ(v->BlocksDropped(), 0u);
    EXPECT_EQ(hub.Overruns(v->Index()), 0u);
    ExpectHistoryInOrder(*v, kBlocks - 1, 256);
  }
  EXPECT_TRUE(notifier.Texts().empty());
}

TEST(VrxThreads, LargeDriverBlocksAreProcessedAsConsecutiveSubBlocks) {
  SampleHub hub;
  ReceiverSettings settings;
  CountingNotifier notifier;
  test::CapturingOutput output;
  RXbase vrx(hub, settings, notifier);  // a driver plugin source needs no audio output
  CountingPass mainPass;
  vrx.SetMainSpectrumPass(&mainPass);
  ASSERT_TRUE(vrx.Start());
  hub.Open({IqSourceKind::kExtIo, 6, IqSampleFormat::kInt32, 2048}, 64);
  constexpr std::int64_t kDriverBlocks = 3;
  std::vector<std::int32_t> block(2 * 2048);
  for (std::int64_t b = 0; b < kDriverBlocks; ++b) {
    for (unsigned p = 0; p < 2048; ++p) {
      const std::int64_t seq = b * 4 + p / 512;
      // Type 6 delivers 32-bit values that the input shifts right by 6.
      block[2 * p] = Tag(seq, p % 512) * 64;
      block[2 * p + 1] = -Tag(seq, p % 512) * 64;
    }
    ASSERT_TRUE(hub.Write(block.data()));
  }
  ASSERT_TRUE(Eventually([&] { return vrx.BlocksProcessed() >= 4 * kDriverBlocks; }));
  vrx.Stop();
  EXPECT_EQ(vrx.BlocksProcessed(), 4u * kDriverBlocks);
  ExpectHistoryInOrder(vrx, 4 * kDriverBlocks - 1, 4 * kDriverBlocks);
}

TEST_F(OneVrxWithOutput, FullOutputQueueDropsInputUntilItDrains) {
  ASSERT_TRUE(vrx.Start());
  hub.Open({IqSourceKind::kSoundCard, 0, IqSampleFormat::kInt24In32, 512}, 128);
  std::vector<std::int32_t> block(2 * 512, 1);
  auto feed = [&](int n) {
    const std::uint64_t before = vrx.BlocksProcessed() + vrx.BlocksDropped();
    for (int i = 0; i < n; ++i) ASSERT_TRUE(hub.Write(block.data()));
    ASSERT_TRUE(Eventually([&] { return vrx.BlocksProcessed() + vrx.BlocksDropped() == before + n; }));
  };
  // Queue level → blocks processed out of 5 fed, in sequence (the control has memory).
  const struct { int queued; std::uint64_t processed; } steps[] = {
      {29, 5},  // below the high mark: all processed
      {30, 0},  // high mark reached: input dropped
      {25, 0},  // still above the low mark: still dropping
      {20, 5},  // drained to the low mark: processing again
      {25, 5},  // between the marks without having hit the high one: processing
  };
  for (const auto& s : steps) {
    vrx.QueueLevel().buffers = s.queued;
    const std::uint64_t before = vrx.BlocksProcessed();
    feed(5);
    EXPECT_EQ(vrx.BlocksProcessed() - before, s.processed) << "queued " << s.queued;
  }
  vrx.Stop();
}

TEST_F(OneVrxWithOutput, StopDuringABacklogEndsAtTheNextBlock) {
  ASSERT_TRUE(vrx.Start());
  hub.Open({IqSourceKind::kSoundCard, 0, IqSampleFormat::kInt24In32, 512}, 128);
  std::vector<std::int32_t> block(2 * 512, 3);
  {
    // Holding the parameter lock parks the thread inside its first block.
    std::unique_lock params(RXbaseTestPeer::ParameterLock(vrx));
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(hub.Write(block.data()));
    ASSERT_TRUE(Eventually([&] { return hub.Pending(vrx.Index()) == 99; }));
    RXbaseTestPeer::StopEvent(vrx).Set();
  }
  EXPECT_TRUE(vrx.Stop());
  EXPECT_EQ(vrx.BlocksProcessed(), 1u);
  EXPECT_EQ(hub.Pending(vrx.Index()), 99u);  // the backlog was left alone
}

// The same IQ stream delivered in 512-pair blocks by a sound card and in 2048-pair blocks
// by a driver plugin must give the same audio, sample for sample: block boundaries of the
// source never show in the output.
TEST(VrxThreads, AudioDoesNotDependOnTheSourceBlockSize) {
  constexpr unsigned kSubBlocks = 96;  // 1.024 s at 48000
  const auto iq = test::ComplexTone(11000, 48000, 0.1, kSubBlocks * 512);
  const std::vector<std::int32_t> pairs = test::Interleave24(iq);
  const struct { IqSource source; unsigned fifoBlocks; int scale; } feeds[] = {
      {{IqSourceKind::kSoundCard, 0, IqSampleFormat::kInt24In32, 512, 48000}, 128, 1},
      // Type 6 drivers deliver 32-bit values that the input shifts right by 6.
      {{IqSourceKind::kExtIo, 6, IqSampleFormat::kInt32, 2048, 48000}, 64, 64},
  };
  std::vector<std::int16_t> audio[2];
  for (int k = 0; k < 2; ++k) {
    SampleHub hub;
    ReceiverSettings settings;
    CountingNotifier notifier;
    test::CapturingOutput output;
    RXbase vrx(hub, settings, notifier);
    vrx.SetOutput(&output);
    vrx.SetLockOutResampler(true);
    hub.Open(feeds[k].source, feeds[k].fifoBlocks);
    vrx.SetInputRate(feeds[k].source.rateSps, false);
    vrx.ChangeMode(kModeUsb, kNfm, kSamBoth);
    vrx.SetTuning(10000, 10000);
    ASSERT_TRUE(vrx.Start());
    const std::size_t words = 2 * feeds[k].source.blockSize;
    std::vector<std::int32_t> block(words);
    for (std::size_t at = 0; at < pairs.size(); at += words) {
      for (std::size_t w = 0; w < words; ++w) block[w] = pairs[at + w] * feeds[k].scale;
      ASSERT_TRUE(hub.Write(block.data()));
    }
    ASSERT_TRUE(Eventually([&] { return vrx.BlocksProcessed() >= kSubBlocks; }));
    vrx.Stop();
    audio[k] = output.Samples();
  }
  ASSERT_GT(audio[0].size(), 2u * 40000);  // most of a second of stereo audio came out
  EXPECT_EQ(audio[0], audio[1]);
}

TEST(VrxThreads, SpectrumThreadsTickUntilStopped) {
  SampleHub hub;
  ReceiverSettings settings;
  CountingNotifier notifier;
  test::CapturingOutput output;
  RXbase vrx(hub, settings, notifier);
  CountingPass mainPass, auxPass;
  vrx.SetMainSpectrumPass(&mainPass);
  vrx.SetAuxSpectrumPass(&auxPass);
  vrx.SetMainSpectrumRefresh(200, false);  // 4 ms
  vrx.SetAuxSpectrumRefresh(200, false);   // 4 ms
  ASSERT_TRUE(vrx.Start());
  ASSERT_TRUE(Eventually([&] { return mainPass.runs >= 3 && auxPass.runs >= 3; }));
  vrx.Stop();
  const int mainRuns = mainPass.runs, auxRuns = auxPass.runs;
  EXPECT_EQ(mainPass.finishes.load(), 1);
  EXPECT_EQ(auxPass.finishes.load(), 1);
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(mainPass.runs.load(), mainRuns);  // no tick after the stop
  EXPECT_EQ(auxPass.runs.load(), auxRuns);
}

TEST(VrxThreads, SeventeenthReceiverIsRefusedAndIndexesAreReused) {
  SampleHub hub;
  ReceiverSettings settings;
  CountingNotifier notifier;
  test::CapturingOutput output;
  std::vector<std::unique_ptr<RXbase>> vrx;
  for (int i = 0; i < kMaxVrx; ++i) {
    vrx.push_back(std::make_unique<RXbase>(hub, settings, notifier));
    EXPECT_EQ(vrx.back()->Index(), i);
  }
  EXPECT_EQ(RXbase::Count(), kMaxVrx);
  EXPECT_THROW(RXbase(hub, settings, notifier), std::length_error);
  vrx[5].reset();
  EXPECT_EQ(RXbase(hub, settings, notifier).Index(), 5);
  vrx.clear();
  EXPECT_EQ(RXbase::Count(), 0);
}

}  // namespace
}  // namespace zv
