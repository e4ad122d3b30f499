#pragma once

// Glossary (names kept from the receiver's original design, which its texts still use):
//   BSTARTSTOPClick  the START/STOP button, here StartStop
//   MASIOClick       the low-latency ("ASIO") driver menu item: JACK here, SelectLowLatencyMode
//   MWMMEClick       the ordinary sound-card ("WMME") driver item: PortAudio, SelectSoundCardMode
//   TInputThr        the sound card's input thread (input_thread.h)
// The file player's buttons (SelWavClick, WStartClick …) are FilePlayer's (file_player.h).

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/file_player.h"
#include "vrx/audio_output.h"
#include "vrx/process_in.h"
#include "vrx/receiver_settings.h"
#include "vrx/rx_base.h"
#include "vrx/sound_output.h"
#include "engine/input_devices.h"
#include "engine/input_thread.h"
#include "input/sample_hub.h"
#include "platform/notifier.h"

namespace zv {

class Recorder;

// Where the IQ stream comes from.
enum class InputSource { kSoundCard, kWavFile, kExtIo };

// The rates of the sample-rate menu.
inline constexpr int kMenuRates[12] = {8000,  11025, 16000, 22050, 24000,  32000,
                                       44100, 48000, 88200, 96000, 176400, 192000};


// A low-latency audio server (JACK) that carries both the IQ input (its first two input
// channels) and VRX 0's audio (its first two outputs). The engine drives it through these
// steps; VRX 0's processing thread uses the ring side. Implementations show their own
// failure messages and release what they acquired before returning false.
class LowLatencyDevice : public LowLatencyRings {
 public:
  // The servers that can be chosen now (at most 16 names), the default one first.
  virtual std::vector<std::string> DriverNames() = 0;
  // Connects to the server called `name` (empty: the default server).
  virtual bool Load(const std::string& name) = 0;
  // Whether the server runs at rateSps (Hz); a loaded device only.
  virtual bool SupportsRate(double rateSps) const = 0;
  // Makes the two input and two output channels and the four rings.
  virtual bool CreateBuffers() = 0;
  // Starts the callback, which sets `dataEvent` whenever a whole block is waiting.
  virtual bool Start(AutoResetEvent* dataEvent) = 0;
  // Stops the callback, then frees channels, rings and the connection; harmless in any
  // state. The reader of the rings must have stopped.
  virtual void Release() = 0;
  // Input and output latency of the running server, samples.
  virtual int InputLatency() const = 0;
  virtual int OutputLatency() const = 0;
  // Periods since Start in which input may have been lost: overruns the server reported
  // (a client missed its cycle; ours may have been skipped) and periods the full input
  // rings refused.
  virtual std::uint64_t LostInputPeriods() const noexcept = 0;
};

// What a receiver lost since processing started: blocks skipped because its processing fell
// behind the input, blocks it dropped itself (its audio queue full), and frames of silence
// its audio device played for want of audio.
struct VrxLosses {
  std::uint64_t fellBehind = 0;
  std::uint64_t droppedBlocks = 0;
  std::uint64_t starvedFrames = 0;
  double silentSeconds = 0.0;  // the starved frames at the receiver's output rate
  bool operator==(const VrxLosses&) const = default;
};

// The input engine: owns the VRXs, the source and its rate, the LO (centre) frequency,
// the channel mode, the file player, and the start and stop of processing. Runs on the
// control thread; every worker it starts is stopped again before Start returns false
// or Stop returns.
class InputEngine : private FilePlayerHost {
 public:
  // The audio device of one VRX, made at start (a sound card, a file, a null sink); the
  // engine puts the buffer queue in front of it. Null or a throw: the start fails.
  using OutputFactory = std::function<std::unique_ptr<AudioDevice>(RXbase&)>;

  explicit InputEngine(Notifier& notifier);
  ~InputEngine();
  InputEngine(const InputEngine&) = delete;
  InputEngine& operator=(const InputEngine&) = delete;

  // --- Receivers (1 … 16; added and removed only while stopped) ---
  RXbase* AddVrx();          // null when 16 exist or running
  bool DeleteVrx();          // the newest; VRX 0 always stays
  int VrxCount() const { return static_cast<int>(vrx_.size()); }
  RXbase& Vrx(int index) { return *vrx_.at(static_cast<std::size_t>(index)); }
  void SetOutputFactory(OutputFactory factory) { outputFactory_ = std::move(factory); }
  // The enable toggle of VRX `index` (1 … 15; VRX 0 always plays). While running,
  // enabling starts that VRX's processing and audio (a file reader joins VRX 0's
  // position) and disabling stops them; the others play on. False when refused (VRX 0,
  // no such VRX) or the VRX could not start (its message has been shown; it stays
  // disabled).
  bool SetVrxEnabled(int index, bool on);

  ReceiverSettings& Settings() { return settings_; }
  SampleHub& Hub() { return hub_; }

  // --- Source and rate ---
  InputSource Source() const { return source_; }
  // A live source: the sound card through `capture` (the device starts it), or a driver
  // plugin (device only). Stops a running engine first.
  void SelectDevice(InputSource source, IqInputDevice* device, SoundCardCapture* capture);
  // The driver that tunes the radio in front of the sound card (not owned; null: none).
  void SetCompanionTuner(CompanionTuner* tuner) { tuner_ = tuner; }
  // Sample-rate menu: one of kMenuRates.
  void SelectRate(int rateSps);
  // The rate a hardware driver runs at (any rate from 8000 up; lower is ignored).
  // Restarts a running engine.
  void SetDeviceRate(double rateSps);
  // Tells every VRX the current input rate, so each applies its rate rule, and keeps each
  // VRX's offset inside the new band.
  void UpdateInputRate();
  double InputRate() const { return rateSps_; }
  bool NonStandardRate() const { return nonStandard_; }
  // "In SR: " + rate.
  std::string RateLabel() const;

  // --- Low-latency mode: the JACK server carries the input and VRX 0's audio ---
  // The server connection to use (not owned; null: none). Set while stopped.
  void SetLowLatencyDevice(LowLatencyDevice* device) { lowLatency_ = device; }
  // Selects the low-latency mode for the sound-card source; refused with a message when
  // no server is reachable. Restarts a running engine.
  bool SelectLowLatencyMode();
  bool MASIOClick() { return SelectLowLatencyMode(); }
  // Back to the ordinary sound card; every rate item is enabled again.
  void SelectSoundCardMode();
  void MWMMEClick() { SelectSoundCardMode(); }
  bool LowLatencyMode() const { return lowLatencyMode_; }
  // The chosen server (empty: the default one).
  std::string LowLatencyServerName;
  // Connects to the server, enables the rate items it can run (and moves an input rate
  // it cannot run to the first one it can), and, unless `probe`, makes the channels and
  // rings for a start. A probe releases the server again. False when a step failed (its
  // message is shown).
  bool InitLowLatencyServer(bool probe);
  // Whether the sample-rate menu item of `rateSps` (one of kMenuRates) may be chosen.
  bool RateItemEnabled(int rateSps) const;

  // --- Channel mode, LO, priority ---
  void SetChannelMode(IqChannelMode mode);  // restarts a running engine
  double Lo() const { return loHz_; }
  void SetLo(double loHz);        // 0 … 2e9; VRXs keep their offsets
  bool LoLock = false;
  // The same rule set from elsewhere: a hardware driver that holds its LO, or a recording
  // in progress (the recorded band must stay where it is). Any thread may set it.
  std::atomic<bool> DriverLoLock{false};
  // Tunes a VRX to an absolute frequency inside the band (the LO stays); false when outside.
  // Whether a request moves the LO or the VRX is the control model's rule.
  bool TuneVrxTo(int index, double frequencyHz);
  // High priority: nice -10 for the process while running (when permitted).
  void SetHighPriority(bool high);
  bool PriorityApplied() const { return priorityApplied_; }

  // --- IQ recording: the recorder taps VRX 0's input while a live source runs ---
  // The recorder (not owned; null: none). Set while stopped.
  void SetRecorder(Recorder* recorder) { recorder_ = recorder; }
  // REC: starts (or resumes) recording the running live input; false when nothing live
  // runs or the file cannot be made (its message has been shown).
  bool StartRecording();
  // Bits a sample of the live input carries: 16 (sound card, 16-bit drivers) or 24.
  int InputWordWidth() const;

  // --- Start and stop (the START/STOP button) ---
  bool StartStop();
  bool BSTARTSTOPClick() { return StartStop(); }
  bool Running() const override { return running_; }
  std::string StartStopCaption() const { return running_ ? "STOP" : "START"; }

  // --- Losses while running (control thread; zero for what does not run) ---
  VrxLosses Losses(int vrx);
  // Input blocks the source could not hand to the receivers (the FIFO was full).
  std::uint64_t InputBlocksDropped() { return hub_.DroppedWrites(); }
  // Periods of the low-latency server's input lost before they reached the engine (zero
  // when it does not run).
  std::uint64_t LowLatencyPeriodsLost() const;

  // --- File playback: the player (the recorder panel talks to it) ---
  FilePlayer& Player() { return player_; }
  // Every enabled VRX plays the file (else VRX 0 alone).
  bool MultiVrxWaveMode = false;
  // The idle pass of the control thread: answers a VRX's end-of-file notice by pausing.
  // True when the end was reached since the last call.
  bool IdleTick() { return player_.TakeEndNotice(); }

 private:
  // The file player's side of the engine.
  void UseFileSource(double rateSps, bool hasLo, double loHz) override;
  bool StartPlaying() override;
  void StopProcessing() override;

  bool Start();
  void Stop();
  // Undoes a partial start (VRX threads, input thread, FIFO, device, outputs).
  void UnwindStart();
  std::vector<RXbase*> PlayingVrxs();
  // A playing VRX's audio device and queue (false: nothing kept), and their removal.
  bool OpenOutput(RXbase& v);
  void CloseOutput(RXbase& v);
  void Restart();
  // Sets the server's rate and starts it; false (message shown, server released) when
  // refused.
  bool StartLowLatencyServer();
  // Start in the low-latency mode: server, VRX 0, callback.
  bool StartLowLatency();

  Notifier& notifier_;
  ReceiverSettings settings_;
  SampleHub hub_;
  std::vector<std::unique_ptr<RXbase>> vrx_;
  // One per playing VRX while running: the device and the queue in front of it.
  struct VrxOutput {
    RXbase* vrx = nullptr;
    std::unique_ptr<AudioDevice> device;
    std::unique_ptr<SoundOutput> queue;
  };
  std::vector<VrxOutput> outputs_;
  OutputFactory outputFactory_;

  InputSource source_ = InputSource::kSoundCard;
  IqInputDevice* device_ = nullptr;
  SoundCardCapture* capture_ = nullptr;
  bool deviceStarted_ = false;
  CompanionTuner* tuner_ = nullptr;
  bool tunerStarted_ = false;
  std::unique_ptr<TInputThr> inputThread_;
  double rateSps_ = 48000.0;
  bool nonStandard_ = false;
  double loHz_ = 0.0;
  bool highPriority_ = false;
  bool priorityApplied_ = false;
  bool running_ = false;
  IqSource deviceStream_;  // what a started device delivers
  Recorder* recorder_ = nullptr;
  LowLatencyDevice* lowLatency_ = nullptr;
  bool lowLatencyMode_ = false;
  bool lowLatencyOpen_ = false;  // the server is loaded and must be released at stop
  bool rateItemEnabled_[12] = {true, true, true, true, true, true, true, true, true, true, true, true};

  FilePlayer player_{*this, notifier_};
};

}  // namespace zv
