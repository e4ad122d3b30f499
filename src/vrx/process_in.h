#pragma once

#include <cstdint>
#include <thread>

#include "dsp/aligned_vector.h"
#include "dsp/audio_finish.h"
#include "dsp/channel_filter.h"
#include "dsp/cx_limit.h"
#include "dsp/demodulator.h"
#include "dsp/downconverter.h"
#include "dsp/fm_afc.h"
#include "dsp/fm_broadcast_chain.h"
#include "dsp/iq_input_converter.h"
#include "dsp/noise_blanker.h"
#include "dsp/noise_reducer.h"
#include "dsp/notch.h"
#include "dsp/squelch.h"
#include "dsp/out_resamp.h"
#include "dsp/overlap_save_filter.h"
#include "dsp/s_meter.h"
#include "dsp/sam_carrier.h"
#include "dsp/sample_types.h"
#include "vrx/iq_unpack.h"
#include "vrx/rx_base.h"
#include "input/sample_hub.h"
#include "rds/rds_demodulator.h"
#include "rds/rds_info_store.h"
#include "platform/event.h"

namespace zv {

class RXbase;

// What the chain last saw of its VRX's parameters, and the constants derived from
// them at re-initialisation.
struct ChainState {
  int mode = -1;             // VrxMode; -1 before the first block
  int fmSubMode = 0;
  int vrxRateSps = 0;        // Fv
  int processingRateSps = 0; // Fc: 192000 for WFM and SWFM, else Fv
  double inputRateSps = 0.0; // Fin the chain was set up for
  float inputScale = 0.0f;   // integer input to full scale ±1
  bool hardwareOffset = false;  // the driver's DC offset applies (ExtIO types 1, 3, 5)
  // False when the input cannot carry the chain (no rate yet, or Fin below Fc): the
  // block then only feeds the main spectrum.
  bool runnable = false;
};

// The ring side of the low-latency audio path (a JACK server carrying both the IQ input
// and the audio) as VRX 0's processing thread sees it. The server's callback fills the
// input rings, plays the output rings and counts the whole blocks waiting; the thread
// moves them through the chain one 512-sample block at a time. One reader (the thread)
// and one writer (the callback) per ring; no call blocks, locks or allocates.
class LowLatencyRings {
 public:
  static constexpr int kBlock = 512;
  virtual ~LowLatencyRings() = default;
  // Takes one of the blocks the callback has counted; false when none is counted.
  virtual bool TakeBlock() noexcept = 0;
  // Whole blocks counted and not yet taken.
  virtual int PendingBlocks() const noexcept = 0;
  // Reads 512 I and 512 Q samples as 24-bit values in int32 (full scale ±8388607);
  // false (nothing read) when fewer than 512 are queued.
  virtual bool ReadInput(std::int32_t* i, std::int32_t* q) noexcept = 0;
  // Queues 512 left and 512 right samples at 24-bit scale for the server to play; false
  // (the audio is lost) when the output rings have no room.
  virtual bool WriteOutput(const std::int32_t* left, const std::int32_t* right) noexcept = 0;
};

// The processing thread of one VRX (TProcessIn): takes the IQ stream 512 pairs at a time
// through the VRX's own read position and runs the receiver chain on it. Everything it
// needs is allocated here, once; the block path never allocates. The chain reads its VRX's
// parameters from one copy taken at the top of each block (ChainParameters), never live.
//
// The chain, per 512-pair input block (rates: Fin input, R1 after the half-rate
// stages, Fv channel, Fout device):
//   parameters → mode/rate snapshot → re-initialisation → filter rebuilds → conversion to ±1 with
//   the skew correction (Fin) → wide noise blanker → main spectrum → mixer and
//   half-rate stages → band limiter (R1) → narrow noise blanker → fractional decimator
//   → [one channel block of 512 at Fv, now and then]:
//   FM AFC → notches → SAM carrier loop → channel filter → aux spectrum → S-meter and
//   squelch decision → AGC and limiter (not FM) → demodulator and audio filters →
//   publish S-meter and AFC → squelch gain → fade-in → noise reduction → volume and
//   output limiter → interpolation to Fout.
// Broadcast FM (WFM, SWFM; the channel block at 192000, no notches or channel filter):
//   FM AFC → aux spectrum → S-meter and squelch decision → discriminator →
//   FmBroadcastChain → [every fourth block, 512 at 48000]: RDS demodulator → stereo:
//   squelch gain, volume, interpolation; mono (and WFM's post-detection band-pass): the
//   mono tail above.
class VrxProcessor {
 public:
  // Largest audio block ProcessIqBlock writes: 512 × Fout / Fv, Fv 12000 → Fout 192000.
  static constexpr std::size_t kMaxOutput = AudioFinisher::kMaxOutput;

  explicit VrxProcessor(RXbase& owner);
  ~VrxProcessor();
  VrxProcessor(const VrxProcessor&) = delete;
  VrxProcessor& operator=(const VrxProcessor&) = delete;

  // Launches the thread and returns once it has taken its starting position in the
  // FIFO, so an input started afterwards loses no blocks to this VRX.
  void Start();
  // Waits for the thread to end; the owner sets the stop event first.
  void Join();

  // Runs the chain on the 512 pairs in InputI()/InputQ(), which hold 24-bit values in
  // int32 (or float bits when the source delivers floats). Returns the number of audio
  // samples written to OutputLeft()/OutputRight() at the output device rate (a multiple
  // of 512; 0 while the decimation is still collecting a channel block). Called by the
  // thread; callable directly when it is not running.
  int ProcessIqBlock();

  std::int32_t* InputI() noexcept { return inputI_.data(); }
  std::int32_t* InputQ() noexcept { return inputQ_.data(); }
  // Marks the input block as float bits (ExtIO type 7) rather than 24-bit integers.
  void SetInputIsFloat(bool isFloat) noexcept { inputIsFloat_ = isFloat; }
  const float* OutputLeft() const noexcept { return outLeft_.data(); }
  const float* OutputRight() const noexcept { return outRight_.data(); }
  const ChainState& Chain() const noexcept { return chain_; }

 private:
  void Execute();
  // Runs the FIFO loop until the backlog is gone; false when the thread must end.
  bool RunFifoLoop();
  // Plays the file block by block while playback is not paused; false when the thread
  // must end.
  bool RunFileLoop();
  // Moves the blocks the low-latency server has counted through the chain, its audio
  // back to the server at the input rate; false when the thread must end.
  bool RunLowLatencyLoop();
  // Hands the input block just unpacked to the raw-input watchers.
  void TapInput() noexcept;
  // The rate of the block in hand, samples/s.
  double BlockRateSps() const noexcept;
  // One block of input taken (processed or dropped): its time goes to the VRX's clock,
  // and a meter reading to the VRX's queue when the clock passes the next mark.
  void CountInputTime() noexcept;
  // Reads the next 512 frames of the VRX's file; false at the end (the VRX has played it
  // out and told the player).
  bool ReadFileBlock(IqFileFeed& feed);
  // Takes this VRX's next FIFO block and sets the pending sub-block count.
  bool NextBlock();
  void ReleaseBlock();
  // Output queue protection: drop input while the audio output is over-full.
  bool OutputOverflowing() noexcept;
  // Hands `count` samples per channel to the output through the rate-steered resampler.
  void DeliverAudio(int count);

  // The chain adopts mode, submode and Fv from the parameters.
  void SnapshotModeAndRate();
  void Reinitialise();
  void RebuildFlaggedFilters();
  // Channel processing at Fv; returns the audio samples produced at Fout.
  int ProcessChannelBlock();
  // Broadcast FM: the channel block at 192000 through the multiplex decoder and RDS.
  int ProcessBroadcastBlock();
  // The mono audio tail from audio_: squelch gain, fade-in, noise reduction, volume,
  // limiter and interpolation to Fout.
  int FinishMono();
  void UpdateAfc();
  // The aux spectrum's feeds: a channel block (scale 1), or FM audio as x + jx with the FM
  // baseband gain.
  void FeedAux(const cf32* x);
  void FeedAuxFmAudio(const float* audio);
  void MeasureAndDecide(const cf32* x);
  void PublishMeasurements();
  DemodSettings DemodulatorSettings() const;
  // Fades the audio in at the next mono block (a pending kRestartFade).
  bool TakeFadeRestart() noexcept;
  FinishSettings FinishingSettings() const;

  RXbase& owner_;
  std::thread thread_;
  AutoResetEvent ready_;

  // Input block: 24-bit values in int32 (I and Q).
  AlignedVector<std::int32_t> inputI_{kChainBlock};
  AlignedVector<std::int32_t> inputQ_{kChainBlock};
  bool inputIsFloat_ = false;
  // The block at the input rate, full scale ±1; at R1; at Fv.
  AlignedVector<cf32> inputBlock_{kChainBlock};
  AlignedVector<cf32> r1Block_{kChainBlock};
  AlignedVector<cf32> channelBlock_{kChainBlock};
  AlignedVector<float> audio_{kChainBlock};
  AlignedVector<float> composite_{kChainBlock};  // broadcast FM multiplex at 192000
  AlignedVector<cf32> auxFeed_{kChainBlock};     // FM audio for the aux spectrum
  // Audio at Fout, and its 16-bit interleaved form for the output.
  AlignedVector<float> outLeft_{kMaxOutput};
  AlignedVector<float> outRight_{kMaxOutput};
  AlignedVector<float> resampledLeft_{kChainBlock};
  AlignedVector<float> resampledRight_{kChainBlock};
  AlignedVector<std::int32_t> pcmLeft_{kChainBlock};
  AlignedVector<std::int32_t> pcmRight_{kChainBlock};
  AlignedVector<std::int16_t> pcmInterleaved_{2 * kChainBlock};

  // Stages.
  IqInputConverter inputConverter_;
  NoiseBlanker wideBlanker_;    // at Fin, before the mixer
  NoiseBlanker narrowBlanker_;  // at R1, after the half-rate stages
  ChannelResponseDesigner designer_;
  Downconverter down_;
  FmAfc afc_;
  CNotchPool notches_;
  Squelch squelch_;
  NoiseReducer noiseReducer_;
  SamCarrierRecovery sam_;
  ChannelFilter channel_;
  SMeter sMeter_;
  CxLimit limit_;
  Demodulator demod_;
  AudioFinisher finisher_;
  OutputResampler outResamp_;
  FmBroadcastChain fmChain_;
  RDSDemodulator rds_;
  HtmlFileInfoSink rdsStore_;
  int rdsFeedCount_ = 0;  // RDS blocks fed since the texts were last copied to the VRX
  int rdsMode_ = 1;       // the RDS mode, adopted at the end of each block for the next

  // FIFO block in hand.
  IqBlockRef block_;
  bool holdingBlock_ = false;
  unsigned subBlocks_ = 0;

  bool skipping_ = false;  // output overflow control
  ChainParameters params_;  // this block's copy of the VRX's parameters
  unsigned pendingWork_ = 0;  // ChainRebuild work taken and not done yet
  ChainState chain_;
  bool firstBlock_ = true;
  bool snapshotDue_ = true;
};

// The name the receiver's original design gives its processing thread.
using TProcessIn = VrxProcessor;

}  // namespace zv
