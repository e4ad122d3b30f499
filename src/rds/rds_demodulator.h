#pragma once

// RDS demodulation: from the 48000 samples/s baseband of the 57 kHz subcarrier to decoded
// groups.
//
// The biphase-coded data are matched-filtered, a Gardner timing loop running at twice the
// bit rate (2375 Hz) strobes the filter output alternately between two bits and on a bit,
// the bit strobes are sliced and handed to the block synchroniser, and complete groups go
// to the group decoder. Without block sync for about a second the FM chain is asked to try
// the other carrier phase.
//
// Single-threaded: every call comes from the VRX's processing thread, except
// RequestExternalReset, which any thread may call. Nothing allocates after construction.

#include <array>
#include <atomic>
#include <cstddef>

#include "dsp/fir_filter.h"
#include "rds/rds_block_synchronizer.h"
#include "rds/rds_group.h"
#include "rds/rds_group_decoder.h"
#include "rds/rds_sinks.h"

namespace zv {

class RDSDemodulator {
 public:
  static constexpr double kSampleRateSps = 48000.0;
  static constexpr double kBitRateBps = 1187.5;
  // Matched filter: the biphase symbol over ±one bit, 2 · 40 + 1 taps.
  static constexpr int kFilterHalfLength = static_cast<int>(kSampleRateSps / kBitRateBps);
  static constexpr int kFilterTaps = 2 * kFilterHalfLength + 1;
  // Block size the FM chain hands over.
  static constexpr std::size_t kBlockSamples = 512;

  // The first kWarmUpBlocks blocks after creation are only filtered, so the matched filter
  // and the chain before it have settled before the clock loop sees the signal.
  static constexpr int kWarmUpBlocks = 94;
  static constexpr int kWarmUpCountLimit = 96;
  // After kNoSyncBlocks + 1 blocks without sync (about 1.02 s) the other carrier phase is
  // tried.
  static constexpr int kNoSyncBlocks = 95;

  // Symbol clock, radians per sample at 48000 samples/s: nominal 2π · 2375 / 48000, allowed
  // ±0.042 % (about ±1 Hz) so that noise cannot pull it off to a useless rate.
  static constexpr double kNominalClockIncrement = 0.3108867730114899;
  static constexpr double kMaxClockIncrement = 0.31101767270538955;
  static constexpr double kMinClockIncrement = 0.31075587331759036;
  // Loop gains of the timing loop, applied at every sample with the error held from the
  // last bit strobe: proportional kP, integral kP² · 0.02.
  static constexpr double kProportionalGain = 0.003;
  static constexpr double kIntegralGain = kProportionalGain * kProportionalGain * 0.02;

  // Builds the matched filter (allocates); no sinks connected, no carrier choice linked.
  RDSDemodulator();

  RDSDemodulator(const RDSDemodulator&) = delete;
  RDSDemodulator& operator=(const RDSDemodulator&) = delete;

  // The matched filter's taps, h[0] applied to the newest sample: the time-reversed RDS
  // biphase symbol sampled at 48000 samples/s over ±40 samples, odd about the centre tap,
  // scaled so that the absolute values add up to 1.
  static std::array<float, kFilterTaps> MatchedFilterTaps();

  // Where counters, the BER and resets are reported (not owned). Must be set before the
  // first DemodulateBlock.
  void SetDemodInfoSink(RDSDemodInfoSink* sink) noexcept { demodSink_ = sink; }
  // Connects the group decoder to the sink that takes the decoded data (not owned).
  void SetGroupInfoSink(RDSGroupInfoSink* sink) noexcept { decoder_.SetSink(sink); }
  // The FM chain's choice of subcarrier phase (true: sine), toggled after about a second
  // without sync; null: nothing is toggled.
  void LinkCarrierChoice(bool* rdsCarrierSine) noexcept { carrierSine_ = rdsCarrierSine; }

  // Processes one block of baseband samples at 48000 samples/s (512 per call in the FM
  // chain; any n works). The samples are replaced by the matched filter's output.
  // Level: the timing detector's output, and with it the loop gain, grows with the square
  // of the signal level. The loop is made for a biphase signal of about 1 at its peaks; it
  // pulls in within a few seconds from about 0.3 to 8 and becomes unstable above about 10.
  // Throws std::logic_error("No demod info sink has been set") without a demod info sink,
  // and passes on the group decoder's error when no group info sink is connected.
  void DemodulateBlock(float* samples, std::size_t n);

  // Restarts block sync and decoding and clears the info store through the demod sink.
  // The clock loop and the matched filter run on.
  void Reset();
  // Asks for a Reset at the start of the next block (the RDS window's "RESET").
  void RequestExternalReset() noexcept { externalReset_.store(true, std::memory_order_release); }
  // Starts the warm-up count again (chain re-initialisation); once started, the
  // demodulator stays started.
  void RestartWarmUp() noexcept { warmUpCount_ = 0; }

  bool InSync() const noexcept { return sync_.InSync(); }
  // Clock increment ω, radians per sample, within [kMinClockIncrement, kMaxClockIncrement].
  double ClockIncrement() const noexcept { return omega_; }
  // Clock phase φ, radians, in [-π, π) at the start of each sample.
  double ClockPhase() const noexcept { return phase_; }
  int WarmUpCount() const noexcept { return warmUpCount_; }
  bool Started() const noexcept { return started_; }
  int NoSyncCount() const noexcept { return noSyncCount_; }
  const RDSBlockSynchronizer& Synchronizer() const noexcept { return sync_; }
  RDSBlockSynchronizer& Synchronizer() noexcept { return sync_; }
  const RDSGroup& Group() const noexcept { return group_; }

 private:
  void RunClock(const float* samples, std::size_t n);
  // bit from the slicer, with the matched filter's |output| as its confidence.
  void HandleBit(int bit, float confidence);

  RDSBlockSynchronizer sync_;
  RDSGroup group_;
  RDSGroupDecoder decoder_;
  RDSDemodInfoSink* demodSink_ = nullptr;
  bool* carrierSine_ = nullptr;
  FirReal matchedFilter_;

  int warmUpCount_ = 0;
  bool started_ = false;
  int noSyncCount_ = 0;

  double phase_ = 0.0;
  double omega_ = kNominalClockIncrement;
  double timingError_ = 0.0;     // held from one bit strobe to the next
  double midSample_ = 0.0;       // filter output at the last strobe between two bits
  double previousData_ = 0.0;    // filter output at the last bit strobe
  bool armed_ = false;           // the clock has passed its negative half since the last strobe
  bool dataPhase_ = false;       // next strobe is on a bit (true) or between bits (false)

  bool resetRequest_ = true;
  std::atomic<bool> externalReset_{false};
};

}  // namespace zv
