#include <gtest/gtest.h>

#include "support/waiting.h"
#include "support/wav_header_check.h"
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "vrx/null_audio_sink.h"
#include "vrx/sound_output.h"
#include "vrx/wav_audio_sink.h"
#include "platform/event.h"
#include "platform/notifier.h"

namespace zv {
namespace {

using namespace std::chrono_literals;

constexpr int kFrames = AudioOutput::kFrames;
constexpr int kSamples = 2 * kFrames;  // interleaved samples per buffer

using test::CollectingNotifier;
using test::Eventually;

// Buffer number `n` of a stream: every sample tells which buffer and position it came
// from, so a lost, repeated or reordered buffer shows in the data.
std::vector<std::int16_t> NumberedBuffer(int n) {
  std::vector<std::int16_t> b(kSamples);
  for (int i = 0; i < kSamples; ++i) b[i] = static_cast<std::int16_t>(n * 37 + i * 11 - 20000);
  return b;
}

// A sound card the test drives by hand: it keeps what it is given and gives buffers
// back only when told, so each queue level is reached exactly and each callback comes
// at a known moment. The clocked sinks are tested with real threads further down.
class ScriptedDevice final : public AudioDevice {
 public:
  AudioDeviceStatus Open(int rateSps, AudioBufferListener& listener) override {
    ++opens;
    rate = rateSps;
    listener_ = &listener;
    return openStatus;
  }
  bool Write(int index, const std::int16_t* interleaved) override {
    if (failWrites) return false;
    pending.push_back(index);
    writtenIndices.push_back(index);
    received.emplace_back(interleaved, interleaved + kSamples);
    return true;
  }
  bool Start() override {
    ++starts;
    if (failStart) return false;
    running = true;
    return true;
  }
  void Pause() override {
    ++pauses;
    running = false;
  }
  // As a card does on reset: every unplayed buffer comes back through the callback.
  void Reset() override {
    ++resets;
    running = false;
    while (!pending.empty()) {
      ReturnOldest();
      if (afterResetReturn) afterResetReturn();
    }
  }
  void Close() override {
    ++closes;
    pending.clear();
  }

  // The card finishes its n oldest buffers.
  void Play(int n) {
    for (int i = 0; i < n; ++i) ReturnOldest();
  }
  // A stray notice from the driver, as after a close.
  void LateCallback(int index) { listener_->OnBufferPlayed(index); }

  AudioDeviceStatus openStatus;
  bool failWrites = false;
  bool failStart = false;
  std::function<void()> afterResetReturn;
  int opens = 0, starts = 0, pauses = 0, resets = 0, closes = 0, rate = 0;
  bool running = false;
  std::deque<int> pending;
  std::vector<int> writtenIndices;
  std::vector<std::vector<std::int16_t>> received;

 private:
  void ReturnOldest() {
    const int index = pending.front();
    pending.pop_front();
    listener_->OnBufferPlayed(index);
  }
  AudioBufferListener* listener_ = nullptr;
};

// The VRX fields the output keeps, and the processing thread's part: the resampler
// adds 512 queued samples per buffer it hands over.
struct VrxCounters {
  std::atomic<int> queuedBuffers{-7};  // stale values that Open must clear
  std::atomic<int> queuedSamples{-7};
};

class SoundOutputTest : public ::testing::Test {
 protected:
  bool QueueNumbered(int n) {
    const std::vector<std::int16_t> b = NumberedBuffer(n);
    const bool queued = output_.Queue(b.data());
    if (queued) vrx_.queuedSamples += kFrames;
    return queued;
  }
  // Queues `count` buffers and expects each to be taken.
  void QueueMany(int count) {
    for (int i = 0; i < count; ++i) ASSERT_TRUE(QueueNumbered(next_++)) << "buffer " << i;
  }
  int Queued() const { return vrx_.queuedBuffers.load(); }

  ScriptedDevice device_;
  CollectingNotifier notifier_;
  VrxCounters vrx_;
  SoundOutput output_{device_, notifier_, vrx_.queuedBuffers, vrx_.queuedSamples};
  int next_ = 0;
};

TEST_F(SoundOutputTest, StreamStartsOnTheTwentiethBufferWithTheDataQueued) {
  EXPECT_FALSE(QueueNumbered(0));  // not open yet
  ASSERT_TRUE(output_.Open(48000));
  EXPECT_EQ(device_.rate, 48000);
  EXPECT_EQ(Queued(), 0);
  EXPECT_EQ(vrx_.queuedSamples.load(), 0);
  for (int i = 1; i < SoundOutput::kStartLevel; ++i) {
    QueueMany(1);
    EXPECT_EQ(device_.starts, 0) << "started at buffer " << i;
    EXPECT_FALSE(output_.Playing());
  }
  QueueMany(1);
  EXPECT_EQ(device_.starts, 1);
  EXPECT_TRUE(output_.Playing());
  EXPECT_EQ(Queued(), 20);
  EXPECT_EQ(vrx_.queuedSamples.load(), 20 * kFrames);
  // Each buffer went to the card in its own slot with exactly the frames queued.
  ASSERT_EQ(device_.received.size(), 20u);
  for (int n = 0; n < 20; ++n) EXPECT_EQ(device_.received[n], NumberedBuffer(n)) << n;
  std::vector<int> slots = device_.writtenIndices;
  std::sort(slots.begin(), slots.end());
  EXPECT_EQ(std::adjacent_find(slots.begin(), slots.end()), slots.end());
  EXPECT_TRUE(notifier_.Texts().empty());
}

TEST_F(SoundOutputTest, UnderrunPausesAtTheLowLevelAndRestartsAtTheStartLevel) {
  ASSERT_TRUE(output_.Open(48000));
  // Levels pass the boundaries on both sides: 11 keeps playing, 10 pauses, 19 waits,
  // 20 plays again. The card plays only while running.
  struct Step {
    int queue;        // buffers queued
    int play;         // then buffers the card finishes
    int queued;       // expected queue depth afterwards
    bool playing;     // expected stream state
    int starts, pauses;
  };
  const Step steps[] = {
      {20, 0, 20, true, 1, 0},   // starts at 20
      {0, 10, 10, true, 1, 0},   // no buffer queued: nothing is decided
      {1, 0, 11, true, 1, 0},    // above the low level
      {0, 2, 9, true, 1, 0},
      {1, 0, 10, false, 1, 1},   // at the low level after queueing: pause
      {9, 0, 19, false, 1, 1},   // refilling
      {1, 0, 20, true, 2, 1},    // and playing again
      {10, 30, 0, true, 2, 1},
  };
  for (const Step& s : steps) {
    QueueMany(s.queue);
    ASSERT_EQ(device_.running, s.playing);
    device_.Play(s.play);
    EXPECT_EQ(Queued(), s.queued);
    EXPECT_EQ(output_.Playing(), s.playing) << "at " << s.queued;
    EXPECT_EQ(device_.starts, s.starts) << "at " << s.queued;
    EXPECT_EQ(device_.pauses, s.pauses) << "at " << s.queued;
  }
  EXPECT_EQ(vrx_.queuedSamples.load(), 0);
}

TEST_F(SoundOutputTest, EveryBufferComesBackAndAFullPoolRefusesTheNext) {
  ASSERT_TRUE(output_.Open(48000));
  QueueMany(SoundOutput::kBuffers);
  EXPECT_FALSE(QueueNumbered(999));  // all 64 in use
  EXPECT_EQ(Queued(), 64);
  EXPECT_EQ(vrx_.queuedSamples.load(), 64 * kFrames);
  EXPECT_EQ(device_.received.size(), 64u);

  // One played buffer frees exactly that slot.
  const int firstSlot = device_.pending.front();
  device_.Play(1);
  QueueMany(1);
  EXPECT_EQ(device_.writtenIndices.back(), firstSlot);
  EXPECT_FALSE(QueueNumbered(999));

  device_.Play(64);
  EXPECT_EQ(Queued(), 0);
  EXPECT_EQ(vrx_.queuedSamples.load(), 0);
  QueueMany(SoundOutput::kBuffers);  // the whole pool is free again
}

TEST_F(SoundOutputTest, ClosingWhileBuffersPlayIgnoresTheirReturn) {
  ASSERT_TRUE(output_.Open(48000));
  QueueMany(25);
  device_.Play(3);
  ASSERT_TRUE(output_.Playing());
  std::vector<int> seenDuringClose;
  device_.afterResetReturn = [&] { seenDuringClose.push_back(Queued()); };
  output_.Close();
  // The card handed back the 22 unplayed buffers; none reached the counters.
  EXPECT_EQ(seenDuringClose, std::vector<int>(22, 22));
  EXPECT_EQ(device_.closes, 1);
  EXPECT_FALSE(output_.IsOpen());
  EXPECT_FALSE(output_.Playing());
  EXPECT_EQ(Queued(), 0);
  EXPECT_EQ(vrx_.queuedSamples.load(), 0);
  device_.LateCallback(device_.writtenIndices[5]);
  EXPECT_EQ(Queued(), 0);
  EXPECT_EQ(vrx_.queuedSamples.load(), 0);
  EXPECT_FALSE(QueueNumbered(0));
  output_.Close();  // closing twice does nothing
  EXPECT_EQ(device_.closes, 1);

  device_.afterResetReturn = nullptr;
  ASSERT_TRUE(output_.Open(48000));
  QueueMany(SoundOutput::kBuffers);
}

TEST_F(SoundOutputTest, StrayNoticesDoNotMoveTheCounters) {
  ASSERT_TRUE(output_.Open(48000));
  QueueMany(3);
  const int slot = device_.pending.front();
  device_.Play(1);
  device_.LateCallback(slot);  // reported twice
  device_.LateCallback(40);    // never written
  device_.LateCallback(-1);
  device_.LateCallback(SoundOutput::kBuffers);
  EXPECT_EQ(Queued(), 2);
  EXPECT_EQ(vrx_.queuedSamples.load(), 2 * kFrames);
}

TEST_F(SoundOutputTest, DrainWaitsOnlyWhilePlayingAndIsBounded) {
  // The scripted card plays nothing by itself, so every wait here can only end by the
  // level already reached, the stop event or the time-out.
  struct Case {
    const char* name;
    int queue;           // buffers queued before the drain
    int play;            // of which the card has played
    bool stopFirst;      // stop event set before the drain
    std::chrono::milliseconds timeout;
    SoundOutput::DrainEnd end;
    int queuedAfter;
  };
  const Case cases[] = {
      {"not playing: discarded", 15, 0, false, 10000ms, SoundOutput::DrainEnd::kReset, 0},
      {"played down to one", 20, 19, false, 10000ms, SoundOutput::DrainEnd::kDrained, 1},
      {"played out", 20, 20, false, 10000ms, SoundOutput::DrainEnd::kDrained, 0},
      {"stop event", 25, 0, true, 10000ms, SoundOutput::DrainEnd::kStopped, 0},
      {"card stuck", 25, 0, false, 30ms, SoundOutput::DrainEnd::kTimedOut, 0},
      {"no time at all", 25, 0, false, 0ms, SoundOutput::DrainEnd::kTimedOut, 0},
      {"forever still ends on stop", 25, 0, true, kWaitForever, SoundOutput::DrainEnd::kStopped, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(output_.Open(48000));
    QueueMany(c.queue);
    device_.Play(c.play);
    AutoResetEvent stop;
    if (c.stopFirst) stop.Set();
    const int resets = device_.resets;
    EXPECT_EQ(output_.Drain(stop, c.timeout), c.end);
    EXPECT_EQ(Queued(), c.queuedAfter);
    EXPECT_EQ(vrx_.queuedSamples.load(), c.queuedAfter * kFrames);
    EXPECT_FALSE(output_.Playing());
    EXPECT_FALSE(device_.running);
    EXPECT_EQ(device_.resets - resets, c.end == SoundOutput::DrainEnd::kDrained ? 0 : 1);
    // The processing thread's loop must still see its stop request.
    EXPECT_EQ(stop.TryWait(), c.stopFirst);
    output_.Close();
  }
}

TEST_F(SoundOutputTest, OpenFailureShowsTheDeviceTextCutTo120Characters) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const std::string longText(150, 'x');
  // "é" is two bytes in UTF-8 and straddles byte 120: it goes whole.
  const std::string straddling = std::string(119, 'a') + "\xc3\xa9" + "tail";
  const Case cases[] = {
      {"Device busy", "Audio output error: Device busy"},
      {longText, "Audio output error: " + std::string(120, 'x')},
      {straddling, "Audio output error: " + std::string(119, 'a')},
  };
  for (const Case& c : cases) {
    CollectingNotifier notifier;
    SoundOutput output(device_, notifier, vrx_.queuedBuffers, vrx_.queuedSamples);
    device_.openStatus = {19, c.text};
    EXPECT_FALSE(output.Open(48000));
    EXPECT_EQ(notifier.Texts(), std::vector<std::string>{c.shown});
    EXPECT_FALSE(output.IsOpen());
    const std::vector<std::int16_t> b = NumberedBuffer(0);
    EXPECT_FALSE(output.Queue(b.data()));
    AutoResetEvent stop;
    EXPECT_EQ(output.Drain(stop, 10ms), SoundOutput::DrainEnd::kReset);
  }
  EXPECT_TRUE(device_.received.empty());
  EXPECT_EQ(device_.resets, 0);
}

TEST_F(SoundOutputTest, DeviceFailuresAreShownOnceAndLeakNoBuffer) {
  ASSERT_TRUE(output_.Open(48000));
  device_.failWrites = true;
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(QueueNumbered(i));
  EXPECT_EQ(Queued(), 0);
  EXPECT_EQ(notifier_.Texts(), std::vector<std::string>{"Errors when requeing output buffers..."});

  // A card that will not start: every queue past the start level tries again, quietly.
  device_.failWrites = false;
  device_.failStart = true;
  QueueMany(SoundOutput::kBuffers);  // the refused writes did not keep any buffer
  EXPECT_FALSE(output_.Playing());
  EXPECT_EQ(device_.starts, SoundOutput::kBuffers - SoundOutput::kStartLevel + 1);
  EXPECT_EQ(notifier_.Texts(), (std::vector<std::string>{"Errors when requeing output buffers...",
                                                          "Errors when starting the output stream ..."}));

  // Reopening shows a new failure again.
  ASSERT_TRUE(output_.Open(48000));
  device_.failWrites = true;
  EXPECT_FALSE(QueueNumbered(0));
  EXPECT_EQ(notifier_.Texts().size(), 3u);
}

// Records what a device gives back, from whatever thread.
class RecordingListener final : public AudioBufferListener {
 public:
  void OnBufferPlayed(int index) noexcept override {
    std::lock_guard lock(mutex_);
    played_.push_back(index);
  }
  std::vector<int> Played() const {
    std::lock_guard lock(mutex_);
    return played_;
  }
  std::size_t Count() const {
    std::lock_guard lock(mutex_);
    return played_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<int> played_;
};

// Slot order a card might see: every slot once, not in ascending order.
std::vector<int> ShuffledSlots(int count) {
  std::vector<int> slots(count);
  for (int i = 0; i < count; ++i) slots[i] = (i * 37) % SoundOutput::kBuffers;
  return slots;
}

TEST(NullAudioSink, PlaysEveryBufferOnceInOrderOnlyWhileStarted) {
  NullAudioSink sink;
  RecordingListener listener;
  const std::vector<std::int16_t> data(kSamples);
  EXPECT_FALSE(sink.Write(0, data.data()));  // not open
  EXPECT_TRUE(sink.Open(0, listener).Failed());
  ASSERT_FALSE(sink.Open(96000, listener).Failed());

  const std::vector<int> slots = ShuffledSlots(SoundOutput::kBuffers);
  for (int slot : slots) ASSERT_TRUE(sink.Write(slot, data.data()));
  EXPECT_FALSE(sink.Write(1, data.data()));  // a card holds no more than the pool
  // Paused after open: at 96000 a buffer lasts 5.3 ms, so a clock running anyway would
  // have returned several in this time.
  std::this_thread::sleep_for(40ms);
  EXPECT_EQ(listener.Count(), 0u);

  ASSERT_TRUE(sink.Start());
  ASSERT_TRUE(Eventually([&] { return listener.Count() >= slots.size(); }));
  sink.Close();
  EXPECT_EQ(listener.Played(), slots);
}

TEST(NullAudioSink, PauseHoldsResetGivesBackAndCloseSilences) {
  NullAudioSink sink;
  RecordingListener listener;
  const std::vector<std::int16_t> data(kSamples);
  ASSERT_FALSE(sink.Open(48000, listener).Failed());
  const std::vector<int> slots = ShuffledSlots(SoundOutput::kBuffers);
  for (int slot : slots) ASSERT_TRUE(sink.Write(slot, data.data()));
  ASSERT_TRUE(sink.Start());
  ASSERT_TRUE(Eventually([&] { return listener.Count() >= 3; }));

  sink.Pause();
  const std::size_t atPause = listener.Count();
  std::this_thread::sleep_for(40ms);
  EXPECT_EQ(listener.Count(), atPause);
  ASSERT_LT(atPause, slots.size());

  // Reset hands back the rest before it returns, unplayed and in order.
  sink.Reset();
  EXPECT_EQ(listener.Played(), slots);

  // Reset leaves the stream paused and usable.
  for (int slot : slots) ASSERT_TRUE(sink.Write(slot, data.data()));
  ASSERT_TRUE(sink.Start());
  ASSERT_TRUE(Eventually([&] { return listener.Count() >= slots.size() + 2; }));
  sink.Close();
  const std::size_t atClose = listener.Count();
  std::this_thread::sleep_for(40ms);
  EXPECT_EQ(listener.Count(), atClose);
  EXPECT_FALSE(sink.Write(0, data.data()));
  const std::vector<int> played = listener.Played();
  for (std::size_t i = slots.size(); i < played.size(); ++i) EXPECT_EQ(played[i], slots[i - slots.size()]);
}

// The processing thread's side at live speed: feed while fewer than 30 are queued, as
// the overflow rule does, and let the paced card drain the rest.
TEST(SoundOutputOnNullAudioSink, CountersReturnToZeroAfterEveryBufferPlayed) {
  NullAudioSink sink;
  CollectingNotifier notifier;
  VrxCounters vrx;
  SoundOutput output(sink, notifier, vrx.queuedBuffers, vrx.queuedSamples);
  ASSERT_TRUE(output.Open(96000));
  const std::vector<std::int16_t> data = NumberedBuffer(1);
  constexpr int kTotal = 100;
  for (int i = 0; i < kTotal; ++i) {
    ASSERT_TRUE(Eventually([&] { return vrx.queuedBuffers.load() < SoundOutput::kHighLevel; }));
    ASSERT_TRUE(output.Queue(data.data())) << i;
    vrx.queuedSamples += kFrames;
  }
  EXPECT_TRUE(output.Playing());
  ASSERT_TRUE(Eventually([&] { return vrx.queuedBuffers.load() == 0; }));
  EXPECT_EQ(vrx.queuedSamples.load(), 0);
  output.Close();
  EXPECT_TRUE(notifier.Texts().empty());
}

TEST(SoundOutputOnNullAudioSink, DrainEndsWhenThePlayingQueueIsDown) {
  NullAudioSink sink;
  CollectingNotifier notifier;
  VrxCounters vrx;
  SoundOutput output(sink, notifier, vrx.queuedBuffers, vrx.queuedSamples);
  ASSERT_TRUE(output.Open(96000));
  const std::vector<std::int16_t> data = NumberedBuffer(1);
  for (int i = 0; i < SoundOutput::kHighLevel; ++i) {
    ASSERT_TRUE(output.Queue(data.data()));
    vrx.queuedSamples += kFrames;
  }
  ASSERT_TRUE(output.Playing());
  // The processing thread's call, bounded by the time a full pool takes to play.
  AutoResetEvent stop;
  AudioOutput& asSeenByTheChain = output;
  asSeenByTheChain.Drain(stop);
  EXPECT_LE(vrx.queuedBuffers.load(), 1);
  EXPECT_FALSE(output.Playing());
  EXPECT_FALSE(stop.TryWait());
  // Paused: what is left stays until the stream is fed again.
  const int left = vrx.queuedBuffers.load();
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(vrx.queuedBuffers.load(), left);
  EXPECT_EQ(vrx.queuedSamples.load(), left * kFrames);
}

// What a WAV reader needs from the file, read with no help from the writer.
struct WavFile {
  bool valid = false;
  std::string problem;
  int format = 0, channels = 0, rateSps = 0, byteRate = 0, blockAlign = 0, bits = 0;
  std::vector<std::int16_t> samples;
};

std::uint32_t Le(const std::vector<unsigned char>& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + i];
  return v;
}

WavFile ReadWav(const std::string& path) {
  WavFile w;
  std::vector<unsigned char> b;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    unsigned char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) b.insert(b.end(), chunk, chunk + n);
    std::fclose(f);
  }
  if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
      std::string(b.begin() + 8, b.begin() + 12) != "WAVE") {
    w.problem = "no RIFF/WAVE header";
    return w;
  }
  if (Le(b, 4, 4) != b.size() - 8) {
    w.problem = "RIFF size " + std::to_string(Le(b, 4, 4)) + " for a file of " + std::to_string(b.size());
    return w;
  }
  bool haveFormat = false;
  for (std::size_t at = 12; at + 8 <= b.size();) {
    const std::string id(b.begin() + at, b.begin() + at + 4);
    const std::uint32_t size = Le(b, at + 4, 4);
    if (at + 8 + size > b.size()) {
      w.problem = "chunk " + id + " runs past the end";
      return w;
    }
    if (id == "fmt " && size >= 16) {
      w.format = Le(b, at + 8, 2);
      w.channels = Le(b, at + 10, 2);
      w.rateSps = Le(b, at + 12, 4);
      w.byteRate = Le(b, at + 16, 4);
      w.blockAlign = Le(b, at + 20, 2);
      w.bits = Le(b, at + 22, 2);
      haveFormat = true;
    } else if (id == "data" && haveFormat) {
      for (std::uint32_t i = 0; i + 1 < size; i += 2) {
        w.samples.push_back(static_cast<std::int16_t>(Le(b, at + 8 + i, 2)));
      }
      w.valid = true;
    }
    at += 8 + size + (size & 1);
  }
  if (!w.valid) w.problem = "no fmt and data chunks";
  return w;
}

void ExpectStereo16(const WavFile& w, int rateSps) {
  ASSERT_TRUE(w.valid) << w.problem;
  EXPECT_EQ(w.format, 1);
  EXPECT_EQ(w.channels, 2);
  EXPECT_EQ(w.rateSps, rateSps);
  EXPECT_EQ(w.byteRate, 4 * rateSps);
  EXPECT_EQ(w.blockAlign, 4);
  EXPECT_EQ(w.bits, 16);
}

std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + "zv_" + std::to_string(::getpid()) + "_" + name + ".wav";
}

// Random full-scale buffers: every 16-bit pattern may occur, including -32768.
std::vector<std::vector<std::int16_t>> RandomBuffers(int count, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> sample(-32768, 32767);
  std::vector<std::vector<std::int16_t>> buffers(count, std::vector<std::int16_t>(kSamples));
  for (auto& b : buffers) {
    for (auto& s : b) s = static_cast<std::int16_t>(sample(rng));
  }
  return buffers;
}

std::vector<std::int16_t> Concatenated(const std::vector<std::vector<std::int16_t>>& buffers, std::size_t count) {
  std::vector<std::int16_t> all;
  for (std::size_t i = 0; i < count; ++i) all.insert(all.end(), buffers[i].begin(), buffers[i].end());
  return all;
}

TEST(WavAudioSink, FastFileHoldsExactlyTheFramesQueued) {
  const std::string path = TempPath("fast");
  CollectingNotifier notifier;
  WavAudioSink sink(path, WavAudioSink::Pacing::kFast, notifier);
  VrxCounters vrx;
  SoundOutput output(sink, notifier, vrx.queuedBuffers, vrx.queuedSamples);

  // A first run that the restart must replace.
  ASSERT_TRUE(output.Open(44100));
  const auto stale = RandomBuffers(3, 7);
  for (const auto& b : stale) ASSERT_TRUE(output.Queue(b.data()));
  output.Close();
  ExpectStereo16(ReadWav(path), 44100);

  // More buffers than the pool holds: each is played (written) as it is queued.
  constexpr int kCount = 150;
  const auto buffers = RandomBuffers(kCount, 1234);
  ASSERT_TRUE(output.Open(48000));
  for (const auto& b : buffers) {
    ASSERT_TRUE(output.Queue(b.data()));
    EXPECT_EQ(vrx.queuedBuffers.load(), 0);
  }
  EXPECT_FALSE(output.Playing());  // a file has no clock to steer towards
  // Still open, the header already counts the data up to the last size update, so a run
  // killed now leaves a file other programs play.
  test::ExpectHeaderAgreesWithFile(path, false);
  constexpr std::uint64_t kBufferBytes = 2 * kSamples;
  EXPECT_EQ(test::ReadWavSizes(path).dataSize,
            (kCount * kBufferBytes / WavDataFile::kSizeUpdateBytes) * WavDataFile::kSizeUpdateBytes);
  output.Close();
  test::ExpectHeaderAgreesWithFile(path);

  const WavFile w = ReadWav(path);
  ExpectStereo16(w, 48000);
  EXPECT_EQ(w.samples, Concatenated(buffers, kCount));
  EXPECT_TRUE(notifier.Texts().empty());
  std::remove(path.c_str());
}

TEST(WavAudioSink, RealTimeFileRecordsWhatThePacedCardPlayed) {
  const std::string path = TempPath("paced");
  CollectingNotifier notifier;
  WavAudioSink sink(path, WavAudioSink::Pacing::kRealTime, notifier);
  VrxCounters vrx;
  SoundOutput output(sink, notifier, vrx.queuedBuffers, vrx.queuedSamples);
  ASSERT_TRUE(output.Open(96000));
  const auto buffers = RandomBuffers(30, 99);
  for (const auto& b : buffers) ASSERT_TRUE(output.Queue(b.data()));
  EXPECT_TRUE(output.Playing());
  ASSERT_TRUE(Eventually([&] { return vrx.queuedBuffers.load() == 0; }));
  output.Close();

  const WavFile w = ReadWav(path);
  ExpectStereo16(w, 96000);
  EXPECT_EQ(w.samples, Concatenated(buffers, buffers.size()));
  std::remove(path.c_str());
}

TEST(WavAudioSink, SizeCapEndsTheFileOnAWholeFrame) {
  const std::string path = TempPath("cap");
  CollectingNotifier notifier;
  // 5 buffers and 25 frames (+ 2 bytes that do not make a frame).
  constexpr std::uint32_t kCap = 5 * 4 * kFrames + 100 + 2;
  WavAudioSink sink(path, WavAudioSink::Pacing::kFast, notifier, kCap);
  VrxCounters vrx;
  SoundOutput output(sink, notifier, vrx.queuedBuffers, vrx.queuedSamples);
  ASSERT_TRUE(output.Open(48000));
  const auto buffers = RandomBuffers(8, 5);
  for (const auto& b : buffers) ASSERT_TRUE(output.Queue(b.data()));
  output.Close();

  const WavFile w = ReadWav(path);
  ExpectStereo16(w, 48000);
  std::vector<std::int16_t> expected = Concatenated(buffers, 6);
  expected.resize(5 * kSamples + 50);
  EXPECT_EQ(w.samples, expected);
  ASSERT_EQ(notifier.Texts().size(), 1u);
  EXPECT_NE(notifier.Texts()[0].find("is full"), std::string::npos) << notifier.Texts()[0];
  std::remove(path.c_str());
}

TEST(WavAudioSink, FailuresAreReportedOnce) {
  {
    SCOPED_TRACE("folder missing");
    CollectingNotifier notifier;
    const std::string path = ::testing::TempDir() + "zv_no_such_folder/out.wav";
    WavAudioSink sink(path, WavAudioSink::Pacing::kFast, notifier);
    VrxCounters vrx;
    SoundOutput output(sink, notifier, vrx.queuedBuffers, vrx.queuedSamples);
    EXPECT_FALSE(output.Open(48000));
    ASSERT_EQ(notifier.Texts().size(), 1u);
    EXPECT_EQ(notifier.Texts()[0].rfind("Audio output error: Cannot create " + path, 0), 0u)
        << notifier.Texts()[0];
    RecordingListener listener;
    EXPECT_EQ(sink.Open(48000, listener).code, ENOENT);
  }
  {
    SCOPED_TRACE("disk full from the start");
    // /dev/full refuses the header: the output does not open, and says why once.
    CollectingNotifier notifier;
    WavAudioSink sink("/dev/full", WavAudioSink::Pacing::kFast, notifier);
    VrxCounters vrx;
    SoundOutput output(sink, notifier, vrx.queuedBuffers, vrx.queuedSamples);
    EXPECT_FALSE(output.Open(48000));
    ASSERT_EQ(notifier.Texts().size(), 1u);
    EXPECT_NE(notifier.Texts()[0].find("No space left on device"), std::string::npos) << notifier.Texts()[0];
  }
}

// A disk that fills up in the middle of a frame: the file keeps the whole frames, its
// header says so at once (before Close), and the receiver keeps running with every buffer
// played and given back. A file size limit stands in for the full disk (EFBIG, met like
// ENOSPC).
TEST(WavAudioSink, FullDiskEndsTheFileOnAWholeFrame) {
  const std::string path = TempPath("full");
  CollectingNotifier notifier;
  WavAudioSink sink(path, WavAudioSink::Pacing::kFast, notifier);
  VrxCounters vrx;
  SoundOutput output(sink, notifier, vrx.queuedBuffers, vrx.queuedSamples);
  ASSERT_TRUE(output.Open(48000));
  const auto buffers = RandomBuffers(10, 77);
  constexpr std::size_t kBufferBytes = 2 * kSamples;
  {
    // Three buffers, one frame and half of the next fit.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 44 + 3 * kBufferBytes + 6;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    for (const auto& b : buffers) EXPECT_TRUE(output.Queue(b.data()));
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
  }
  EXPECT_EQ(vrx.queuedBuffers.load(), 0);
  test::ExpectHeaderAgreesWithFile(path);
  output.Close();
  test::ExpectHeaderAgreesWithFile(path);
  const WavFile w = ReadWav(path);
  ExpectStereo16(w, 48000);
  std::vector<std::int16_t> expected = Concatenated(buffers, 4);
  expected.resize(3 * kSamples + 2);
  EXPECT_EQ(w.samples, expected);
  ASSERT_EQ(notifier.Texts().size(), 1u);
  EXPECT_NE(notifier.Texts()[0].find("Cannot write the audio file " + path), std::string::npos) << notifier.Texts()[0];
  std::remove(path.c_str());
}

}  // namespace
}  // namespace zv
