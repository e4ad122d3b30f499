#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vrx/audio_output.h"
#include "vrx/process_in.h"
#include "vrx/playback_state.h"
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
};

// The input engine: owns the VRXs, the source and its rate, the LO (centre) frequency,
// the channel mode, file playback, and the start and stop of processing. Runs on the
// control thread; every worker it starts is stopped again before Start returns false
// or Stop returns.
class InputEngine {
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
  // The mode buttons of VRX `index`: the mode change with the VRX rate rule applied for
  // the engine's input rate (also while stopped, when the VRX cannot know it).
  void ChangeMode(int index, int mode, int fmSubMode, int samSideband);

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
  // Recomputes every VRX's rate plan for the current input rate (and keeps each VRX's
  // offset inside the new band).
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
  bool MASIOClick();
  // Back to the ordinary sound card; every rate item is enabled again.
  void MWMMEClick();
  bool LowLatencyMode() const { return asioMode_; }
  // The chosen server (empty: the default one).
  std::string AsioName;
  // Connects to the server, enables the rate items it can run (and moves an input rate
  // it cannot run to the first one it can), and, unless `probe`, makes the channels and
  // rings for a start. A probe releases the server again. False when a step failed (its
  // message is shown).
  bool AsioInit(bool probe);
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
  // Tunes a VRX to an absolute frequency inside the band; false when outside.
  bool TuneVrxTo(int index, double frequencyHz);
  // A tuning step: moves the VRX inside the band (VRX 1…15, LO lock, or a file), else
  // moves the LO (VRX 0). False when refused (outside the band, or the LO out of range).
  bool TuneVrxBy(int index, double stepHz);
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
  bool BSTARTSTOPClick();
  bool Running() const { return running_; }
  std::string StartStopCaption() const { return running_ ? "STOP" : "START"; }

  // --- File playback (the recorder panel's buttons) ---
  // Selects a file (its extension becomes ".wav"): 0, or the reader's error code (the
  // message has been shown). Stops a running engine; playback starts paused.
  int SelWavClick(const std::string& path);
  void WStartClick();   // PLAY
  void WPauseClick();   // PAUSE
  void WStopClick();    // STOP
  void WBackClick();    // REW
  void SetLoop(bool on);
  // 0 ≤ x < 1 of the data, every playing VRX; while stopped, where the next start begins.
  void SeekFraction(double x);
  // The selected file carries its centre frequency (else the LO is the user's).
  bool FileHasLo() const { return fileHasLo_; }
  bool MultiVrxWaveMode = false;
  const std::string& WavPath() const { return wavPath_; }
  bool WavPaused();
  // The idle pass of the control thread: answers a VRX's end-of-file notice by pausing.
  // True when the end was reached since the last call.
  bool IdleTick();
  // Clock label of the file: "Mon d, yyyy - hh:mm:ssZ" with a start time, else the
  // elapsed "hh:mm:ss".
  std::string ClockLabel();
  // Fraction of VRX 0's file played, 0 … 1.
  double PlayedFraction();

 private:
  bool Start();
  void Stop();
  // Undoes a partial start (VRX threads, input thread, FIFO, device, outputs).
  void UnwindStart();
  std::vector<RXbase*> PlayingVrxs();
  // A playing VRX's audio device and queue (false: nothing kept), and their removal.
  bool OpenOutput(RXbase& v);
  void CloseOutput(RXbase& v);
  // A VRX's reader of the selected file, moved to seekFraction (< 0: the start).
  bool OpenReader(RXbase& v, double seekFraction);
  void Restart();
  // Sets the server's rate and starts it; false (message shown, server released) when
  // refused.
  bool AsioStart();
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
  bool asioMode_ = false;
  bool lowLatencyOpen_ = false;  // the server is loaded and must be released at stop
  bool rateItemEnabled_[12] = {true, true, true, true, true, true, true, true, true, true, true, true};

  PlaybackState playback_;
  std::string wavPath_;
  bool fileHasLo_ = false;
  double pendingSeek_ = -1.0;  // applied to the readers at the next start
};

}  // namespace zv
