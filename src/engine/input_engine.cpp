#include "engine/input_engine.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "recording/recorder.h"

namespace zv {
namespace {

// Blocks in the sound-card FIFO: 128 × 512 pairs, over a second at 48000.
constexpr unsigned kSoundCardFifoBlocks = 128;
// Pairs the driver-plugin FIFOs hold whatever the driver's block size.
constexpr unsigned kDriverFifoPairs = 524288;
constexpr double kMaxLoHz = 2000000000.0;
// Nice value of the process at high priority.
constexpr int kHighPriorityNice = -10;

bool IsMenuRate(double rate) {
  return std::any_of(std::begin(kMenuRates), std::end(kMenuRates),
                     [&](int r) { return std::abs(rate - r) < 0.5; });
}

// The low-latency server plays VRX 0's audio at the input rate, and the audio stages
// interpolate to it from 48000 by a whole factor: below 48000, or off a multiple of it,
// there would be no audio to play.
bool LowLatencyCarries(double rateSps) {
  const long rate = std::lround(rateSps);
  return rate >= 48000 && rate <= 192000 && rate % 48000 == 0;
}

// The rates the low-latency mode does not use are raised to the next it does.
double LowLatencyRate(double rateSps) {
  const long rate = std::lround(rateSps);
  if (rate == 32000 || rate == 44100) return 48000.0;
  if (rate == 88200) return 96000.0;
  if (rate == 176400) return 192000.0;
  return rateSps;
}

// The audio device rate of a VRX outside the low-latency mode.
constexpr int kSoundCardOutRate = 48000;

}  // namespace

InputEngine::InputEngine(Notifier& notifier) : notifier_(notifier) { AddVrx(); }

InputEngine::~InputEngine() {
  if (running_) Stop();
}

RXbase* InputEngine::AddVrx() {
  if (running_ || vrx_.size() >= static_cast<std::size_t>(kMaxVrx)) return nullptr;
  vrx_.push_back(std::make_unique<RXbase>(hub_, settings_, notifier_));
  RXbase& v = *vrx_.back();
  v.SetFileFeed(&player_);
  v.SetInputRate(rateSps_, lowLatencyMode_);
  v.ChangeMode(kModeAm, kNfm, kSamBoth);
  return &v;
}

bool InputEngine::DeleteVrx() {
  if (running_ || vrx_.size() <= 1) return false;
  vrx_.pop_back();
  return true;
}

void InputEngine::SelectDevice(InputSource source, IqInputDevice* device, SoundCardCapture* capture) {
  if (running_) Stop();
  source_ = source;
  device_ = device;
  capture_ = capture;
  // The low-latency server replaces the sound card only.
  if (source_ != InputSource::kSoundCard && lowLatencyMode_) SelectSoundCardMode();
  UpdateInputRate();
}

void InputEngine::SelectRate(int rateSps) {
  if (!IsMenuRate(rateSps)) return;
  rateSps_ = rateSps;
  Restart();
}

void InputEngine::SetDeviceRate(double rateSps) {
  if (!(rateSps >= 8000.0)) return;
  rateSps_ = rateSps;
  Restart();
}

void InputEngine::Restart() {
  const bool wasRunning = running_;
  if (wasRunning) Stop();
  UpdateInputRate();
  if (wasRunning) Start();
}

void InputEngine::UpdateInputRate() {
  if (lowLatencyMode_) rateSps_ = LowLatencyRate(rateSps_);
  nonStandard_ = !IsMenuRate(rateSps_);
  for (auto& v : vrx_) {
    v->SetInputRate(rateSps_, lowLatencyMode_);
    // The server plays the audio at the input rate.
    if (lowLatencyMode_) v->SetOutRate(static_cast<int>(std::lround(rateSps_)));
    // Keep the VRX inside the new band.
    const double half = rateSps_ / 2.0;
    const double offset = std::clamp(v->TuneOffsetHz(), -half, half);
    v->SetTuning(offset, std::llround(loHz_ + offset));
  }
}

bool InputEngine::SelectLowLatencyMode() {
  if (lowLatency_ == nullptr || lowLatency_->DriverNames().empty()) {
    notifier_.ShowError("No JACK server is running, so JACK cannot be chosen. Start one first (for example "
                        "with QjackCtl, or jackd -d alsa) and choose JACK again.");
    return false;
  }
  if (source_ != InputSource::kSoundCard) return false;
  const bool wasRunning = running_;
  if (wasRunning) Stop();
  lowLatencyMode_ = true;
  UpdateInputRate();
  if (wasRunning) Start();
  return true;
}

void InputEngine::SelectSoundCardMode() {
  const bool wasRunning = running_;
  if (wasRunning) Stop();
  lowLatencyMode_ = false;
  std::fill(std::begin(rateItemEnabled_), std::end(rateItemEnabled_), true);
  for (auto& v : vrx_) v->SetOutRate(kSoundCardOutRate);
  UpdateInputRate();
  if (wasRunning) Start();
}

bool InputEngine::RateItemEnabled(int rateSps) const {
  for (std::size_t i = 0; i < std::size(kMenuRates); ++i) {
    if (kMenuRates[i] == rateSps) return rateItemEnabled_[i];
  }
  return false;
}

bool InputEngine::InitLowLatencyServer(bool probe) {
  if (lowLatency_ == nullptr) {
    notifier_.ShowError("Unable to load the currently selected JACK server...");
    return false;
  }
  if (!lowLatency_->Load(LowLatencyServerName)) return false;
  int firstSupported = 0;
  for (std::size_t i = 0; i < std::size(kMenuRates); ++i) {
    const int rate = kMenuRates[i];
    rateItemEnabled_[i] = lowLatency_->SupportsRate(rate) && LowLatencyCarries(rate);
    if (rateItemEnabled_[i] && firstSupported == 0) firstSupported = rate;
  }
  if (IsMenuRate(rateSps_) && !RateItemEnabled(static_cast<int>(std::lround(rateSps_)))) {
    rateSps_ = firstSupported != 0 ? firstSupported : 44100;
    UpdateInputRate();
  }
  if (probe) {
    lowLatency_->Release();
    return true;
  }
  return lowLatency_->CreateBuffers();
}

bool InputEngine::StartLowLatencyServer() {
  if (!lowLatency_->SupportsRate(rateSps_)) {
    notifier_.ShowError("The current JACK server does not support " + std::to_string(std::lround(rateSps_)) +
                        " Hz as sampling rate");
    lowLatency_->Release();
    return false;
  }
  return lowLatency_->Start(&Vrx(0).DataEvent());
}

std::string InputEngine::RateLabel() const {
  return "In SR: " + std::to_string(static_cast<long long>(std::llround(rateSps_)));
}

void InputEngine::SetChannelMode(IqChannelMode mode) {
  settings_.ChannelMode.store(static_cast<int>(mode));
  if (running_) {
    Stop();
    Start();
  }
}

void InputEngine::SetLo(double loHz) {
  loHz_ = std::clamp(loHz, 0.0, kMaxLoHz);
  for (auto& v : vrx_) v->SetTuning(v->TuneOffsetHz(), std::llround(loHz_ + v->TuneOffsetHz()));
}

bool InputEngine::TuneVrxTo(int index, double frequencyHz) {
  RXbase& v = Vrx(index);
  const double offset = frequencyHz - loHz_;
  if (std::abs(offset) > rateSps_ / 2.0) return false;
  v.SetTuning(offset, std::llround(frequencyHz));
  return true;
}

void InputEngine::SetHighPriority(bool high) {
  highPriority_ = high;
  if (running_) {
    Stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Start();
  }
}

bool InputEngine::StartStop() {
  if (running_) {
    Stop();
    return true;
  }
  return Start();
}

std::vector<RXbase*> InputEngine::PlayingVrxs() {
  std::vector<RXbase*> playing;
  for (auto& v : vrx_) {
    const bool enabled = v->Index() == 0 || v->Enabled();
    if (!enabled) continue;
    if (source_ == InputSource::kWavFile && !MultiVrxWaveMode && v->Index() != 0) continue;
    // The low-latency server feeds and plays VRX 0 only.
    if (lowLatencyMode_ && source_ == InputSource::kSoundCard && v->Index() != 0) continue;
    playing.push_back(v.get());
  }
  return playing;
}

bool InputEngine::Start() {
  if (running_) return true;
  if (rateSps_ < 8000.0) {
    notifier_.ShowError("Input sample rate below 8000 is not supported");
    return false;
  }
  UpdateInputRate();
  if (lowLatencyMode_ && source_ == InputSource::kSoundCard) return StartLowLatency();
  // The FIFO comes first so the VRX threads find it when they take their position.
  if (source_ == InputSource::kSoundCard) {
    hub_.Open({IqSourceKind::kSoundCard, 0, IqSampleFormat::kInt24In32, 512, rateSps_},
              kSoundCardFifoBlocks);
  } else if (source_ == InputSource::kWavFile) {
    hub_.Open({IqSourceKind::kWavFile, 0, IqSampleFormat::kInt24In32, 512, rateSps_}, 0);
  }
  std::vector<RXbase*> playing = PlayingVrxs();
  // Audio outputs, then the threads that feed them.
  if (outputFactory_) {
    for (RXbase* v : playing) {
      if (!OpenOutput(*v)) {
        UnwindStart();
        return false;
      }
    }
  }
  if (source_ == InputSource::kWavFile) {
    std::vector<int> readers;
    for (RXbase* v : playing) readers.push_back(v->Index());
    if (!player_.OpenReaders(readers)) {
      UnwindStart();
      return false;
    }
  }
  // Every playing VRX reads its own first block when it wakes.
  for (RXbase* v : playing) v->Start();
  priorityApplied_ = ::setpriority(PRIO_PROCESS, 0, highPriority_ ? kHighPriorityNice : 0) == 0;
  // Live sources: the device, and for the sound card the input thread that moves its
  // buffers into the FIFO.
  if (source_ != InputSource::kWavFile && device_ != nullptr) {
    // The sound card's input thread listens before the device starts, so no filled buffer
    // goes uncounted.
    if (source_ == InputSource::kSoundCard && capture_ != nullptr) {
      inputThread_ = std::make_unique<TInputThr>(hub_, *capture_);
      capture_->SetNotice(inputThread_.get());
    }
    IqSource& stream = deviceStream_;
    stream = {};
    if (!device_->Start(rateSps_, loHz_, stream)) {
      UnwindStart();
      return false;
    }
    deviceStarted_ = true;
    if (source_ == InputSource::kExtIo) {
      const unsigned blocks = std::max(3u, kDriverFifoPairs / std::max(1u, stream.blockSize));
      try {
        hub_.Open(stream, blocks);
      } catch (const std::exception& e) {
        notifier_.ShowError(e.what());
        UnwindStart();
        return false;
      }
    }
    device_->Attach(hub_);
  }
  if (source_ == InputSource::kSoundCard && tuner_ != nullptr) {
    tuner_->StartTuner(loHz_);
    tunerStarted_ = true;
  }
  if (recorder_ != nullptr) Vrx(0).SetRecordTap(recorder_);
  running_ = true;
  for (RXbase* v : playing) v->Wake();
  return true;
}

bool InputEngine::OpenOutput(RXbase& v) {
  VrxOutput out;
  out.vrx = &v;
  try {
    out.device = outputFactory_(v);
  } catch (const std::exception& e) {
    notifier_.ShowError(e.what());
  }
  if (out.device) {
    out.queue = std::make_unique<SoundOutput>(*out.device, notifier_, v.QueueLevel().buffers, v.QueueLevel().samples);
  }
  if (!out.queue || !out.queue->Open(v.OutRateSps())) return false;
  v.SetOutput(out.queue.get());
  outputs_.push_back(std::move(out));
  return true;
}

VrxLosses InputEngine::Losses(int vrx) {
  VrxLosses l;
  if (vrx < 0 || vrx >= VrxCount()) return l;
  RXbase& v = Vrx(vrx);
  l.fellBehind = hub_.Overruns(vrx);
  l.droppedBlocks = v.BlocksDropped();
  for (const VrxOutput& o : outputs_) {
    if (o.vrx == &v && o.device) l.starvedFrames = o.device->StarvedFrames();
  }
  if (v.OutRateSps() > 0) l.silentSeconds = static_cast<double>(l.starvedFrames) / v.OutRateSps();
  return l;
}

std::uint64_t InputEngine::LowLatencyPeriodsLost() const {
  return running_ && lowLatencyMode_ && lowLatency_ != nullptr ? lowLatency_->LostInputPeriods() : 0;
}

void InputEngine::CloseOutput(RXbase& v) {
  v.SetOutput(nullptr);
  for (auto it = outputs_.begin(); it != outputs_.end(); ++it) {
    if (it->vrx != &v) continue;
    it->queue->Close();
    outputs_.erase(it);
    return;
  }
}

bool InputEngine::SetVrxEnabled(int index, bool on) {
  if (index <= 0 || index >= VrxCount()) return false;
  RXbase& v = Vrx(index);
  if (v.Enabled() == on) return true;
  if (!running_) {
    v.SetEnabled(on);
    return true;
  }
  const bool wasPlaying = v.Running();
  if (!on) {
    v.SetEnabled(false);
    if (!wasPlaying) return true;
    v.Stop();
    CloseOutput(v);
    player_.CloseReader(index);
    return true;
  }
  v.SetEnabled(true);
  const std::vector<RXbase*> playing = PlayingVrxs();
  // A VRX the source does not feed (a file outside multi-VRX mode, the low-latency
  // server) only remembers the choice for the next start.
  if (std::find(playing.begin(), playing.end(), &v) == playing.end()) return true;
  UpdateInputRate();
  const auto refuse = [&] {
    CloseOutput(v);
    v.SetEnabled(false);
    return false;
  };
  if (outputFactory_ && !OpenOutput(v)) return refuse();
  // Joins the others where VRX 0 reads now.
  if (source_ == InputSource::kWavFile && !player_.JoinReader(index)) return refuse();
  v.Start();
  v.Wake();
  return true;
}

bool InputEngine::StartLowLatency() {
  // The server may move the rate, so it is asked before anything takes the rate.
  if (!InitLowLatencyServer(false)) return false;
  hub_.Open({IqSourceKind::kLowLatency, 0, IqSampleFormat::kInt24In32, SampleHub::kSubBlock, rateSps_}, 0);
  RXbase& vrx0 = Vrx(0);
  vrx0.SetLowLatencyInput(lowLatency_);
  if (recorder_ != nullptr) vrx0.SetRecordTap(recorder_);
  lowLatencyOpen_ = true;
  vrx0.Start();
  priorityApplied_ = ::setpriority(PRIO_PROCESS, 0, highPriority_ ? kHighPriorityNice : 0) == 0;
  if (!StartLowLatencyServer()) {
    lowLatencyOpen_ = false;  // released by StartLowLatencyServer
    UnwindStart();
    return false;
  }
  running_ = true;
  return true;
}

void InputEngine::UnwindStart() {
  for (auto& v : vrx_) v->Stop();
  // VRX 0 has written its last block: the recording can be finished.
  if (!vrx_.empty()) Vrx(0).SetRecordTap(nullptr);
  if (recorder_ != nullptr) recorder_->BSTOPChange();
  // The server goes once its only reader has stopped.
  if (lowLatencyOpen_) {
    lowLatency_->Release();
    lowLatencyOpen_ = false;
  }
  if (!vrx_.empty()) Vrx(0).SetLowLatencyInput(nullptr);
  if (tunerStarted_) {
    tuner_->StopTuner();
    tunerStarted_ = false;
  }
  // The device stops first (it reports no more buffers), then its listener goes.
  if (deviceStarted_) {
    device_->Stop();
    deviceStarted_ = false;
  }
  if (capture_ != nullptr) capture_->SetNotice(nullptr);
  if (inputThread_) inputThread_.reset();
  for (auto& v : vrx_) v->SetOutput(nullptr);
  for (VrxOutput& out : outputs_) out.queue->Close();
  outputs_.clear();
  player_.CloseReaders();
  hub_.Close();
  ::setpriority(PRIO_PROCESS, 0, 0);
}

bool InputEngine::StartRecording() {
  if (recorder_ == nullptr || !running_ || source_ == InputSource::kWavFile) return false;
  return recorder_->BRECChange({loHz_, static_cast<std::uint32_t>(std::lround(rateSps_)), InputWordWidth()});
}

int InputEngine::InputWordWidth() const {
  if (source_ == InputSource::kSoundCard) return lowLatencyMode_ ? 24 : 16;
  if (source_ == InputSource::kExtIo) {
    return deviceStream_.format == IqSampleFormat::kInt16 ? 16 : 24;
  }
  return 24;
}

void InputEngine::Stop() {
  if (!running_) return;
  running_ = false;
  // Processing threads first, then the input thread and the device, then outputs,
  // readers and the FIFO: nothing is freed while a thread may still use it.
  UnwindStart();
}

void InputEngine::UseFileSource(double rateSps, bool hasLo, double loHz) {
  if (running_) Stop();
  // Files always play through the ordinary outputs.
  if (lowLatencyMode_) SelectSoundCardMode();
  source_ = InputSource::kWavFile;
  device_ = nullptr;
  capture_ = nullptr;
  rateSps_ = rateSps;
  if (hasLo) SetLo(loHz);
  UpdateInputRate();
}

bool InputEngine::StartPlaying() {
  UpdateInputRate();
  if (!running_) return Start();
  for (RXbase* v : PlayingVrxs()) v->Wake();
  return true;
}

void InputEngine::StopProcessing() {
  if (running_) Stop();
}

}  // namespace zv
