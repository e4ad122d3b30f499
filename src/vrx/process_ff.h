#pragma once

#include <thread>

#include "platform/event.h"

namespace zv {

class RXbase;

// Work a spectrum thread does on each tick: compute and draw one spectrum line, and
// finish the picture when the thread ends. Implemented by the spectrum engines.
class SpectrumPass {
 public:
  virtual ~SpectrumPass() = default;
  virtual void Run() = 0;
  virtual void Finish() = 0;
};

// Tick period of the main spectrum thread, ms: 104 - p/2 for "Refresh Rate" position
// p (0..200, integer division), 100 times longer with the slow setting.
int MainSpectrumPeriodMs(int position, bool slow) noexcept;
// Tick period of the aux spectrum thread, ms: 204 - p, 100 times longer when slow.
int AuxSpectrumPeriodMs(int position, bool slow) noexcept;

// A spectrum thread: sleeps on its stop event with the period as time-out and runs
// its pass on every time-out while the VRX runs. Runs at normal priority so a slow
// display never holds up the audio.
class SpectrumThread {
 public:
  using PeriodFn = int (*)(const RXbase& owner) noexcept;

  ~SpectrumThread() { Join(); }
  void Start();
  // Waits for the thread to end (the owner sets the stop event first).
  void Join();

 protected:
  SpectrumThread(RXbase& owner, SpectrumPass* pass, AutoResetEvent& stopEvent, PeriodFn period)
      : owner_(owner), pass_(pass), stopEvent_(stopEvent), period_(period) {}

 private:
  void Execute();

  RXbase& owner_;
  SpectrumPass* pass_;
  AutoResetEvent& stopEvent_;
  PeriodFn period_;
  std::thread thread_;
};

// Main spectrum thread (TProcessFF1): the whole input band, period from the main refresh
// setting. Ends when `stopEvent` is set.
class MainSpectrumThread final : public SpectrumThread {
 public:
  MainSpectrumThread(RXbase& owner, SpectrumPass* pass, AutoResetEvent& stopEvent);
};

// Aux spectrum thread (TProcessFF2): this VRX's channel, period from the aux refresh setting.
class AuxSpectrumThread final : public SpectrumThread {
 public:
  AuxSpectrumThread(RXbase& owner, SpectrumPass* pass, AutoResetEvent& stopEvent);
};

}  // namespace zv
