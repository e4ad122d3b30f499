#pragma once

#include <cstdint>
#include <thread>

#include "dsp/aligned_vector.h"
#include "dsp/sample_types.h"
#include "dsp/vrx/iq_unpack.h"
#include "input/sample_hub.h"
#include "platform/event.h"

namespace zv {

class RXbase;

// What the chain last saw of its VRX's parameters, and the constants derived from
// them at re-initialisation.
struct ChainState {
  int mode = -1;             // VrxMode; -1 before the first block
  int fmSubMode = 0;
  int vrxRateSps = 0;        // Fv
  int processingRateSps = 0; // 192000 for WFM and SWFM, else Fv
  float inputScale = 0.0f;   // integer input to full scale ±1
};

// The processing thread of one VRX: takes the IQ stream 512 pairs at a time through
// the VRX's own read position and runs the receiver chain on it. Everything it needs
// is allocated here, once; the block path never allocates.
class TProcessIn {
 public:
  explicit TProcessIn(RXbase& owner);
  ~TProcessIn();
  TProcessIn(const TProcessIn&) = delete;
  TProcessIn& operator=(const TProcessIn&) = delete;

  // Launches the thread and returns once it has taken its starting position in the
  // FIFO, so an input started afterwards loses no blocks to this VRX.
  void Start();
  // Waits for the thread to end; the owner sets the stop event first.
  void Join();

  // Runs the chain on the 512 pairs in InputI()/InputQ(), which hold 24-bit values in
  // int32 (or float bits when the source delivers floats). Returns the number of audio
  // samples written at the output device rate (a multiple of 512; 0 while the chain
  // is still filling). Called by the thread; callable directly when it is not running.
  int ProcessIqBlock();

  std::int32_t* InputI() noexcept { return inputI_.data(); }
  std::int32_t* InputQ() noexcept { return inputQ_.data(); }
  // Marks the input block as float bits (ExtIO type 7) rather than 24-bit integers.
  void SetInputIsFloat(bool isFloat) noexcept { inputIsFloat_ = isFloat; }
  const ChainState& Chain() const noexcept { return chain_; }

 private:
  void Execute();
  // Runs the FIFO loop until the backlog is gone; false when the thread must end.
  bool RunFifoLoop();
  // Takes this VRX's next FIFO block and sets the pending sub-block count.
  bool NextBlock();
  void ReleaseBlock();
  // Output queue protection: drop input while the audio output is over-full.
  bool OutputOverflowing() noexcept;

  void SnapshotParameters();
  void Reinitialise();

  RXbase& owner_;
  std::thread thread_;
  AutoResetEvent ready_;

  // Input block: 24-bit values in int32 (I and Q).
  AlignedVector<std::int32_t> inputI_{kChainBlock};
  AlignedVector<std::int32_t> inputQ_{kChainBlock};
  bool inputIsFloat_ = false;
  // The block at the input rate, full scale ±1.
  AlignedVector<cf32> inputBlock_{kChainBlock};

  // FIFO block in hand.
  IqBlockRef block_;
  bool holdingBlock_ = false;
  unsigned subBlocks_ = 0;

  bool skipping_ = false;  // output overflow control
  ChainState chain_;
  bool firstBlock_ = true;
  bool snapshotDue_ = true;
};

}  // namespace zv
