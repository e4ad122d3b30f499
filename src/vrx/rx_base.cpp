/*
 * Implements one VRX (RXbase): the constructor takes the lowest free index from a process-wide bit
 * mask and registers a reader with the SampleHub under it, and the destructor stops the VRX and
 * gives both back. Start creates the main spectrum thread, the aux spectrum thread and the
 * processing thread; Stop ends the processing thread first, then each spectrum thread, and
 * destroys all three only after every join. The setters store values in atomics, some of them
 * under parameterLock_, and then set rebuild bits. Once per block the processing thread calls
 * TakeChainParameters, which takes those bits and copies every value. The chain's results come
 * back through Publish, PublishFmStatus and the meter queue, each behind its own lock.
 */
#include "vrx/rx_base.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "dsp/rds_carrier_loop.h"
#include "input/sample_hub.h"
#include "vrx/process_ff.h"
#include "vrx/process_in.h"

namespace zv {
namespace {

// Which of the 16 VRX indexes are taken (bit i = index i).
std::mutex gIndexMutex;
// Bit i is set while VRX index i is taken; Count reports the number of set bits.
unsigned gIndexesInUse = 0;

// Scans upward from 0, so the lowest free index wins: with the mask 0b1011 (indexes 0, 1 and 3
// taken) it returns 2 and the mask becomes 0b1111. When all kMaxVrx bits are set it throws, so
// construction fails before any reader is attached.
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

// Clearing the bit lets the next RXbase constructed take this index again.
void FreeIndex(int index) {
  std::lock_guard lock(gIndexMutex);
  gIndexesInUse &= ~(1u << index);
}

// The notch accessors ignore an out-of-range index; Notch then returns default settings.
bool ValidNotch(int notch) { return notch >= 0 && notch < RXbase::kNotches; }

}  // namespace

RXbase::RXbase(SampleHub& hub, const ReceiverSettings& settings, Notifier& notifier)
    : hub_(hub), settings_(settings), notifier_(notifier), index_(TakeLowestFreeIndex()) {
  // The hub signals dataEvent_ for this reader's index.
  hub_.AttachReader(index_, &dataEvent_);
  // The SAM carrier AGC holds the carrier just below full scale, fast.
  pllAgc_.SetCeiling(6.5);
  pllAgc_.SetTarget(0.99);
  pllAgc_.SetAttack(5.0);
  pllAgc_.SetHold(0.0);
  pllAgc_.SetRelease(PllAgcReleaseMs(38));
  RdsCarrierLoop::ConfigureAgc(rdsAgc_);
  // The main AGC starts on, with the slow timings.
  SetAgcMode(kAgcSlow);
}

// Stopping first ends every thread before the reader is detached and the index is freed.
RXbase::~RXbase() {
  Stop();
  hub_.DetachReader(index_);
  FreeIndex(index_);
}

// Counts VRX objects that exist, whether or not they are running.
int RXbase::Count() noexcept {
  std::lock_guard lock(gIndexMutex);
  return __builtin_popcount(gIndexesInUse);
}

// --- Running ---

bool RXbase::Start() {
  // Returns false when the VRX is already running or is disabled; otherwise the fault flag is
  // cleared for the new run.
  if (Running() || !Enabled()) return false;
  running_.store(true, std::memory_order_release);
  faulted_.store(false);
  // All three thread objects exist before any is started; the processing thread starts last.
  ff1_ = std::make_unique<MainSpectrumThread>(*this, mainPass_, mainSpectrumStop_);
  ff2_ = std::make_unique<AuxSpectrumThread>(*this, auxPass_, auxSpectrumStop_);
  processIn_ = std::make_unique<VrxProcessor>(*this);
  ff1_->Start();
  ff2_->Start();
  processIn_->Start();
  return true;
}

bool RXbase::Stop() {
  if (!Running()) return false;
  // The processing thread is signalled and joined first; each spectrum thread then gets its own
  // stop event and is joined.
  running_.store(false, std::memory_order_release);
  stopEvent_.Set();
  processIn_->Join();
  mainSpectrumStop_.Set();
  ff1_->Join();
  auxSpectrumStop_.Set();
  ff2_->Join();
  // The objects are destroyed only after all three joins.
  processIn_.reset();
  ff1_.reset();
  ff2_.reset();
  return true;
}

bool RXbase::InputPaused() const {
  IqFileFeed* feed = FileFeed();
  // Counts as paused only when the hub's source is a WAV file and this VRX has a file feed that is
  // paused.
  return feed != nullptr && hub_.Source().kind == IqSourceKind::kWavFile && feed->Paused();
}

// --- Mode and rates ---

VrxRateChoice RXbase::SetInputRate(double inputRateSps, bool lowLatency) {
  inputRate_.store(inputRateSps);
  inputLowLatency_.store(lowLatency);
  // The rate choice depends on Fin, latency, mode and FM submode; Fv and the submode it picks are
  // stored, and the main and SAM carrier AGCs are retimed to Fv.
  const VrxRateChoice c = ChooseVrxRate(inputRateSps, lowLatency, Mode(), FmSubMode());
  fmSubMode_.store(c.fmSubMode);
  vrxRate_.store(c.vrxRateSps);
  mainAgc_.SetRate(c.vrxRateSps);
  pllAgc_.SetRate(c.vrxRateSps);
  return c;
}

void RXbase::ChangeMode(int mode, int fmSubMode, int samSideband) {
  // The old key is read before the lock, so Switch can map the current edges from the old mode to
  // the new one.
  const ModeKey from{Mode(), FmSubMode(), SamSideband()};
  const ModeKey to{mode, fmSubMode, samSideband};
  {
    std::lock_guard lock(parameterLock_);
    // The chain keeps its previous mode while the new parameters are put in place.
    mode_.store(kModeSwitching);
    const FilterEdges edges = edgeMemory_.Switch(from, FilterEdgesHz(), to, CwPitchHz());
    filterLow_.store(edges.lowHz);
    filterHigh_.store(edges.highHz);
    fmSubMode_.store(fmSubMode);
    samSideband_.store(samSideband);
    // TakeChainParameters copies under the same lock, so a block sees either all of the old mode,
    // edges and submode or all of the new.
    mode_.store(mode);
  }
  const double fin = InputRateSps();
  // Fv depends on the mode, so it is chosen again when a rate is known; with Fin 0 it waits for
  // SetInputRate.
  if (fin > 0.0) SetInputRate(fin, inputLowLatency_.load());
  // Compares against the submode SetInputRate may just have chosen; a change within FM needs a
  // full re-initialisation.
  if (from.mode == kModeFm && mode == kModeFm && from.fmSubMode != FmSubMode()) RequestReinit();
  // FM and USER audio comes out of a discriminator or the user's own chain: no fade-in.
  const bool fade = mode != kModeFm && mode != kModeUser;
  RequestRebuild(kRebuildChannelFilter | kRebuildSamFilter | kRebuildIirFilters | (fade ? kRestartFade : 0u));
}

void RXbase::ForgetMode() {
  std::lock_guard lock(parameterLock_);
  mode_.store(kModeSwitching);
}

void RXbase::SetEdgeMemory(const FilterEdgeMemory& memory) {
  std::lock_guard lock(parameterLock_);
  edgeMemory_ = memory;
}

// --- Tuning ---

void RXbase::SetTuning(double offsetHz, std::int64_t frequencyHz) {
  tuneOffset_.store(offsetHz);
  const std::int64_t old = frequency_.exchange(frequencyHz);
  // The active VFO follows the new frequency whether or not the notches are locked.
  SetVfoHz(ActiveVfo(), static_cast<double>(frequencyHz));
  if (!NotchLock()) return;
  // Notches move against the tuning change. With Fv 12000 the limit is 6000 Hz: tuning up 1000 Hz
  // moves a notch at 1500 Hz to 500 Hz, but one at -5500 Hz would reach -6500 Hz and drop the
  // lock.
  const float change = static_cast<float>(frequencyHz - old);
  const float limit = static_cast<float>(VrxRateSps()) / 2.0f;
  // Every enabled notch is checked before any is stored, so either all of them move or none do.
  float moved[kNotches];
  for (int n = 0; n < kNotches; ++n) {
    moved[n] = notchFrequency_[n].load() - change;
    if (notchEnabled_[n].load() && std::abs(moved[n]) > limit) {
      // A notch would leave the channel: give up the lock rather than lose the notch.
      notchLock_.store(false);
      return;
    }
  }
  for (int n = 0; n < kNotches; ++n) {
    if (notchEnabled_[n].load()) notchFrequency_[n].store(moved[n]);
  }
}

// --- Filters and options: values first, then the work they need ---

void RXbase::SetFilterEdges(float lowHz, float highHz) {
  {
    std::lock_guard lock(parameterLock_);
    filterLow_.store(lowHz);
    filterHigh_.store(highHz);
  }
  // The rebuild bit is set after the edges are stored, which matches the order TakeChainParameters
  // relies on.
  RequestRebuild(kRebuildChannelFilter);
}

void RXbase::SetAfLevel(int position, float volume) noexcept {
  afLevelPosition_.store(position);
  volume_.store(volume);
}

void RXbase::SetSquelchLevel(int position, float levelDb) noexcept {
  squelchPosition_.store(position);
  squelchLevel_.store(levelDb);
}

void RXbase::SetAgcMode(int agcMode) {
  agcMode_.store(agcMode);
  // Any mode outside fast…slow switches the main AGC off and leaves its timings untouched.
  if (agcMode < kAgcFast || agcMode > kAgcSlow) {
    mainAgc_.SetOn(false);
    return;
  }
  // agcTimings_ is indexed by the AGC mode.
  const AgcTiming& t = agcTimings_[agcMode];
  mainAgc_.SetAttack(t.attackMs);
  mainAgc_.SetHold(t.holdMs);
  mainAgc_.SetRelease(t.releaseMs);
  mainAgc_.SetOn(true);
}

void RXbase::SetAgcCeiling(double x) {
  // One value serves as both the AGC ceiling and its fixed gain.
  mainAgc_.SetCeiling(x);
  mainAgc_.SetFixedGain(x);
}

void RXbase::RestartAgc() {
  // Switching the AGC off and then applying the current mode again restarts it; in an off mode it
  // stays off.
  mainAgc_.SetOn(false);
  SetAgcMode(AgcMode());
}

void RXbase::SetNrLevel(float level) noexcept {
  nrLevel_.store(level);
  RequestRebuild(kNrLevelChanged);
}

NotchSettings RXbase::Notch(int notch) const noexcept {
  if (!ValidNotch(notch)) return {};
  return {notchEnabled_[notch].load(), notchFrequency_[notch].load(), notchWidth_[notch].load()};
}

void RXbase::SetNotch(int notch, bool on) noexcept {
  if (ValidNotch(notch)) notchEnabled_[notch].store(on);
}

void RXbase::SetNotchFrequency(int notch, float hz) noexcept {
  if (ValidNotch(notch)) notchFrequency_[notch].store(hz);
}

void RXbase::SetNotchWidth(int notch, float hz) noexcept {
  if (ValidNotch(notch)) notchWidth_[notch].store(hz);
}

void RXbase::SetCwPeak(bool on) noexcept {
  cwPeakOn_.store(on);
  // On/off switches restart the fade, while changes to a value request a rebuild of the filter it
  // feeds.
  RestartFade();
}

void RXbase::SetCwPeakRadius(float radius) noexcept {
  cwPeakRadius_.store(radius);
  RequestRebuild(kRebuildChannelFilter);
}

void RXbase::SetAmSoft(bool on) noexcept {
  amSoftOn_.store(on);
  RestartFade();
}

void RXbase::SetAmSoftCutoff(float hz) noexcept {
  amSoftCutoff_.store(hz);
  RequestRebuild(kRebuildAmSoft);
}

void RXbase::SetPdbpf(bool on) noexcept {
  pdbpfOn_.store(on);
  RestartFade();
}

void RXbase::SetPdbpfEdges(float lowHz, float highHz) {
  {
    std::lock_guard lock(parameterLock_);
    pdbpfLow_.store(lowHz);
    pdbpfHigh_.store(highHz);
  }
  RequestRebuild(kRebuildPdbpf);
}

void RXbase::SetDeemph(bool on) noexcept {
  deemphOn_.store(on);
  RestartFade();
}

void RXbase::SetDeemphMode(int deemphMode) noexcept {
  deemphMode_.store(deemphMode);
  // Only broadcast FM builds its de-emphasis from the mode; the other modes keep theirs.
  if (IsBroadcastFm(Mode(), FmSubMode())) RequestRebuild(kRebuildIirFilters);
}

void RXbase::RequestRdsReset() {
  // Stays set until the chain clears it through TakeRdsResetRequest.
  std::lock_guard lock(rdsStatusLock_);
  rdsResetRequest_ = true;
}

void RXbase::SetMainSpectrumRefresh(int position, bool slow) noexcept {
  mainSpectrumSpeed_.store(position);
  mainSpectrumSlow_.store(slow);
}

void RXbase::SetAuxSpectrumRefresh(int position, bool slow) noexcept {
  auxSpectrumSpeed_.store(position);
  auxSpectrumSlow_.store(slow);
}

// --- Published by the chain ---

RXbase::Measurements RXbase::Measured() const {
  std::lock_guard lock(measurementLock_);
  return measured_;
}

int RXbase::TakeMeterReadings(MeterReading* out, int max) noexcept {
  // Reads at most max readings; returns 0 when the queue is empty or the read fails.
  const int n = std::min(max, meterReadings_.Count());
  return n > 0 && meterReadings_.Read(out, n) ? n : 0;
}

void RXbase::Publish(const Measurements& m) {
  std::lock_guard lock(measurementLock_);
  measured_ = m;
}

RXbase::FmStatus RXbase::FmStatusNow() const {
  std::lock_guard lock(rdsStatusLock_);
  return fmStatus_;
}

void RXbase::PublishFmStatus(const FmStatus& status) {
  std::lock_guard lock(rdsStatusLock_);
  fmStatus_ = status;
}

bool RXbase::TakeRdsResetRequest() {
  std::lock_guard lock(rdsStatusLock_);
  // Returns the flag and clears it, so each reset request is acted on once.
  return std::exchange(rdsResetRequest_, false);
}

RdsVrxFields RXbase::RdsFieldsNow() const {
  std::lock_guard lock(rdsTextLock_);
  return rds_;
}

// --- The processing thread's side ---

unsigned RXbase::TakeChainParameters(ChainParameters& p) {
  // The work first: values stored before a bit was set are then certainly seen below.
  const unsigned work = rebuild_.exchange(0, std::memory_order_acq_rel);
  // The lock covers the whole copy, so values stored together under parameterLock_ (mode, submode,
  // filter edges) arrive as a set; the other fields are copied as each one stands.
  std::lock_guard lock(parameterLock_);
  constexpr auto r = std::memory_order_relaxed;
  p.mode = mode_.load(r);
  p.fmSubMode = fmSubMode_.load(r);
  p.samSideband = samSideband_.load(r);
  p.vrxRateSps = vrxRate_.load(r);
  p.outRateSps = outRate_.load(r);
  p.tuneOffsetHz = tuneOffset_.load(r);
  p.pendingTuneCorrectionHz = pendingTuneCorrection_.load(r);
  p.filterLowHz = filterLow_.load(r);
  p.filterHighHz = filterHigh_.load(r);
  p.mfTaps = mfTaps_.load(r);
  p.cwPitchHz = cwPitch_.load(r);
  p.volume = volume_.load(r);
  p.mute = mute_.load(r);
  p.transmitMute = transmitMute_.load(r);
  p.outRouting = outRouting_.load(r);
  p.lockOutResampler = lockOutResampler_.load(r);
  p.hpCutoffHz = hpCutoff_.load(r);
  p.pllFilterHz = pllFilterHz_.load(r);
  p.pllFast = pllFast_.load(r);
  p.fmAfcOn = fmAfcOn_.load(r);
  p.deemphOn = deemphOn_.load(r);
  p.deemphMode = deemphMode_.load(r);
  p.pdbpfOn = pdbpfOn_.load(r);
  p.pdbpfLowHz = pdbpfLow_.load(r);
  p.pdbpfHighHz = pdbpfHigh_.load(r);
  p.fmMono = fmMono_.load(r);
  p.fmSnrOn = fmSnrOn_.load(r);
  p.fmSnrLevel = fmSnrLevel_.load(r);
  p.rdsMode = rdsMode_.load(r);
  p.amSoftOn = amSoftOn_.load(r);
  p.amSoftCutoffHz = amSoftCutoff_.load(r);
  p.cwPeakOn = cwPeakOn_.load(r);
  p.cwPeakRadius = cwPeakRadius_.load(r);
  p.nbMode = nbMode_.load(r);
  p.nbThreshold = nbThreshold_.load(r);
  p.nrOn = nrOn_.load(r);
  p.nrLevel = nrLevel_.load(r);
  for (int n = 0; n < kNotches; ++n) {
    p.notches[n] = {notchEnabled_[n].load(r), notchFrequency_[n].load(r), notchWidth_[n].load(r)};
  }
  p.squelchOn = squelchOn_.load(r);
  p.squelchLevelDb = squelchLevel_.load(r);
  p.sMeterRms = sMeterRms_.load(r);
  p.sMeterHold = sMeterHold_.load(r);
  p.auxFeedBeforeFilter = auxFeedBeforeFilter_.load(r);
  p.auxFmAudio = auxFmAudio_.load(r);
  // The receiver-wide settings are read on every block, so every VRX picks up their changes at its
  // next block.
  p.skew = settings_.Skew.Current();
  p.channelMode = settings_.ChannelMode.load(r);
  p.swapIq = settings_.SwapIq.load(r);
  p.loCalibrationPpm = settings_.LoCalibrationPpm.load(r);
  p.sMeterCalibrationDb = settings_.SMeterCalibrationDb.load(r);
  // The caller gets the work bits cleared above and must carry out that work, because rebuild_ no
  // longer holds them.
  return work;
}

}  // namespace zv
