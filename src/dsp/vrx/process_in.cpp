#include "dsp/vrx/process_in.h"

#include <chrono>

#include "dsp/vrx/rx_base.h"
#include "platform/thread_priority.h"

namespace zv {
namespace {

// Output overflow control, in queued audio buffers: at the high mark input is dropped
// until the output has drained to the low mark, so a device that plays slower than the
// input arrives loses whole blocks now and then instead of building an ever longer delay.
constexpr int kQueueHighMark = 30;
constexpr int kQueueLowMark = 20;

// A wait that returns neither event re-checks the FIFO: a missed wake-up costs at most
// this long.
constexpr std::chrono::milliseconds kWakeCheck{200};

// 2^-23: 24-bit full scale to ±1.
constexpr float kInt24Scale = 1.0f / 8388608.0f;
// ExtIO type 1 drivers deliver 16-bit samples hotter than the others by 10 dB.
constexpr float kExtIoType1Trim = 0.3162255f;

}  // namespace

TProcessIn::TProcessIn(RXbase& owner) : owner_(owner) {
  owner_.DataEvent.Reset();
  owner_.StopEvent.Reset();
}

TProcessIn::~TProcessIn() { Join(); }

void TProcessIn::Start() {
  thread_ = std::thread([this] { Execute(); });
  // Bounded: a thread that cannot even start within this time is not worth waiting for;
  // it will still take its position when it runs.
  ready_.Wait(std::chrono::seconds(5));
}

void TProcessIn::Join() {
  if (thread_.joinable()) thread_.join();
}

void TProcessIn::Execute() {
  owner_.PriorityRaised.store(SetCurrentThreadPriority(ThreadPriority::kAboveNormal));
  SampleHub& hub = owner_.Hub();
  // Start with the next block to arrive, not with whatever other VRXs left queued.
  const IqSourceKind kind = hub.Source().kind;
  if (kind == IqSourceKind::kSoundCard || kind == IqSourceKind::kExtIo) hub.Resync(owner_.Index());
  owner_.DataEvent.Reset();
  ready_.Set();

  for (;;) {
    // Stop first: a stop request is never hidden behind queued data.
    if (WaitEither(owner_.StopEvent, owner_.DataEvent, kWakeCheck) == WaitResult::kFirst) break;
    const IqSourceKind source = hub.Source().kind;
    if (source != IqSourceKind::kSoundCard && source != IqSourceKind::kExtIo) continue;
    if (!RunFifoLoop()) break;
  }
  ReleaseBlock();
  owner_.PendingBlocks.store(0);
}

bool TProcessIn::RunFifoLoop() {
  for (;;) {
    // Checked between blocks so a stop during a long backlog ends the thread promptly.
    if (owner_.StopEvent.TryWait()) return false;
    if (owner_.PendingBlocks.load(std::memory_order_relaxed) == 0 && !NextBlock()) return true;

    const int pending = owner_.PendingBlocks.load(std::memory_order_relaxed);
    const unsigned sub = subBlocks_ - static_cast<unsigned>(pending);
    if (!Unpack512(block_.data, block_.format, sub, inputI_.data(), inputQ_.data())) {
      // Sound-card based driver types never deliver through a FIFO; if one does, the
      // routing is broken and processing this VRX any further would play garbage.
      owner_.Notify().ShowError("System Error....!!! ExtIO asserted, while it shouldn't");
      owner_.Faulted.store(true);
      return false;
    }
    inputIsFloat_ = block_.format == IqSampleFormat::kFloat32;
    owner_.PendingBlocks.store(pending - 1, std::memory_order_relaxed);
    if (pending == 1) ReleaseBlock();

    // Without an output there is nobody to play to (a driver plugin source is still
    // processed: it may be fed back its own data). Take the block anyway so the FIFO
    // position keeps up.
    const bool extIo = block_.kind == IqSourceKind::kExtIo;
    if ((!owner_.OutputOpen.load(std::memory_order_relaxed) && !extIo) || OutputOverflowing()) {
      owner_.BlocksDropped.fetch_add(1, std::memory_order_relaxed);
      continue;
    }
    ProcessIqBlock();
    owner_.BlocksProcessed.fetch_add(1, std::memory_order_relaxed);
  }
}

bool TProcessIn::NextBlock() {
  ReleaseBlock();
  if (!owner_.Hub().TakeBlock(owner_.Index(), block_)) return false;
  holdingBlock_ = true;
  subBlocks_ = block_.blockSize / kChainBlock;
  owner_.PendingBlocks.store(static_cast<int>(subBlocks_), std::memory_order_relaxed);
  return true;
}

void TProcessIn::ReleaseBlock() {
  if (!holdingBlock_) return;
  owner_.Hub().Release(owner_.Index());
  holdingBlock_ = false;
}

bool TProcessIn::OutputOverflowing() noexcept {
  const int queued = owner_.QueuedBuffers.load(std::memory_order_relaxed);
  if (queued >= kQueueHighMark) skipping_ = true;
  if (skipping_ && queued <= kQueueLowMark) skipping_ = false;
  return skipping_;
}

int TProcessIn::ProcessIqBlock() {
  // 1. Parameter snapshot.
  const bool reinitRequested = owner_.ReinitRequest.load(std::memory_order_acquire);
  if (snapshotDue_ || reinitRequested) SnapshotParameters();
  // 2. Re-initialisation on the first block, after a rate change, or on request.
  if (firstBlock_ || reinitRequested) Reinitialise();

  // 6. Conversion to complex at full scale ±1, at the input rate.
  IqToComplex(inputI_.data(), inputQ_.data(), inputIsFloat_, chain_.inputScale, inputBlock_.data());

  // 8. Main spectrum feed: the whole input band.
  owner_.MainSpectrum.Append(inputBlock_.data(), kChainBlock);

  // The request stays set during the block that performs it.
  if (reinitRequested) owner_.ReinitRequest.store(false, std::memory_order_release);
  return 0;
}

void TProcessIn::SnapshotParameters() {
  std::lock_guard lock(owner_.ParameterLock);
  const int mode = owner_.Mode.load(std::memory_order_relaxed);
  // A mode change in progress keeps the previous mode for this block.
  if (mode != kModeSwitching) chain_.mode = mode;
  chain_.fmSubMode = owner_.FmSubMode.load(std::memory_order_relaxed);
  const int rate = owner_.VrxRate.load(std::memory_order_relaxed);
  if (rate != chain_.vrxRateSps) firstBlock_ = true;
  chain_.vrxRateSps = rate;
  snapshotDue_ = false;
}

void TProcessIn::Reinitialise() {
  const IqSource source = owner_.Hub().Source();
  chain_.inputScale = (source.kind == IqSourceKind::kExtIo && source.extIoType == 1)
                          ? kInt24Scale * kExtIoType1Trim
                          : kInt24Scale;
  chain_.processingRateSps = IsBroadcastFm(chain_.mode, chain_.fmSubMode) ? 192000 : chain_.vrxRateSps;
  firstBlock_ = false;
}

}  // namespace zv
