#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "dsp/modes.h"
#include "dsp/vrx/spectrum_history.h"
#include "platform/event.h"
#include "platform/notifier.h"

namespace zv {

class SampleHub;
class TProcessIn;
class TProcessFF1;
class TProcessFF2;
class SpectrumPass;

inline constexpr int kMaxVrx = 16;

// Samples kept for each spectrum window: enough for the largest FFT.
inline constexpr std::size_t kSpectrumHistorySamples = 131072;

// One virtual receiver: its parameters, the buffers its threads share, and its
// start/stop. Parameters are written by the control thread and read by the processing
// thread once per block; they are atomics (relaxed is enough for values read once a
// block). Changes that need work on the processing side (re-initialisation, filter
// rebuilds) are requested with flags that the processing thread clears.
class RXbase {
 public:
  // Takes the lowest free index 0..15 (with VRXs made and destroyed last-first, the
  // number of VRXs that existed before). Throws std::length_error when 16 exist.
  // The hub and notifier must outlive the VRX.
  RXbase(SampleHub& hub, Notifier& notifier);
  ~RXbase();
  RXbase(const RXbase&) = delete;
  RXbase& operator=(const RXbase&) = delete;

  int Index() const noexcept { return index_; }
  static int Count() noexcept;

  // Starts the spectrum threads, then the processing thread. False when already
  // running or not enabled.
  bool Start();
  // Stops the processing thread first (so no new samples reach the spectrum buffers),
  // then the main and the aux spectrum threads, waiting for each. False when stopped.
  bool Stop();
  bool Running() const noexcept { return running_.load(std::memory_order_acquire); }

  // Spectrum work run by the spectrum threads on their timers (set before Start; may
  // be null). Not owned.
  void SetSpectrumPasses(SpectrumPass* mainPass, SpectrumPass* auxPass) noexcept;

  // --- Parameters (control thread writes, processing thread reads) ---
  std::atomic<int> Mode{kModeSwitching};  // VrxMode; 8 until a mode is applied
  std::atomic<int> FmSubMode{kNfm};
  std::atomic<int> VrxRate{12000};        // Fv, samples/s
  std::atomic<bool> Enabled{true};
  // Re-initialise the chain at its next block (cleared at the end of that block).
  std::atomic<bool> ReinitRequest{true};
  // Spectrum refresh: "Refresh Rate" slider position 0..200 and the ×100 setting.
  std::atomic<int> MainSpectrumSpeed{90};
  std::atomic<bool> MainSpectrumSlow{false};
  std::atomic<int> AuxSpectrumSpeed{110};
  std::atomic<bool> AuxSpectrumSlow{false};

  // --- Counters shared with the input and output sides ---
  // 512-pair sub-blocks of the current FIFO block still to process.
  std::atomic<int> PendingBlocks{0};
  // Buffers queued on this VRX's audio output (written by the output).
  std::atomic<int> QueuedBuffers{0};
  // An audio output is attached; without one (and without a driver plugin source)
  // input blocks are taken and dropped, so the FIFO never backs up.
  std::atomic<bool> OutputOpen{false};

  // --- Status figures (processing thread writes) ---
  std::atomic<std::uint64_t> BlocksProcessed{0};
  std::atomic<std::uint64_t> BlocksDropped{0};   // overflow control or no output
  std::atomic<bool> PriorityRaised{false};       // the processing thread got above-normal
  std::atomic<bool> Faulted{false};              // processing stopped on a routing fault

  // --- Events ---
  AutoResetEvent DataEvent;
  AutoResetEvent StopEvent;
  AutoResetEvent MainSpectrumStop;
  AutoResetEvent AuxSpectrumStop;

  // --- Locks (never two held at once by the processing thread) ---
  std::mutex ParameterLock;    // mode changes and the per-block snapshot
  std::mutex MeasurementLock;  // published S-meter values and filter designs
  std::mutex RdsStatusLock;
  std::mutex RdsTextLock;
  // The spectrum buffers carry their own locks.
  SpectrumHistory MainSpectrum{kSpectrumHistorySamples};
  SpectrumHistory AuxSpectrum{kSpectrumHistorySamples};

  SampleHub& Hub() const noexcept { return hub_; }
  Notifier& Notify() const noexcept { return notifier_; }

 private:
  SampleHub& hub_;
  Notifier& notifier_;
  int index_;
  std::atomic<bool> running_{false};
  SpectrumPass* mainPass_ = nullptr;
  SpectrumPass* auxPass_ = nullptr;
  std::unique_ptr<TProcessFF1> ff1_;
  std::unique_ptr<TProcessFF2> ff2_;
  std::unique_ptr<TProcessIn> processIn_;
};

}  // namespace zv
