#include "vrx/rx_base.h"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "dsp/rds_carrier_loop.h"
#include "vrx/process_ff.h"
#include "vrx/process_in.h"
#include "input/sample_hub.h"

namespace zv {
namespace {

// Which of the 16 VRX indexes are taken (bit i = index i).
std::mutex gIndexMutex;
unsigned gIndexesInUse = 0;

int TakeLowestFreeIndex() {
  std::lock_guard lock(gIndexMutex);
  for (int i = 0; i < kMaxVrx; ++i) {
    if ((gIndexesInUse & (1u << i)) == 0) {
      gIndexesInUse |= 1u << i;
      return i;
    }
  }
  throw std::length_error("at most 16 receivers can exist");
}

void FreeIndex(int index) {
  std::lock_guard lock(gIndexMutex);
  gIndexesInUse &= ~(1u << index);
}

}  // namespace

RXbase::RXbase(SampleHub& hub, const ReceiverSettings& settings, Notifier& notifier)
    : hub_(hub), settings_(settings), notifier_(notifier), index_(TakeLowestFreeIndex()) {
  hub_.AttachReader(index_, &DataEvent);
  // The SAM carrier AGC holds the carrier just below full scale, fast.
  PllAgc.SetCeiling(6.5);
  PllAgc.SetTarget(0.99);
  PllAgc.SetAttack(5.0);
  PllAgc.SetHold(0.0);
  PllAgc.SetRelease(PllAgcReleaseMs(38));
  RdsCarrierLoop::ConfigureAgc(RdsAgc);
  SetAgcMode(kAgcSlow);
}

void RXbase::SetAgcMode(int agcMode) {
  AgcMode.store(agcMode);
  if (agcMode < kAgcFast || agcMode > kAgcSlow) {
    MainAgc.SetOn(false);
    return;
  }
  const AgcTiming& t = AgcTimings[agcMode];
  MainAgc.SetAttack(t.attackMs);
  MainAgc.SetHold(t.holdMs);
  MainAgc.SetRelease(t.releaseMs);
  MainAgc.SetOn(true);
}

RXbase::~RXbase() {
  Stop();
  hub_.DetachReader(index_);
  FreeIndex(index_);
}

int RXbase::Count() noexcept {
  std::lock_guard lock(gIndexMutex);
  return __builtin_popcount(gIndexesInUse);
}

void RXbase::SetSpectrumPasses(SpectrumPass* mainPass, SpectrumPass* auxPass) noexcept {
  mainPass_ = mainPass;
  auxPass_ = auxPass;
}

RXbase::Measurements RXbase::Measured() const {
  std::lock_guard lock(MeasurementLock);
  return measured_;
}

void RXbase::Publish(const Measurements& m) {
  std::lock_guard lock(MeasurementLock);
  measured_ = m;
}

bool RXbase::InputPaused() const {
  PlaybackState* playback = Playback();
  if (playback == nullptr || hub_.Source().kind != IqSourceKind::kWavFile) return false;
  std::lock_guard lock(playback->stateLock);
  return playback->paused;
}

RXbase::FmStatus RXbase::FmStatusNow() const {
  std::lock_guard lock(RdsStatusLock);
  return fmStatus_;
}

void RXbase::PublishFmStatus(const FmStatus& status) {
  std::lock_guard lock(RdsStatusLock);
  fmStatus_ = status;
}

void RXbase::RequestRdsReset() {
  std::lock_guard lock(RdsStatusLock);
  rdsResetRequest_ = true;
}

bool RXbase::TakeRdsResetRequest() {
  std::lock_guard lock(RdsStatusLock);
  return std::exchange(rdsResetRequest_, false);
}

RdsVrxFields RXbase::RdsFieldsNow() const {
  std::lock_guard lock(RdsTextLock);
  return Rds;
}

void RXbase::SetFrequency(std::int64_t frequencyHz) {
  const std::int64_t old = VrxFrequency.exchange(frequencyHz);
  (ActiveVfo.load() == 0 ? VfoA : VfoB).store(static_cast<double>(frequencyHz));
  if (!NotchLock.load()) return;
  const float change = static_cast<float>(frequencyHz - old);
  const float limit = static_cast<float>(VrxRate.load()) / 2.0f;
  float moved[kNotches];
  for (int n = 0; n < kNotches; ++n) {
    moved[n] = NotchFrequency[n].load() - change;
    if (NotchEnabled[n].load() && std::abs(moved[n]) > limit) {
      // A notch would leave the channel: give up the lock rather than lose the notch.
      NotchLock.store(false);
      return;
    }
  }
  for (int n = 0; n < kNotches; ++n) {
    if (NotchEnabled[n].load()) NotchFrequency[n].store(moved[n]);
  }
}

VrxRateChoice RXbase::ApplyVrxRate(double inputRateSps, bool asio) {
  const VrxRateChoice c = ChooseVrxRate(inputRateSps, asio, Mode.load(), FmSubMode.load());
  FmSubMode.store(c.fmSubMode);
  VrxRate.store(c.vrxRateSps);
  MainAgc.SetRate(c.vrxRateSps);
  PllAgc.SetRate(c.vrxRateSps);
  return c;
}

void RXbase::ChangeMode(int mode, int fmSubMode, int samSideband) {
  const ModeKey from{Mode.load(), FmSubMode.load(), SamSideband.load()};
  const ModeKey to{mode, fmSubMode, samSideband};
  {
    std::lock_guard lock(ParameterLock);
    // The chain keeps its previous mode while the new parameters are put in place.
    Mode.store(kModeSwitching);
    const FilterEdges edges =
        edgeMemory_.Switch(from, {FilterLow.load(), FilterHigh.load()}, to, CwPitch.load());
    FilterLow.store(edges.lowHz);
    FilterHigh.store(edges.highHz);
    CwWidth.store(edgeMemory_.CwWidthHz());
    FmSubMode.store(fmSubMode);
    SamSideband.store(samSideband);
    Mode.store(mode);
  }
  const double fin = hub_.Source().rateSps;
  if (fin > 0.0) ApplyVrxRate(fin, hub_.Source().kind == IqSourceKind::kAsio);
  if (from.mode == kModeFm && mode == kModeFm && from.fmSubMode != FmSubMode.load()) {
    ReinitRequest.store(true);
  }
  FilterChanged.store(true);
  SamFilterChanged.store(true);
  IirFiltersChanged.store(true);
  FadeRestart.store(true);
}

void RXbase::SetEdgeMemory(const FilterEdgeMemory& memory) {
  std::lock_guard lock(ParameterLock);
  edgeMemory_ = memory;
}

bool RXbase::Start() {
  if (Running() || !Enabled.load()) return false;
  running_.store(true, std::memory_order_release);
  Faulted.store(false);
  ff1_ = std::make_unique<TProcessFF1>(*this, mainPass_);
  ff2_ = std::make_unique<TProcessFF2>(*this, auxPass_);
  processIn_ = std::make_unique<TProcessIn>(*this);
  ff1_->Start();
  ff2_->Start();
  processIn_->Start();
  return true;
}

bool RXbase::Stop() {
  if (!Running()) return false;
  running_.store(false, std::memory_order_release);
  StopEvent.Set();
  processIn_->Join();
  MainSpectrumStop.Set();
  ff1_->Join();
  AuxSpectrumStop.Set();
  ff2_->Join();
  processIn_.reset();
  ff1_.reset();
  ff2_.reset();
  return true;
}

}  // namespace zv
