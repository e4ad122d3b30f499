/*
 * Hosts one hardware driver plugin: it converts between receiver and hardware LO, loads and
 * initialises the library, and makes the driver either the sample source or a companion tuner for
 * the sound card. The driver's callback has no context, so it reaches the host through a
 * file-scope pointer guarded by one mutex. Status notices only set atomic flags, and data blocks
 * are re-cut into FIFO blocks and written to the hub. IdleTick runs on the control thread,
 * consumes those flags and pushes LO, tune and filter changes back to the driver, each only when
 * it differs from the value last sent. Load must come before Select, and Start only succeeds after
 * Select has made a sample-delivering driver active.
 */
#include "extio/extio_host.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "dsp/modes.h"

namespace zv {
namespace {

// Upper bound of any LO exchanged with the hardware: HardwareLoToSend refuses values above it and
// LoFromHardware clamps to it.
constexpr double kMaxLoHz = 2000000000.0;
// A filter the driver asks for keeps at least this much on each side of its centre, Hz.
constexpr float kMinHalfWidthHz = 5.0f;
// CW pitches a driver may set, Hz.
constexpr int kMinPitchHz = 100, kMaxPitchHz = 3000;

// The driver's callback carries no context, so the host it reaches is this one. The lock
// serialises callbacks from any number of driver threads with the host's start, stop,
// load and shutdown: a callback never sees a host or FIFO half set up or torn down.
std::mutex callbackMutex;
ExtIoHost* callbackHost = nullptr;

// Bytes of one complex pair in the driver's type. It is 0 for the tuning-only sound-card types and
// for unknown types, which is how DeliversSamples tells them apart.
unsigned PairBytesOfType(int type) {
  switch (type) {
    case extio::kTypeSdr14:
    case extio::kTypeInt16: return 4;
    case extio::kTypeInt24: return 6;
    case extio::kTypeInt32:
    case extio::kTypeFloat32: return 8;
    default: return 0;
  }
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

// Example: LO 144,100,000 with a converter at 116,000,000, not inverted, gives 28,100,000 Hz; at
// +10 ppm that becomes 28,100,281. The negated range test also rejects NaN, and an inverted
// converter below the LO gives a negative value, which is refused.
std::optional<long> HardwareLoToSend(double loHz, const LoTransferSettings& s) {
  double hw = loHz;
  if (s.offsetSelected) hw = s.inverted ? s.offsetHz - loHz : loHz - s.offsetHz;
  const double sent = std::trunc(hw * (1.0 + s.calibrationPpm * 1e-6) + 0.5);
  if (!(sent >= 0.0 && sent <= kMaxLoHz)) return std::nullopt;
  return static_cast<long>(sent);
}

// The calibration is removed by subtracting raw·ppm·1e-6. Example: 28,100,281 at 10 ppm gives
// about 28,099,999.997, plus a 116,000,000 offset gives about 144,099,999.997.
double LoFromHardware(long reportedHz, const LoTransferSettings& s) {
  const double raw = static_cast<double>(reportedHz);
  const double hw = raw - raw * s.calibrationPpm * 1e-6;
  double lo = hw;
  if (s.offsetSelected) lo = s.inverted ? s.offsetHz - hw : s.offsetHz + hw;
  return std::clamp(lo, 0.0, kMaxLoHz);
}

ExtIoHost::ExtIoHost(InputEngine& engine, Notifier& notifier) : engine_(engine), notifier_(notifier) {}

ExtIoHost::~ExtIoHost() { Shutdown(); }

// Fails when this host already has a library loaded or another host owns the callback. It returns
// true once the library loads even if InitHW fails, because Select retries Init later.
// callbackHost is set before Init registers the callback, so the first callback already finds this
// host.
bool ExtIoHost::Load(const std::string& path) {
  if (library_.Loaded()) return false;
  {
    std::lock_guard lock(callbackMutex);
    if (callbackHost != nullptr) return false;
  }
  std::string error;
  if (!library_.Load(path, error)) return false;
  baseName_ = ExtIoBaseName(path);
  {
    std::lock_guard lock(callbackMutex);
    callbackHost = this;
  }
  Init();
  return true;
}

// SetCallback is registered even when InitHW reports failure.
bool ExtIoHost::Init() {
  char name[extio::kNameBytes + 1] = {};
  char model[extio::kNameBytes + 1] = {};
  int type = 0;
  initialised_ = library_.Entry().InitHW(name, model, type);
  // A driver that forgets the terminator still ends inside our buffers.
  name[extio::kNameBytes] = model[extio::kNameBytes] = '\0';
  hardwareName_ = name;
  hardwareModel_ = model;
  type_ = type;
  library_.Entry().SetCallback(&ExtIoHost::Callback);
  SetCaption(hardwareName_);
  // The caption set just above is not counted, so CaptionChanges counts only the changes after
  // load.
  std::lock_guard lock(captionMutex_);
  captionChanges_ = 0;
  return initialised_;
}

bool ExtIoHost::DeliversSamples() const noexcept { return PairBytesOfType(type_) != 0; }

std::string ExtIoHost::Caption() const {
  std::lock_guard lock(captionMutex_);
  return caption_;
}

int ExtIoHost::CaptionChanges() const {
  std::lock_guard lock(captionMutex_);
  return captionChanges_;
}

// Setting the same text again leaves the counter alone.
void ExtIoHost::SetCaption(const std::string& text) {
  std::lock_guard lock(captionMutex_);
  if (text == caption_) return;
  caption_ = text;
  ++captionChanges_;
}

bool ExtIoHost::Select() {
  if (!library_.Loaded()) return false;
  const ExtIoEntryPoints& e = library_.Entry();
  // When already active, this only shows the driver's window and repeats the earlier answer.
  if (active_.load()) {
    if (e.ShowGUI != nullptr) e.ShowGUI();
    return samplesFromDriver_;
  }
  // The engine is stopped so the source can change. Whether it ran is kept so it can be restarted
  // on the driver at the end.
  const bool wasRunning = engine_.Running();
  StopEngine();
  if (!initialised_ && !Init()) return false;
  if (!opened_) {
    if (!e.OpenHW()) return false;
    opened_ = true;
  }
  long rate = 0;
  if (DeliversSamples()) {
    // Without its rate the stream cannot be demodulated: guessing one would play every
    // station at the wrong frequency.
    if (e.GetHWSR == nullptr) {
      notifier_.ShowError("The hardware driver " + baseName_ +
                          " does not report its sample rate and cannot be used");
      return false;
    }
    rate = e.GetHWSR();
    if (rate < 8000) {
      notifier_.ShowError("The hardware reports a sample rate of " + std::to_string(rate) +
                          " samples/s; 8000 or more is needed");
      return false;
    }
  }
  // From here on, callbacks are no longer discarded as inactive.
  active_.store(true);
  samplesFromDriver_ = DeliversSamples();
  if (samplesFromDriver_) {
    // The band edges sent with the LO depend on the rate: take it first.
    engine_.SelectDevice(InputSource::kExtIo, this, nullptr);
    engine_.SetDeviceRate(static_cast<double>(rate));
  }
  TransferLo();
  if (e.TuneChanged != nullptr) {
    RXbase& v0 = engine_.Vrx(0);
    // Rounds half up, e.g. offset 12,345.6 plus LO 7,000,000 gives 7,012,346. It is stored so
    // IdleTick only resends a changed value.
    sentTuneHz_ = static_cast<long long>(std::trunc(v0.TuneOffsetHz() + engine_.Lo() + 0.5));
    e.TuneChanged(static_cast<long>(sentTuneHz_));
  }
  engine_.Vrx(0).SetRawDataTap(this);
  // A tuning-only driver becomes the companion tuner and the engine stays stopped. The false
  // return tells the caller to select the sound card.
  if (!samplesFromDriver_) {
    engine_.SetCompanionTuner(this);
    return false;
  }
  if (wasRunning) StartEngine();
  return true;
}

void ExtIoHost::Deselect() {
  if (!active_.load()) return;
  // Stops the engine only while it runs on the driver.
  if (engine_.Source() == InputSource::kExtIo) StopEngine();
  if (library_.Entry().HideGUI != nullptr) library_.Entry().HideGUI();
  if (!samplesFromDriver_) StopEngine();  // it tunes for a running sound card
  active_.store(false);
  samplesFromDriver_ = false;
  engine_.SetCompanionTuner(nullptr);
  engine_.Vrx(0).SetRawDataTap(nullptr);
}

// Clearing callbackHost before CloseHW means later callbacks return at once without touching this
// host or its FIFO.
void ExtIoHost::Shutdown() {
  if (!library_.Loaded()) return;
  // Nothing may run on the driver once it is closed.
  if (engine_.Running() && (engine_.Source() == InputSource::kExtIo || active_.load())) StopEngine();
  Deselect();
  {
    std::lock_guard lock(callbackMutex);
    if (callbackHost == this) callbackHost = nullptr;
  }
  // That driver wants CloseHW whenever it was loaded, opened or not.
  if (opened_ || baseName_ == "ExtIO_perseus") library_.Entry().CloseHW();
  Pause(kUnloadPauseMs);
  library_.Unload();
  // Cleared so a later Load and Select start from InitHW and OpenHW again.
  initialised_ = opened_ = false;
}

bool ExtIoHost::Start(double rateSps, double loHz, IqSource& stream) {
  if (!active_.load() || !samplesFromDriver_) return false;
  const ExtIoEntryPoints& e = library_.Entry();
  // The hardware starts where the LO transfer would tune it (converter and calibration
  // applied), not at the receiver's own LO.
  const std::optional<long> hw = HardwareLoToSend(loHz, LoTransfer);
  // When the transferred LO is out of range, the receiver LO, truncated, is sent instead.
  const int block = e.StartHW(hw.value_or(static_cast<long>(std::trunc(loHz))));
  if (block < 1) {
    notifier_.ShowError("The hardware (" + hardwareName_ + ") did not start");
    return false;
  }
  // StartHW succeeded here, so the driver is stopped again before refusing.
  if (block < kMinBlock || block > kMaxBlock) {
    e.StopHW();
    notifier_.ShowError("The hardware delivers blocks of " + std::to_string(block) + " samples; " +
                        std::to_string(kMinBlock) + " to " + std::to_string(kMaxBlock) + " are supported");
    return false;
  }
  sentLoHz_ = loHz;
  {
    // Changed under the callback lock so a callback never sees a new size with the old staging
    // buffer.
    std::lock_guard lock(callbackMutex);
    driverBlock_ = block;
    pairBytes_ = PairBytesOfType(type_);
    // Rounded down to whole sub-blocks, e.g. with 512-pair sub-blocks a driver block of 1300 gives
    // FIFO blocks of 1024.
    fifoBlockPairs_ = static_cast<unsigned>(block) - static_cast<unsigned>(block) % SampleHub::kSubBlock;
    staging_.assign(std::size_t{fifoBlockPairs_} * pairBytes_, 0);
    stagedPairs_ = 0;
  }
  stream = {IqSourceKind::kExtIo, type_, FormatOfExtIoType(type_), fifoBlockPairs_, rateSps};
  return true;
}

void ExtIoHost::StartTuner(double loHz) {
  // The samples come through the sound card: the block size answered is of no use.
  const std::optional<long> hw = HardwareLoToSend(loHz, LoTransfer);
  library_.Entry().StartHW(hw.value_or(static_cast<long>(std::trunc(loHz))));
  sentLoHz_ = loHz;
}

void ExtIoHost::StopTuner() {
  Pause(kStopPauseMs);
  library_.Entry().StopHW();
}

// Until this is called, OnData discards every block.
void ExtIoHost::Attach(SampleHub& hub) {
  std::lock_guard lock(callbackMutex);
  hub_ = &hub;
}

// The hub is cleared and partial staging dropped before the pause, so blocks arriving during it
// are discarded rather than written.
void ExtIoHost::Stop() {
  {
    std::lock_guard lock(callbackMutex);
    hub_ = nullptr;
    stagedPairs_ = 0;
  }
  Pause(kStopPauseMs);
  library_.Entry().StopHW();
}

// The lock is held for the whole call, so OnStatus and OnData never overlap each other or Start,
// Stop, Load or Shutdown. A negative count is a status notice; while inactive, data blocks are
// counted as ignored and notices dropped.
int ExtIoHost::Callback(int count, int status, float iqOffset, void* data) {
  std::lock_guard lock(callbackMutex);
  ExtIoHost* host = callbackHost;
  if (host == nullptr) return 0;
  if (!host->active_.load()) {
    if (count >= 0) host->ignoredBlocks_.fetch_add(1, std::memory_order_relaxed);
    return 0;
  }
  if (count < 0) {
    host->OnStatus(status);
  } else {
    host->OnData(count, iqOffset, data);
  }
  return 0;
}

// For type 1, codes 0 to 4 report the radio's state: 0 off, 1 ready, 2 and 4 connected, 3 restart.
// The caption changes only when the code differs from the previous one. The generic notice codes
// start at 100, so they never collide with these.
void ExtIoHost::OnStatus(int status) {
  currentStatus_ = status;
  if (type_ == extio::kTypeSdr14) {
    const bool changed = status != lastStatus_;
    switch (status) {
      case 0:
        notices_.disconnected.store(true);
        if (changed) SetCaption(kNotConnectedCaption);
        break;
      case 1:
        notices_.disconnected.store(false);
        // The caption keeps the first six characters of the name, e.g. "ABCDEFGH" gives "ABCDEF
        // Ready".
        if (changed) SetCaption(hardwareName_.substr(0, 6) + " Ready");
        break;
      case 2:
      case 4: notices_.disconnected.store(false); break;
      case 3: notices_.restartRequested.store(true); break;
      default: break;
    }
    lastStatus_ = status;
  }
  switch (status) {
    case extio::kStatusSampleRateChanged: notices_.rateChanged.store(true); break;
    case extio::kStatusLoChanged: notices_.loChanged.store(true); break;
    // The LO lock goes straight to the engine's atomic rather than through IdleTick.
    case extio::kStatusLockLo: engine_.DriverLoLock.store(true); break;
    case extio::kStatusUnlockLo: engine_.DriverLoLock.store(false); break;
    case extio::kStatusTuneChanged: notices_.tuneChanged.store(true); break;
    case extio::kStatusModeChanged: notices_.modeChanged.store(true); break;
    case extio::kStatusStart: notices_.startRequested.store(true); break;
    case extio::kStatusStop: notices_.stopRequested.store(true); break;
    case extio::kStatusFiltersChanged: notices_.filterChanged.store(true); break;
    default: break;
  }
}

void ExtIoHost::OnData(int count, float iqOffset, const void* data) {
  // Type 1 radios only stream meaningful data once they report themselves running.
  const bool usable = hub_ != nullptr && data != nullptr && pairBytes_ != 0 &&
                      (type_ != extio::kTypeSdr14 || currentStatus_ == 2);
  if (!usable) {
    ignoredBlocks_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  // The driver's DC offset, in its sample units; ×256 brings 16-bit units to the 24-bit
  // scale of the chain.
  if (std::isfinite(iqOffset)) engine_.Settings().Skew.SetHardwareOffset(iqOffset * 256.0f);
  // count is never negative here. A larger count is cut to the announced block, e.g. 5000 becomes
  // 2048.
  unsigned remaining = static_cast<unsigned>(std::min(count, driverBlock_));
  const auto* src = static_cast<const unsigned char*>(data);
  // Example with FIFO blocks of 1024 and driver blocks of 1300: the first call writes one block
  // and keeps 276 pairs. The second call takes 748 to complete a block, writes it, and stages the
  // remaining 552.
  while (remaining > 0) {
    const unsigned take = std::min(remaining, fifoBlockPairs_ - stagedPairs_);
    std::memcpy(staging_.data() + std::size_t{stagedPairs_} * pairBytes_, src, std::size_t{take} * pairBytes_);
    src += std::size_t{take} * pairBytes_;
    remaining -= take;
    stagedPairs_ += take;
    if (stagedPairs_ == fifoBlockPairs_) {
      hub_->Write(staging_.data());
      stagedPairs_ = 0;
    }
  }
}

void ExtIoHost::InputBlock(const std::int32_t* i, const std::int32_t* q, unsigned n, bool,
                           double inputRateSps) noexcept {
  const ExtIoRawDataReady hook = library_.Entry().RawDataReady;
  // Blocks over 512 pairs are skipped, because the copies below are fixed at 512.
  if (hook == nullptr || !active_.load(std::memory_order_relaxed) || n > 512) return;
  // The hook takes writable arrays; it gets copies, so a driver scribbling on them cannot
  // change what the receivers hear.
  int ci[512], cq[512];
  std::copy_n(i, n, ci);
  std::copy_n(q, n, cq);
  hook(static_cast<long>(inputRateSps), ci, cq, static_cast<int>(n));
}

void ExtIoHost::Report(const std::string& line) const {
  if (report_) report_(line);
}

// StartStop toggles the engine, so each helper checks the state first.
void ExtIoHost::StopEngine() {
  if (engine_.Running()) engine_.StartStop();
}

void ExtIoHost::StartEngine() {
  if (!engine_.Running()) engine_.StartStop();
}

void ExtIoHost::TransferLo() {
  // Recorded even when nothing is sent, so IdleTick does not retry an out-of-range LO on every
  // pass.
  sentLoHz_ = engine_.Lo();
  const std::optional<long> hw = HardwareLoToSend(sentLoHz_, LoTransfer);
  if (!hw) return;
  library_.Entry().SetHWLO(*hw);
  SendIfLimits();
}

void ExtIoHost::SendIfLimits() {
  const ExtIoIfLimitsChanged hook = library_.Entry().IFLimitsChanged;
  if (hook == nullptr) return;
  // The band VRX 0's main spectrum can show: the whole input band around the LO.
  const double half = engine_.InputRate() / 2.0;
  // Example: LO 7,000,000 at 192,000 samples/s gives 6,904,000 to 7,096,000.
  hook(static_cast<long>(std::trunc(engine_.Lo() - half)), static_cast<long>(std::trunc(engine_.Lo() + half)));
}

void ExtIoHost::SendVisibleRange(double lowHz, double highHz) {
  const ExtIoIfLimitsChanged hook = library_.Entry().IFLimitsChanged;
  // Only while the driver is active and is the running source.
  if (hook == nullptr || !active_.load() || engine_.Source() != InputSource::kExtIo) return;
  hook(static_cast<long>(std::trunc(lowHz)), static_cast<long>(std::trunc(highHz)));
}

// The edges are put in order and widened to at least 10 Hz in total, e.g. 1000/1000 becomes 995 to
// 1005. In CW mode with a pitch of 700, a 400 to 900 band becomes 450 to 950. The result is
// recorded as sent, so IdleTick does not echo it back to the driver.
void ExtIoHost::ApplyDriverFilters() {
  const ExtIoGetFilters getFilters = library_.Entry().GetFilters;
  if (getFilters == nullptr) return;
  int lo = 0, hi = 0, pitch = 0;
  getFilters(lo, hi, pitch);
  RXbase& v = engine_.Vrx(0);
  float low = static_cast<float>(std::min(lo, hi));
  float high = static_cast<float>(std::max(lo, hi));
  const float centre = (low + high) / 2.0f;
  low = std::min(low, centre - kMinHalfWidthHz);
  high = std::max(high, centre + kMinHalfWidthHz);
  if (v.Mode() == kModeCw && pitch >= kMinPitchHz && pitch <= kMaxPitchHz) {
    // A CW pass band sits on the pitch: move it there, same width.
    const float half = (high - low) / 2.0f;
    v.SetCwPitch(static_cast<float>(pitch));
    low = static_cast<float>(pitch) - half;
    high = static_cast<float>(pitch) + half;
  }
  v.SetFilterEdges(low, high);
  sentFilterLow_ = low;
  sentFilterHigh_ = high;
  filtersSent_ = true;
  engine_.UpdateInputRate();
}

void ExtIoHost::IdleTick() {
  if (!library_.Loaded()) return;
  const ExtIoEntryPoints& e = library_.Entry();
  // exchange clears the flag even when nothing is done with it, so a stale notice never acts
  // later.
  if (notices_.rateChanged.exchange(false) && samplesFromDriver_ && e.GetHWSR != nullptr) {
    const long rate = e.GetHWSR();
    if (rate >= 8000) {
      engine_.SetDeviceRate(static_cast<double>(rate));  // restarts a running engine
      Report("ExtIO: the hardware's sample rate is now " + std::to_string(rate) +
             " samples/s; the receivers restart at it");
    } else {
      StopEngine();
      notifier_.ShowError("The hardware reports a sample rate of " + std::to_string(rate) +
                          " samples/s; 8000 or more is needed");
    }
  }
  if (notices_.restartRequested.exchange(false) && engine_.Running()) {
    StopEngine();
    Pause(kRestartPauseMs);
    StartEngine();
    Report("ExtIO: the hardware asked for a restart; the input restarted");
  }
  const bool runningOnDriver = engine_.Running() && engine_.Source() == InputSource::kExtIo;
  // disconnected starts true, so a type 1 radio running on the driver is stopped until status 1, 2
  // or 4 arrives.
  if (type_ == extio::kTypeSdr14 && notices_.disconnected.load() && runningOnDriver) StopEngine();
  if (notices_.loChanged.exchange(false) && active_.load() && e.GetHWLO != nullptr) {
    engine_.SetLo(LoFromHardware(e.GetHWLO(), LoTransfer));
    // Recorded so the next pass does not send this LO back through TransferLo.
    sentLoHz_ = engine_.Lo();  // the hardware is there already
    SendIfLimits();
    Report("ExtIO: the hardware's LO moved to " + std::to_string(std::llround(engine_.Lo())) + " Hz");
  }
  if (const bool locked = engine_.DriverLoLock.load(); locked != reportedLoLock_) {
    reportedLoLock_ = locked;
    Report(locked ? "ExtIO: the driver locks the LO (tuning moves the receivers only)"
                  : "ExtIO: the driver releases the LO");
  }
  if (notices_.modeChanged.exchange(false) && e.GetMode != nullptr) e.GetMode();
  if (notices_.filterChanged.exchange(false)) ApplyDriverFilters();
  if (notices_.tuneChanged.exchange(false) && e.GetTune != nullptr) {
    const double f = static_cast<double>(e.GetTune());
    // A tune is accepted only inside the input band, e.g. within 96 kHz of the LO at 192,000
    // samples/s.
    if (std::abs(f - engine_.Lo()) <= engine_.InputRate() / 2.0) engine_.TuneVrxTo(0, f);
  }
  if (notices_.stopRequested.exchange(false) && engine_.Running()) {
    StopEngine();
    Report("ExtIO: the hardware stopped the input");
  }
  // Only a sample-delivering driver may restart the engine.
  if (notices_.startRequested.exchange(false) && samplesFromDriver_ && !engine_.Running()) {
    StartEngine();
    Report(engine_.Running() ? "ExtIO: the hardware started the input again"
                             : "ExtIO: the hardware asked to start, but the input could not start");
  }

  // The rest tells the driver about changes made on this side, and only while it is active.
  if (!active_.load()) return;
  if (engine_.Lo() != sentLoHz_) TransferLo();
  RXbase& v0 = engine_.Vrx(0);
  if (e.TuneChanged != nullptr) {
    const auto tune = static_cast<long long>(std::trunc(v0.TuneOffsetHz() + engine_.Lo() + 0.5));
    if (tune != sentTuneHz_) {
      sentTuneHz_ = tune;
      e.TuneChanged(static_cast<long>(tune));
    }
  }
  if (e.FiltersChanged != nullptr) {
    const auto [low, high] = v0.FilterEdgesHz();
    if (!filtersSent_ || low != sentFilterLow_ || high != sentFilterHigh_) {
      sentFilterLow_ = low;
      sentFilterHigh_ = high;
      filtersSent_ = true;
      // Edges and pitch are rounded to whole hertz for the driver.
      e.FiltersChanged(static_cast<int>(std::lround(low)), static_cast<int>(std::lround(high)),
                       static_cast<int>(std::lround(v0.CwPitchHz())));
    }
  }
}

}  // namespace zv
