#include "engine/input_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "vrx/rx_base.h"

namespace zv {
namespace {

// A sound card whose driver has filled `buffers` buffers; frame k of buffer b carries
// left = b * 100 + k % 100, right = -left.
class FilledCapture final : public SoundCardCapture {
 public:
  explicit FilledCapture(int buffers) : buffers_(buffers), frames_(2 * TInputThr::kFrames) {}
  const std::int16_t* TakeFullBuffer() override {
    if (next_ == buffers_) return nullptr;
    for (int k = 0; k < TInputThr::kFrames; ++k) {
      frames_[2 * k] = static_cast<std::int16_t>(next_ * 100 + k % 100);
      frames_[2 * k + 1] = static_cast<std::int16_t>(-frames_[2 * k]);
    }
    return frames_.data();
  }
  void ReturnBuffer() override { ++next_; ++returned; }
  void SetNotice(CaptureNotice*) override {}
  int returned = 0;

 private:
  int buffers_;
  int next_ = 0;
  std::vector<std::int16_t> frames_;
};

TEST(InputThread, EveryFilledBufferReachesTheFifoAndWakesEveryVrx) {
  SampleHub hub;
  ReceiverSettings settings;
  StderrNotifier notifier;
  RXbase vrx0(hub, settings, notifier), vrx1(hub, settings, notifier), vrx2(hub, settings, notifier);
  hub.Open({IqSourceKind::kSoundCard, 0, IqSampleFormat::kInt24In32, 512, 48000}, 128);
  FilledCapture capture(3);
  {
    TInputThr input(hub, capture);
    // The driver reports three filled buffers, then wakes the thread once.
    input.PendingBlocks = 3;
    input.DataEvent.Set();
    for (int i = 0; i < 20000 && hub.Pending(2) < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }  // stops and joins
  EXPECT_EQ(capture.returned, 3);
  for (RXbase* v : {&vrx0, &vrx1, &vrx2}) {
    EXPECT_TRUE(v->DataEvent().TryWait()) << "VRX " << v->Index();
    ASSERT_EQ(hub.Pending(v->Index()), 3u) << "VRX " << v->Index();
  }
  // Buffer 1, frame 7: 16-bit 107 widened to 24 bits.
  IqBlockRef block;
  ASSERT_TRUE(hub.TakeBlock(0, block));
  ASSERT_TRUE(hub.TakeBlock(0, block));
  std::int32_t pair[2];
  std::memcpy(pair, block.data + 8 * 7, sizeof pair);
  EXPECT_EQ(pair[0], 107 * 256);
  EXPECT_EQ(pair[1], -107 * 256);
}

}  // namespace
}  // namespace zv
