/*
 * The main window's model: it starts and stops the program around the "LastUsed" settings in the
 * registry, adds and removes VRXs together with their windows, picks the input (sound card or
 * ExtIO hardware), its rate and mode, and the audio output, and fills the clock, CPU and status
 * readouts. Startup and Shutdown each do their work once, guarded by started_ and shutDown_.
 * settings_ is what Shutdown writes back, so most setters change both settings_ and the engine.
 * IdlePass and OneSecondTick are the timers' entry points; the second also feeds the loss lamp
 * through WatchLosses.
 */
#include "app/main_window_model.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <iterator>
#include <optional>

#include "app/copy_hub.h"
#include "app/instances.h"
#include "audio/sound_card_input.h"
#include "engine/input_engine.h"
#include "extio/extio_host.h"
#include "platform/notifier.h"
#include "platform/registry.h"

namespace zv {

namespace {

// printf's "%<width>.<decimals>f" with '.' whatever the user's locale: the status window's
// figures look the same everywhere.
std::string Fixed(double value, int width, int decimals) {
  char text[32];
  // std::to_chars ignores the locale, so the decimal point is always '.'; for example Fixed(5.333,
  // 5, 1) gives "5.3", which is then padded to "  5.3".
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  std::string s(text, r.ptr);
  // Only pads on the left; a number longer than width is kept whole, not cut.
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
  return s;
}

}  // namespace

MainWindowModel::MainWindowModel(MainWindowContext context, MainWindowView& view)
    : ctx_(std::move(context)),
      view_(view),
      engine_(*ctx_.engine),
      settings_(CommonSettings::Defaults(ctx_.programFolder)) {}

bool MainWindowModel::Startup(bool autoHardwareSelect) {
  // A second call does nothing and returns false, so the stored settings are not loaded over the
  // running ones.
  if (started_) return false;
  started_ = true;
  settings_ = LoadCommon(*ctx_.registry, ctx_.instance, "LastUsed", ctx_.programFolder);
  // The caller's flag replaces the stored one and is saved with it at shutdown.
  settings_.autoHardwareSelect = autoHardwareSelect;
  engine_.SetHighPriority(settings_.highPriority);
  engine_.SetChannelMode(settings_.channelMode);
  engine_.Settings().SwapIq.store(settings_.swapIq);
  engine_.MultiVrxWaveMode = settings_.waveFileUsesMultiRx;

  // VRX 0 exists with the engine; the others as many as were used last time.
  CreateVrxWindows(0);
  // VRX 0 already exists, so this adds usedVrxCount − 1 more; a stored count of 0 or 1 adds none.
  for (int k = 1; k < settings_.usedVrxCount; ++k) AddVrx();

  // The sound card and JACK server chosen last time, before a source is opened.
  LoadDeviceChoice(*ctx_.registry, ctx_.instance, settings_);
  if (ctx_.audioOutput != nullptr) ctx_.audioOutput->SetChoice(LoadAudioOutputChoice(*ctx_.registry, ctx_.instance));
  // Hardware is used only when an ExtIO library is loaded and automatic selection is asked for;
  // otherwise the sound card is chosen.
  if (HardwareAvailable() && autoHardwareSelect) {
    SelectHardware();
  } else {
    SelectSoundCard();
  }
  // Stores what the engine actually reached, so a low-latency mode that cannot be entered is saved
  // as off.
  if (settings_.lowLatencyMode && LowLatencyAvailable()) settings_.lowLatencyMode = engine_.SelectLowLatencyMode();
  return true;
}

bool MainWindowModel::Shutdown() {
  if (!started_ || shutDown_) return false;
  shutDown_ = true;
  // The engine is stopped before anything is saved, so the figures saved are those of a stopped
  // engine.
  if (engine_.Running()) engine_.StartStop();
  // The count of VRXs in use now is what Startup recreates next time.
  settings_.usedVrxCount = engine_.VrxCount();
  SaveCommon(*ctx_.registry, ctx_.instance, "LastUsed", settings_);
  SaveDeviceChoice(*ctx_.registry, ctx_.instance, settings_);
  if (ctx_.audioOutput != nullptr) SaveAudioOutputChoice(*ctx_.registry, ctx_.instance, ctx_.audioOutput->Choice());
  // Every VRX's windows are saved before any of them is destroyed, because saving reads the
  // windows through the view.
  for (int k = 0; k < engine_.VrxCount(); ++k) SaveVrxWindows(k);
  // The windows' models refer to the VRXs: they go first.
  for (int k = engine_.VrxCount() - 1; k >= 0; --k) view_.DestroyVrxWindows(k);
  return true;
}

VrxStoredWindows MainWindowModel::LoadVrxWindows(int vrx) const {
  VrxStoredWindows stored;
  stored.control.Load(*ctx_.registry, ctx_.instance, vrx);
  stored.mainSpectrum.Load(*ctx_.registry, ctx_.instance, vrx);
  RxSettingsRecord rx;
  rx.Load(*ctx_.registry, ctx_.instance, vrx);
  stored.backdrop = rx.backgroundColourIndex;
  // Every VRX's windows open on the current workspace, not on a stored one.
  stored.workspace = settings_.workspaces.Current();
  return stored;
}

void MainWindowModel::CreateVrxWindows(int vrx) { view_.CreateVrxWindows(vrx, LoadVrxWindows(vrx)); }

void MainWindowModel::SaveVrxWindows(int vrx) {
  // Start from what is stored: the records also keep what these windows do not own.
  VrxStoredWindows stored = LoadVrxWindows(vrx);
  view_.SaveVrxWindows(vrx, stored);
  stored.control.Save(*ctx_.registry, ctx_.instance, vrx);
  stored.mainSpectrum.Save(*ctx_.registry, ctx_.instance, vrx);
}

bool MainWindowModel::AddVrx() {
  if (engine_.Running()) return false;
  // A refused AddVrx on the engine leaves the windows untouched and returns false.
  if (engine_.AddVrx() == nullptr) return false;
  // The new VRX is the last one, index VrxCount() − 1.
  CreateVrxWindows(engine_.VrxCount() - 1);
  engine_.UpdateInputRate();
  return true;
}

bool MainWindowModel::DeleteVrx() {
  // Only the last VRX can go, and VRX 0 never, since a count of 1 is refused.
  if (engine_.Running() || engine_.VrxCount() <= 1) return false;
  const int vrx = engine_.VrxCount() - 1;
  // Saved first, so a VRX added again later gets its windows back as they were.
  SaveVrxWindows(vrx);
  view_.DestroyVrxWindows(vrx);
  // Copy 0 forgets the window wherever it held it (controller, rig owner).
  if (ctx_.copies != nullptr) ctx_.copies->ForgetWindow(RxWindowHandle(ctx_.instance, vrx));
  // The engine's VRX is deleted only after its windows and every reference held by copy 0 are
  // gone.
  return engine_.DeleteVrx();
}

void MainWindowModel::VrxWindowActivated(int vrx) {
  if (ctx_.copies != nullptr) ctx_.copies->ReportActivated(vrx);
}

bool MainWindowModel::AddDelAvailable() const { return !engine_.Running(); }

int MainWindowModel::VrxCount() const { return engine_.VrxCount(); }

bool MainWindowModel::SetVrxEnabled(int vrx, bool on) { return engine_.SetVrxEnabled(vrx, on); }

bool MainWindowModel::VrxEnabled(int vrx) const {
  // VRX 0 always plays, whatever its flag says.
  return vrx == 0 || engine_.Vrx(vrx).Enabled();
}

void MainWindowModel::StartStop() { engine_.StartStop(); }

std::string MainWindowModel::StartStopCaption() const { return engine_.StartStopCaption(); }

bool MainWindowModel::LoLock() const { return engine_.LoLock; }

void MainWindowModel::SetLoLock(bool on) { engine_.LoLock = on; }

bool MainWindowModel::HardwareAvailable() const { return ctx_.extio != nullptr && ctx_.extio->Loaded(); }

void MainWindowModel::SelectSoundCard() {
  if (ctx_.extio != nullptr && ctx_.extio->Active()) ctx_.extio->Deselect();
  engine_.SelectDevice(InputSource::kSoundCard, ctx_.soundCard, ctx_.soundCard);
  if (ctx_.soundCard != nullptr) ctx_.soundCard->SetDevice(settings_.currentIdIn);
  // A stored rate that is not one of kMenuRates falls back to 48000.
  const int* rate = std::find(std::begin(kMenuRates), std::end(kMenuRates), settings_.inputRateHz);
  engine_.SelectRate(rate != std::end(kMenuRates) ? *rate : 48000);
  input_ = InputChoice::kSoundCard;
}

void MainWindowModel::SelectHardware() {
  if (!HardwareAvailable()) return;
  // When the hardware cannot be selected, the error is shown and the sound card takes over, so
  // input_ ends as kSoundCard.
  if (!ctx_.extio->Select()) {
    ctx_.notifier->ShowError(ctx_.extio->BaseName() + " cannot deliver IQ samples here");
    SelectSoundCard();
    return;
  }
  input_ = InputChoice::kHardware;
}

RateMenuItem MainWindowModel::RateItem(int rateSps) const {
  // With any other source both the enabled and the checked flag are false: rates are chosen only
  // for the sound card.
  const bool soundCard = engine_.Source() == InputSource::kSoundCard;
  // InputRate() is truncated to int before the comparison.
  return {soundCard && engine_.RateItemEnabled(rateSps),
          soundCard && static_cast<int>(engine_.InputRate()) == rateSps};
}

void MainWindowModel::SelectRate(int rateSps) {
  engine_.SelectRate(rateSps);
  // Only a sound card rate is remembered, because SelectSoundCard restores it.
  if (engine_.Source() == InputSource::kSoundCard) settings_.inputRateHz = rateSps;
}

std::string MainWindowModel::RateLabel() const { return engine_.RateLabel(); }

void MainWindowModel::SetHighPriority(bool high) {
  settings_.highPriority = high;
  engine_.SetHighPriority(high);
}

bool MainWindowModel::LowLatencyAvailable() const { return ctx_.lowLatency != nullptr; }

bool MainWindowModel::LowLatencyMode() const { return engine_.LowLatencyMode(); }

void MainWindowModel::SelectSoundCardMode() {
  engine_.SelectSoundCardMode();
  settings_.lowLatencyMode = false;
}

void MainWindowModel::SelectLowLatencyMode() { settings_.lowLatencyMode = engine_.SelectLowLatencyMode(); }

void MainWindowModel::SetChannelMode(IqChannelMode mode) {
  settings_.channelMode = mode;
  engine_.SetChannelMode(mode);
}

void MainWindowModel::SetSwapIq(bool on) {
  settings_.swapIq = on;
  engine_.Settings().SwapIq.store(on);
}

AudioOutputChoice MainWindowModel::AudioOutput() const {
  return ctx_.audioOutput != nullptr ? ctx_.audioOutput->Choice() : AudioOutputChoice::kSoundCard;
}

void MainWindowModel::SelectAudioOutput(AudioOutputChoice choice) {
  if (ctx_.audioOutput == nullptr) return;
  ctx_.audioOutput->SetChoice(choice);
  // Each receiver's output is made when it starts.
  if (engine_.Running()) {
    // Stop, then start again, so every receiver rebuilds its output with the new choice.
    engine_.StartStop();
    engine_.StartStop();
  }
}

void MainWindowModel::IdlePass() {
  if (ctx_.extio != nullptr) ctx_.extio->IdleTick();
  engine_.IdleTick();
  // Told here rather than while the engine starts: a message box must not wait in the
  // middle of a start.
  if (ctx_.audioOutput != nullptr) {
    if (const std::string text = ctx_.audioOutput->TakeMessage(); !text.empty()) ctx_.notifier->ShowError(text);
  }
}

bool MainWindowModel::OneSecondTick() {
  // A copy other than 0 lives only as long as copy 0.
  if (ctx_.instance != 0 && ctx_.appInstance != nullptr && !ctx_.appInstance->MasterAlive()) return false;
  clockText_ = zv::ClockText(std::chrono::system_clock::now(), settings_.showUtcTime);
  WatchLosses();
  if (const std::optional<CpuTimes> times = ReadCpuTimes()) {
    // The first sample only stores the counters, so cpuUse_ keeps its earlier value (zeros at
    // first) until a second sample arrives.
    if (const std::optional<CpuUse> use = cpuMeter_.Sample(*times)) cpuUse_ = *use;
  }
  return true;
}

std::string MainWindowModel::SystemCpuText() const { return "Sys: " + std::to_string(cpuUse_.systemPercent) + "%"; }

std::string MainWindowModel::ProgramCpuText() const {
  return "Zvr: " + std::to_string(cpuUse_.programPercent) + "%";
}

MainStatusFigures MainWindowModel::StatusFigures() {
  MainStatusFigures f;
  if (engine_.LowLatencyMode()) {
    f.inQue = f.outQue = "N/A (JACK)";
    // The floor of 1 keeps the millisecond division defined when no rate is set.
    const double rate = std::max(1.0, engine_.InputRate());
    const int in = ctx_.lowLatency != nullptr ? ctx_.lowLatency->InputLatency() : 0;
    const int out = ctx_.lowLatency != nullptr ? ctx_.lowLatency->OutputLatency() : 0;
    // Latency in samples becomes milliseconds; for example 256 samples at 48000 Hz give "  5.3".
    f.inLat = Fixed(in * 1000.0 / rate, 5, 1);
    f.outLat = Fixed(out * 1000.0 / rate, 5, 1);
  } else {
    // The input queue is read only while the engine runs, and 0 otherwise.
    f.inQue = std::to_string(engine_.Running() ? engine_.Hub().Pending(0) : 0);
    f.outQue = std::to_string(engine_.Vrx(0).QueuedBuffers());
    f.inLat = f.outLat = "  N/A (PortAudio)";
  }
  f.downFact = "N/A";
  const std::optional<ProcessMemory> memory = ReadProcessMemory();
  // Bytes become whole kilobytes, rounded down; 0 when /proc cannot be read.
  f.workingSetKb = memory ? memory->residentBytes / 1024 : 0;
  f.pageFault = std::to_string(memory ? memory->pageFaults : 0);
  f.presFact = Fixed(1.0, 2, 0);  // no prescaling
  f.losses.emplace_back("Input blocks dropped", std::to_string(engine_.InputBlocksDropped()));
  if (engine_.LowLatencyMode()) {
    f.losses.emplace_back("JACK periods lost", std::to_string(engine_.LowLatencyPeriodsLost()));
  }
  for (int k = 0; k < engine_.VrxCount(); ++k) {
    const VrxLosses l = engine_.Losses(k);
    f.losses.emplace_back("VRX " + std::to_string(k) + " behind / dropped / silent s",
                          std::to_string(l.fellBehind) + " / " + std::to_string(l.droppedBlocks) + " / " +
                              Fixed(l.silentSeconds, 1, 1));
  }
  return f;
}

void MainWindowModel::WatchLosses() {
  // Starved frames count toward the lamp as well, though StatusFigures does not list them.
  std::uint64_t total = engine_.InputBlocksDropped() + engine_.LowLatencyPeriodsLost();
  for (int k = 0; k < engine_.VrxCount(); ++k) {
    const VrxLosses l = engine_.Losses(k);
    total += l.fellBehind + l.droppedBlocks + l.starvedFrames;
  }
  // The lamp counts down one tick per second and goes out at 0.
  if (lossLampTicks_ > 0) --lossLampTicks_;
  // The counts start again with each run: a smaller sum is a new start, not a loss.
  if (total > lossTotal_) lossLampTicks_ = kLossLampTicks;
  lossTotal_ = total;
}

std::string MainWindowModel::Caption() const { return MainWindowCaption(ctx_.instance); }

}  // namespace zv
