#include "audio/jack_io.h"

#include <jack/jack.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdio>
#include <functional>
#include <iterator>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <cmath>
#include <iterator>
#include <limits>

#include <gtest/gtest.h>

#include "dsp/modes.h"
#include "support/jack_test_server.h"
#include "support/signals.h"
#include "support/waiting.h"

extern char** environ;

namespace zv {
namespace {

using test::CollectingNotifier;
using test::Eventually;
using ::testing::Contains;
using ::testing::ElementsAre;

using test::DummyJackServer;

// The other end of our ports: plays an I/Q signal into our inputs and records what our
// outputs play, both on the server's frame clock from the moment it is armed.
class PatchClient {
 public:
  using Source = std::function<std::complex<float>(std::int64_t frame)>;

  PatchClient(const std::string& server, Source source, std::size_t recordFrames)
      : source_(std::move(source)), left_(recordFrames), right_(recordFrames) {
    // A server busy with other tests' servers on a loaded machine may refuse a connection
    // for a moment: try again until the deadline.
    Eventually([&] {
      jack_status_t status{};
      client_ = jack_client_open("zvpatch", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                 &status, server.c_str());
      return client_ != nullptr;
    });
    if (client_ == nullptr) return;
    i_ = jack_port_register(client_, "i", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    q_ = jack_port_register(client_, "q", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    l_ = jack_port_register(client_, "l", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    r_ = jack_port_register(client_, "r", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client_, &PatchClient::Process, this);
    jack_activate(client_);
  }
  ~PatchClient() {
    if (client_ != nullptr) jack_client_close(client_);
  }
  PatchClient(const PatchClient&) = delete;
  PatchClient& operator=(const PatchClient&) = delete;

  bool Open() const { return client_ != nullptr; }
  // Starts the signal and the recording at the next period.
  void Arm() { armed_.store(true); }
  bool ConnectTo(const JackIo& io) {
    return jack_connect(client_, jack_port_name(i_), io.PortName(JackIo::Port::kInputI).c_str()) == 0 &&
           jack_connect(client_, jack_port_name(q_), io.PortName(JackIo::Port::kInputQ).c_str()) == 0 &&
           jack_connect(client_, io.PortName(JackIo::Port::kOutputLeft).c_str(), jack_port_name(l_)) == 0 &&
           jack_connect(client_, io.PortName(JackIo::Port::kOutputRight).c_str(), jack_port_name(r_)) == 0;
  }
  bool PortExists(const std::string& name) const { return jack_port_by_name(client_, name.c_str()) != nullptr; }
  std::int64_t Frames() const { return frames_.load(); }
  // Recorded output, valid up to Frames() (or the recording size).
  const std::vector<float>& Left() const { return left_; }
  const std::vector<float>& Right() const { return right_; }

 private:
  static int Process(jack_nframes_t n, void* arg) {
    auto* self = static_cast<PatchClient*>(arg);
    auto* i = static_cast<float*>(jack_port_get_buffer(self->i_, n));
    auto* q = static_cast<float*>(jack_port_get_buffer(self->q_, n));
    const auto* l = static_cast<const float*>(jack_port_get_buffer(self->l_, n));
    const auto* r = static_cast<const float*>(jack_port_get_buffer(self->r_, n));
    if (!self->armed_.load()) {
      std::fill(i, i + n, 0.0f);
      std::fill(q, q + n, 0.0f);
      return 0;
    }
    const std::int64_t start = self->frames_.load();
    for (jack_nframes_t k = 0; k < n; ++k) {
      const std::complex<float> x = self->source_(start + k);
      i[k] = x.real();
      q[k] = x.imag();
      const auto at = static_cast<std::size_t>(start + k);
      if (at < self->left_.size()) {
        self->left_[at] = l[k];
        self->right_[at] = r[k];
      }
    }
    self->frames_.store(start + n);
    return 0;
  }

  Source source_;
  jack_client_t* client_ = nullptr;
  jack_port_t* i_ = nullptr;
  jack_port_t* q_ = nullptr;
  jack_port_t* l_ = nullptr;
  jack_port_t* r_ = nullptr;
  std::atomic<bool> armed_{false};
  std::atomic<std::int64_t> frames_{0};
  std::vector<float> left_;
  std::vector<float> right_;
};

// scripts/setup installs jackd: its absence is a broken set-up, not a reason to pass.
#define REQUIRE_JACKD() \
  ASSERT_TRUE(test::ProgramInPath("jackd") && test::ProgramInPath("jack_lsp")) << "jackd is not installed (package jackd2)"

std::complex<float> Silence(std::int64_t) { return {}; }

// --- The device on its own ---

TEST(JackIoConversion, FloatsBecome24BitIntegersAndGarbageBecomesSilence) {
  const float in[] = {0.0f, 0.5f, -1.0f, 1.0f, 2.0f, -3.0f, std::nanf(""), -std::nanf(""),
                      std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
  const std::int32_t want[] = {0, 4194304, -8388608, 8388607, 8388607, -8388608, 0, 0, 8388607, -8388608};
  std::int32_t out[std::size(in)];
  Float32ToInt24(in, out, static_cast<int>(std::size(in)));
  for (std::size_t k = 0; k < std::size(in); ++k) EXPECT_EQ(out[k], want[k]) << "input " << in[k];
}

TEST(JackIo, OutputsPlaySilenceUntilAudioIsQueuedAndWhenItRunsOut) {
  REQUIRE_JACKD();
  DummyJackServer server(48000, 256);
  ASSERT_TRUE(server.Ready());
  CollectingNotifier notifier;
  JackIo io(notifier);
  EXPECT_THAT(io.DriverNames(), Contains(server.Name()));
  ASSERT_TRUE(io.Load(server.Name()));
  ASSERT_TRUE(io.CreateBuffers());
  AutoResetEvent data;
  ASSERT_TRUE(io.Start(&data));
  PatchClient patch(server.Name(), Silence, 48000);
  ASSERT_TRUE(patch.Open());
  patch.Arm();
  ASSERT_TRUE(patch.ConnectTo(io));

  // Nothing queued yet: every period is silence.
  ASSERT_TRUE(Eventually([&] { return patch.Frames() >= 4096; }));
  // One block: two periods of 256, then the rings run dry again.
  std::vector<std::int32_t> left(512, 4194304), right(512, -2097152);  // 0.5 and -0.25
  ASSERT_TRUE(io.WriteOutput(left.data(), right.data()));
  const std::int64_t written = patch.Frames();
  ASSERT_TRUE(Eventually([&] { return patch.Frames() >= written + 4096; }));
  io.Stop();

  const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(patch.Frames(), 48000));
  const auto& l = patch.Left();
  const auto& r = patch.Right();
  const auto first = static_cast<std::size_t>(std::find(l.begin(), l.begin() + n, 0.5f) - l.begin());
  ASSERT_LT(first, n);
  EXPECT_GE(first, 4096u);  // silence before anything was queued
  EXPECT_TRUE(std::all_of(l.begin(), l.begin() + first, [](float v) { return v == 0.0f; }));
  EXPECT_TRUE(std::all_of(r.begin(), r.begin() + first, [](float v) { return v == 0.0f; }));
  EXPECT_TRUE(std::all_of(l.begin() + first, l.begin() + first + 512, [](float v) { return v == 0.5f; }));
  EXPECT_TRUE(std::all_of(r.begin() + first, r.begin() + first + 512, [](float v) { return v == -0.25f; }));
  // The underrun after it: silence, not the last period repeated.
  EXPECT_TRUE(std::all_of(l.begin() + first + 512, l.begin() + n, [](float v) { return v == 0.0f; }));
  EXPECT_TRUE(std::all_of(r.begin() + first + 512, r.begin() + n, [](float v) { return v == 0.0f; }));
  EXPECT_TRUE(notifier.Texts().empty());
}

// Every sample our inputs received, in order, as 24-bit integers: a ramp (f mod 1000 + 1)
// / 1024 on I and its negative on Q.
std::complex<float> Ramp(std::int64_t frame) {
  const float v = static_cast<float>(frame % 1000 + 1) / 1024.0f;
  return {v, -v};
}

struct PendingCase {
  int period;
  int minCyclesForFirstBlock;  // callbacks before a whole block is waiting
};

class JackIoPending : public ::testing::TestWithParam<PendingCase> {};

TEST_P(JackIoPending, CallbacksCountTheWholeBlocksWaitingAndDeliverTheInputInOrder) {
  REQUIRE_JACKD();
  const PendingCase c = GetParam();
  DummyJackServer server(48000, c.period);
  ASSERT_TRUE(server.Ready());
  CollectingNotifier notifier;
  JackIo io(notifier);
  ASSERT_TRUE(io.Load(server.Name()));
  ASSERT_TRUE(io.CreateBuffers());
  PatchClient patch(server.Name(), Ramp, 0);
  ASSERT_TRUE(patch.Open());
  patch.Arm();
  AutoResetEvent data;
  ASSERT_TRUE(io.Start(&data));
  ASSERT_EQ(io.Period(), c.period);
  ASSERT_TRUE(patch.ConnectTo(io));
  // The ramp flows from the cycle after the connection; a busy machine may have run several
  // cycles of silence by then.
  const std::uint64_t connectedAt = io.Cycles();

  ASSERT_TRUE(data.Wait(std::chrono::seconds(20)));
  EXPECT_GE(io.Cycles(), static_cast<std::uint64_t>(c.minCyclesForFirstBlock));
  // Read as VRX 0 does, while the server runs: a slow connection on a busy machine must not
  // fill the rings.
  std::vector<std::int32_t> i, q;
  std::vector<std::int32_t> bi(512), bq(512);
  int taken = 0;
  bool readFailed = false;
  const auto drain = [&] {
    while (io.TakeBlock()) {
      readFailed = readFailed || !io.ReadInput(bi.data(), bq.data());
      i.insert(i.end(), bi.begin(), bi.end());
      q.insert(q.end(), bq.begin(), bq.end());
      ++taken;
    }
  };
  ASSERT_TRUE(Eventually([&] {
    drain();
    return io.Cycles() >= std::max<std::uint64_t>(6, connectedAt + 8);
  }));
  io.Stop();
  const auto cycles = static_cast<int>(io.Cycles());
  EXPECT_EQ(io.PendingBlocks(), cycles * c.period / 512 - taken);
  drain();
  EXPECT_FALSE(readFailed) << "a block counted but not there";
  EXPECT_EQ(taken, cycles * c.period / 512);
  EXPECT_EQ(io.PendingBlocks(), 0);
  // Whatever is left is less than a block.
  EXPECT_FALSE(io.ReadInput(bi.data(), bq.data()));

  // The patch's two ports are connected one after the other, so a cycle may carry I alone.
  std::size_t first = 0;
  while (first < i.size() && (i[first] == 0 || q[first] == 0)) ++first;
  ASSERT_LT(first + 1000, i.size());
  // On a busy machine the server may run a cycle without a late client: the ramp then
  // jumps, and each such gap must have been reported as a lost period.
  std::uint64_t gaps = 0;
  for (std::size_t k = first; k < i.size(); ++k) {
    ASSERT_EQ(q[k], -i[k]) << k;
    ASSERT_TRUE(i[k] >= 8192 && i[k] <= 1000 * 8192 && i[k] % 8192 == 0) << k << ": " << i[k];
    if (k > first && i[k] != (i[k - 1] == 1000 * 8192 ? 8192 : i[k - 1] + 8192)) {
      ASSERT_EQ(k % static_cast<std::size_t>(c.period), 0u) << "a gap inside a period at " << k;
      ++gaps;
    }
  }
  EXPECT_LE(gaps, io.LostInputPeriods()) << "input lost without a word";
}

TEST(JackIo, InputTheFullRingsRefuseIsCountedAsLostPeriods) {
  REQUIRE_JACKD();
  constexpr int kPeriod = 1024;
  DummyJackServer server(48000, kPeriod);
  ASSERT_TRUE(server.Ready());
  CollectingNotifier notifier;
  JackIo io(notifier);
  ASSERT_TRUE(io.Load(server.Name()));
  ASSERT_TRUE(io.CreateBuffers());
  AutoResetEvent data;
  ASSERT_TRUE(io.Start(&data));
  // Nobody reads: after the rings fill, every period is refused.
  constexpr int kFits = JackIo::kRingSamples / kPeriod;
  ASSERT_TRUE(Eventually([&] { return io.Cycles() >= kFits + 4; }));
  io.Stop();
  const std::uint64_t refused = io.Cycles() - static_cast<std::uint64_t>(io.PendingBlocks() * 512 / kPeriod);
  EXPECT_GE(refused, 4u);
  EXPECT_GE(io.LostInputPeriods(), refused);
  EXPECT_LE(io.LostInputPeriods(), refused + io.Xruns());
}

INSTANTIATE_TEST_SUITE_P(Periods, JackIoPending,
                         ::testing::Values(PendingCase{256, 2}, PendingCase{512, 1}, PendingCase{2048, 1}),
                         [](const auto& info) { return "Period" + std::to_string(info.param.period); });

// --- The engine in the low-latency mode ---

std::vector<int> EnabledRates(const InputEngine& engine) {
  std::vector<int> rates;
  for (int r : kMenuRates) {
    if (engine.RateItemEnabled(r)) rates.push_back(r);
  }
  return rates;
}

class LowLatencyRates : public ::testing::TestWithParam<int> {};

TEST_P(LowLatencyRates, ProbeEnablesOnlyTheServerRateAndMovesTheInputRateToIt) {
  REQUIRE_JACKD();
  DummyJackServer server(48000, 512);
  ASSERT_TRUE(server.Ready());
  CollectingNotifier notifier;
  JackIo io(notifier);
  InputEngine engine(notifier);
  engine.SetLowLatencyDevice(&io);
  engine.LowLatencyServerName = server.Name();
  engine.SelectRate(GetParam());
  ASSERT_TRUE(engine.MASIOClick());
  ASSERT_TRUE(engine.InitLowLatencyServer(true));
  EXPECT_THAT(EnabledRates(engine), ElementsAre(48000));
  EXPECT_EQ(engine.InputRate(), 48000.0);
  EXPECT_EQ(engine.Vrx(0).OutRateSps(), 48000);
  // Back on the ordinary sound card every rate may be chosen again.
  engine.MWMMEClick();
  EXPECT_EQ(EnabledRates(engine).size(), 12u);
  EXPECT_TRUE(notifier.Texts().empty());
}

INSTANTIATE_TEST_SUITE_P(FromRate, LowLatencyRates, ::testing::Values(44100, 96000, 8000, 192000));

class LowLatencyUnusableRate : public ::testing::TestWithParam<int> {};

TEST_P(LowLatencyUnusableRate, ServerRateTheReceiverCannotRunLeavesTheEngineStopped) {
  REQUIRE_JACKD();
  // 50000 is no menu rate; at 24000 the audio could not be played at the input rate.
  DummyJackServer server(GetParam(), 512);
  ASSERT_TRUE(server.Ready());
  CollectingNotifier notifier;
  JackIo io(notifier);
  InputEngine engine(notifier);
  engine.SetLowLatencyDevice(&io);
  engine.LowLatencyServerName = server.Name();
  ASSERT_TRUE(engine.MASIOClick());
  EXPECT_FALSE(engine.BSTARTSTOPClick());
  EXPECT_FALSE(engine.Running());
  EXPECT_FALSE(engine.Vrx(0).Running());
  EXPECT_EQ(engine.StartStopCaption(), "START");
  EXPECT_THAT(EnabledRates(engine), ::testing::IsEmpty());
  EXPECT_THAT(notifier.Texts(), ElementsAre("The current JACK server does not support 48000 Hz as sampling rate"));
  // Released: no client of ours is left on the server.
  EXPECT_TRUE(io.PortName(JackIo::Port::kInputI).empty());
}

INSTANTIATE_TEST_SUITE_P(ServerRate, LowLatencyUnusableRate, ::testing::Values(50000, 24000));

TEST(LowLatencyEngine, ToneThroughVrx0ComesBackDemodulatedOnTheServerOutputs) {
  REQUIRE_JACKD();
  constexpr double kRate = 48000.0;
  constexpr double kToneHz = 1000.0;
  // Tone for 1.5 s, silence for 0.5 s, tone again: the second onset gives the latency.
  constexpr std::int64_t kGapStart = 72000, kGapEnd = 96000, kFrames = 150000;
  DummyJackServer server(static_cast<int>(kRate), 512);
  ASSERT_TRUE(server.Ready());
  CollectingNotifier notifier;
  JackIo io(notifier);
  InputEngine engine(notifier);
  engine.SetLowLatencyDevice(&io);
  engine.LowLatencyServerName = server.Name();
  ASSERT_TRUE(engine.MASIOClick());
  engine.Vrx(0).ChangeMode(kModeUsb, kNfm, kSamBoth);
  engine.Vrx(0).SetAfLevel(109, 0.25f);  // half way up: (109/218)²
  // A second VRX stays idle: the server feeds VRX 0 only.
  ASSERT_NE(engine.AddVrx(), nullptr);

  const double w = 2.0 * std::numbers::pi * kToneHz / kRate;
  PatchClient patch(
      server.Name(),
      [&](std::int64_t f) -> std::complex<float> {
        if (f >= kGapStart && f < kGapEnd) return {};
        return std::polar(0.1f, static_cast<float>(std::fmod(w * static_cast<double>(f), 2.0 * std::numbers::pi)));
      },
      static_cast<std::size_t>(kFrames));
  ASSERT_TRUE(patch.Open());
  ASSERT_TRUE(engine.BSTARTSTOPClick());
  ASSERT_TRUE(engine.Running());
  EXPECT_FALSE(engine.Vrx(1).Running());
  patch.Arm();
  ASSERT_TRUE(patch.ConnectTo(io));
  ASSERT_TRUE(Eventually([&] { return patch.Frames() >= kFrames; }));
  const std::string ourInput = io.PortName(JackIo::Port::kInputI);
  std::printf("JACK latencies reported: input %d, output %d samples\n", io.InputLatency(), io.OutputLatency());
  engine.BSTARTSTOPClick();
  EXPECT_FALSE(engine.Running());
  EXPECT_FALSE(patch.PortExists(ourInput));  // the server connection is released
  EXPECT_TRUE(notifier.Texts().empty());

  const std::vector<float>& out = patch.Left();
  // Silence until VRX 0 has audio: the chain needs four blocks at 48000 for its first.
  const auto first = static_cast<std::size_t>(
      std::find_if(out.begin(), out.end(), [](float v) { return v != 0.0f; }) - out.begin());
  EXPECT_GE(first, 2048u);
  ASSERT_LT(first, 48000u);
  // USB of a carrier 1000 Hz above the tuned frequency: a 1000 Hz tone, at the input rate.
  // Measured on a stretch without a dropout (a callback that found VRX 0 late plays a
  // period of silence; how often depends on the machine's load).
  constexpr std::size_t kWindow = 8192;
  std::size_t from = 0;
  for (std::size_t start = first + 8192; start + kWindow <= kGapStart && from == 0; start += 1024) {
    std::size_t zeros = 0, longest = 0;
    for (std::size_t k = start; k < start + kWindow; ++k) {
      zeros = out[k] == 0.0f ? zeros + 1 : 0;
      longest = std::max(longest, zeros);
    }
    if (longest < 8) from = start;
  }
  ASSERT_NE(from, 0u) << "no stretch of audio without a dropout";
  EXPECT_NEAR(test::ToneFrequency(out.data() + from, kWindow, kRate), kToneHz, 0.05);
  EXPECT_GT(test::Rms(out.data() + from, kWindow), 1e-3);
  // Both channels carry the audio.
  EXPECT_TRUE(std::equal(out.begin() + static_cast<long>(from), out.begin() + static_cast<long>(from + kWindow),
                         patch.Right().begin() + static_cast<long>(from)));

  // Latency: the first output sample after the gap at half the steady level.
  float steady = 0.0f;
  for (std::int64_t k = 48000; k < kGapStart; ++k) steady = std::max(steady, std::abs(out[k]));
  std::int64_t arrival = -1;
  for (std::int64_t k = kGapEnd; k < kFrames; ++k) {
    if (std::abs(out[k]) > 0.5f * steady) {
      arrival = k;
      break;
    }
  }
  ASSERT_GT(arrival, 0);
  const std::int64_t latency = arrival - kGapEnd;
  std::printf("Input to output latency through VRX 0 (USB, 48000, period 512): %lld samples = %.1f ms\n",
              static_cast<long long>(latency), 1000.0 * static_cast<double>(latency) / kRate);
}

}  // namespace
}  // namespace zv
