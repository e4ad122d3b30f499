#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dsp/aligned_vector.h"
#include "dsp/ring.h"
#include "engine/input_engine.h"
#include "platform/event.h"
#include "platform/notifier.h"

namespace zv {

// JACK's full-scale ±1 floats to the chain's 24-bit integers, rounded to nearest; values
// beyond full scale are clipped to −8388608 … 8388607, and NaN becomes 0.
void Float32ToInt24(const float* src, std::int32_t* dst, int n) noexcept;

// The low-latency path over a JACK server: our client's two input ports carry I and Q,
// its two output ports VRX 0's left and right audio. The server calls back once per
// period on its own thread; the callback plays the output rings (silence when they hold
// less than a period), moves the new input into the input rings and counts the whole
// 512-sample blocks waiting there. JACK ports carry 32-bit floats at full scale ±1;
// the rings keep them as they are, and the conversion to and from the 24-bit integer
// scale of the receiver chain happens on VRX 0's thread.
//
// Life cycle: Load (connect) → CreateBuffers (ports, rings) → Start (callback runs) →
// Stop (callback stopped, rings kept) → Release (everything freed). Load, CreateBuffers,
// Start, Stop and Release belong to one control thread; the ring side to VRX 0's thread.
class JackIo final : public LowLatencyDevice {
 public:
  // Ring size, samples per channel: far more than any server period.
  static constexpr int kRingSamples = 32768;
  enum class Port { kInputI, kInputQ, kOutputLeft, kOutputRight };

  // clientName : the name our ports appear under (the server adds a suffix when taken)
  JackIo(Notifier& notifier, std::string clientName = "zelvar");
  ~JackIo() override;
  JackIo(const JackIo&) = delete;
  JackIo& operator=(const JackIo&) = delete;

  // The servers of this user that answer now (the default one first), at most 16.
  std::vector<std::string> DriverNames() override;
  // Opens our client on the server `name` (empty: the default server, or the one named
  // by JACK_DEFAULT_SERVER). "Unable to load the currently selected JACK server..." when
  // it does not answer.
  bool Load(const std::string& name) override;
  // A JACK server has one rate, fixed while it runs.
  bool SupportsRate(double rateSps) const override;
  // Registers the four ports and makes the rings. "Error when creating buffers..." on
  // failure.
  bool CreateBuffers() override;
  // Activates the client and connects our ports to the first two physical capture and
  // playback ports where the server has them. "Error when starting JACK..." on failure.
  bool Start(AutoResetEvent* dataEvent) override;
  // Deactivates the client: no more callbacks; ports, rings and counts stay as they are.
  void Stop();
  void Release() override;
  int InputLatency() const override;
  int OutputLatency() const override;

  bool TakeBlock() noexcept override;
  // Whole blocks written to the rings and not yet taken: counted on both sides from totals,
  // so a period arriving between TakeBlock and ReadInput cannot count the block being read
  // a second time.
  int PendingBlocks() const noexcept override {
    return static_cast<int>(writtenSamples_.load(std::memory_order_acquire) / LowLatencyRings::kBlock -
                            takenBlocks_.load(std::memory_order_acquire));
  }
  bool ReadInput(std::int32_t* i, std::int32_t* q) noexcept override;
  bool WriteOutput(const std::int32_t* left, const std::int32_t* right) noexcept override;

  // The server's rate, samples/s (0 before Load) and its current period, samples.
  double ServerRate() const noexcept { return serverRateSps_; }
  int Period() const noexcept;
  // Full name of one of our ports ("zelvar:in_i"), empty before CreateBuffers.
  std::string PortName(Port port) const;
  // Callbacks run since Start.
  std::uint64_t Cycles() const noexcept { return cycles_.load(std::memory_order_acquire); }
  // Overruns the server reported since Start (a client, maybe ours, missed a cycle).
  std::uint64_t Xruns() const noexcept { return xruns_.load(std::memory_order_acquire); }
  std::uint64_t LostInputPeriods() const noexcept override;

 private:
  struct Client;
  static int Process(std::uint32_t frames, void* self) noexcept;
  static int Xrun(void* self) noexcept;
  // The buffer switch on one period of `frames` samples per port.
  void BufferSwitch(const float* inI, const float* inQ, float* outLeft, float* outRight, int frames) noexcept;

  Notifier& notifier_;
  std::string clientName_;
  std::unique_ptr<Client> client_;
  double serverRateSps_ = 0.0;
  bool active_ = false;
  AutoResetEvent* dataEvent_ = nullptr;

  // I, Q in; left, right out: floats at full scale ±1.
  std::unique_ptr<TFRing> inI_, inQ_, outLeft_, outRight_;
  // VRX 0's conversion buffers, one block each.
  AlignedVector<float> readI_{LowLatencyRings::kBlock};
  AlignedVector<float> readQ_{LowLatencyRings::kBlock};
  AlignedVector<float> writeLeft_{LowLatencyRings::kBlock};
  AlignedVector<float> writeRight_{LowLatencyRings::kBlock};
  std::atomic<std::uint64_t> writtenSamples_{0};  // since CreateBuffers, per channel
  std::atomic<std::uint64_t> takenBlocks_{0};
  std::atomic<std::uint64_t> cycles_{0};
  std::atomic<std::uint64_t> xruns_{0};
  std::atomic<std::uint64_t> refusedPeriods_{0};  // input periods the full rings refused
};

}  // namespace zv
