/*
 * Turns refresh slider positions into tick periods and runs the spectrum threads. Each thread
 * waits on its stop event, using the period as the time-out. The main and aux threads differ only
 * in the period function passed to the base.
 */
#include "vrx/process_ff.h"

#include <algorithm>
#include <chrono>

#include "vrx/rx_base.h"

namespace zv {
namespace {

int ClampPosition(int p) noexcept { return std::clamp(p, 0, 200); }

}  // namespace

int MainSpectrumPeriodMs(int position, bool slow) noexcept {
  // With p clamped to 0..200: p = 200 gives 4 ms, p = 0 gives 104, and p = 101 gives 104 - 50 =
  // 54, or 5400 when slow.
  const int t = 104 - ClampPosition(position) / 2;
  return slow ? t * 100 : t;
}

int AuxSpectrumPeriodMs(int position, bool slow) noexcept {
  // p = 200 gives 4 ms, p = 0 gives 204.
  const int t = 204 - ClampPosition(position);
  return slow ? t * 100 : t;
}

void SpectrumThread::Start() { thread_ = std::thread([this] { Execute(); }); }

void SpectrumThread::Join() {
  if (thread_.joinable()) thread_.join();
}

void SpectrumThread::Execute() {
  // The period is read again on every tick so a slider move takes effect at once.
  while (!stopEvent_.Wait(std::chrono::milliseconds(period_(owner_)))) {
    // A time-out while the VRX is stopped or its input paused does nothing.
    if (pass_ != nullptr && owner_.Running() && !owner_.InputPaused()) pass_->Run();
  }
  // Runs once after the stop event, even if no pass ever ran.
  if (pass_ != nullptr) pass_->Finish();
}

MainSpectrumThread::MainSpectrumThread(RXbase& owner, SpectrumPass* pass, AutoResetEvent& stopEvent)
    : SpectrumThread(owner, pass, stopEvent, [](const RXbase& o) noexcept {
        const RXbase::SpectrumRefresh r = o.MainSpectrumRefresh();
        return MainSpectrumPeriodMs(r.position, r.slow);
      }) {}

AuxSpectrumThread::AuxSpectrumThread(RXbase& owner, SpectrumPass* pass, AutoResetEvent& stopEvent)
    : SpectrumThread(owner, pass, stopEvent, [](const RXbase& o) noexcept {
        const RXbase::SpectrumRefresh r = o.AuxSpectrumRefresh();
        return AuxSpectrumPeriodMs(r.position, r.slow);
      }) {}

}  // namespace zv
