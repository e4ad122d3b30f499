#pragma once

#include <atomic>
#include <functional>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dsp/input_block_tap.h"
#include "engine/input_devices.h"
#include "engine/input_engine.h"
#include "extio/extio_library.h"
#include "platform/notifier.h"

namespace zv {

// How the receiver's LO (the frequency at the centre of the band it shows) relates to the
// LO the hardware is tuned to: a frequency converter in front of the radio, and the
// calibration of the radio's own oscillator.
struct LoTransferSettings {
  double calibrationPpm = 0.0;  // the radio's LO error, parts per million (+: it runs high)
  bool offsetSelected = false;  // a converter is in use
  double offsetHz = 0.0;        // the converter's LO, Hz
  bool inverted = false;        // the converter's LO lies above the input ("INV")
};

// The value to send with SetHWLO for receiver LO `loHz`: the hardware LO (loHz without a
// converter, offset − loHz inverted, loHz − offset otherwise) corrected by the calibration
// and rounded to whole hertz. None when it falls outside 0 … 2e9 Hz.
std::optional<long> HardwareLoToSend(double loHz, const LoTransferSettings& s);
// The receiver LO for the LO the driver reports: the calibration taken out, the converter
// applied the other way round, kept inside 0 … 2e9 Hz.
double LoFromHardware(long reportedHz, const LoTransferSettings& s);

// The host of one hardware driver plugin. The driver tunes the radio and, for the types that
// deliver samples (1, 3, 5, 6, 7), calls back from its own thread with status notices and
// sample blocks. The callback only raises flags and copies samples into the sample FIFO;
// everything the notices ask for happens in IdleTick on the control thread.
//
// Defensive against the driver: blocks arriving while the driver is inactive or the engine
// stopped, with a null pointer or a negative count, are ignored; a count above the block
// size the driver announced is cut to it; callbacks from several driver threads are
// serialised, so the FIFO always receives whole blocks. The driver's blocks are re-cut into
// FIFO blocks of whole 512-pair sub-blocks with the remainder carried over, so a block size
// that is not a multiple of 512 loses nothing.
//
// Only one host may have a driver loaded at a time (the driver's callback carries no
// context); Load refuses a second one.
class ExtIoHost final : public IqInputDevice, public CompanionTuner, public InputBlockTap {
 public:
  // Accepted range of the driver's block size, complex samples per callback.
  static constexpr int kMinBlock = 512;
  static constexpr int kMaxBlock = 262144;
  // Pause before StopHW, so blocks in flight land before the driver is told to stop.
  static constexpr int kStopPauseMs = 50;
  // Pause between CloseHW and unloading, for the driver's own threads to end.
  static constexpr int kUnloadPauseMs = 500;
  // Pause of a driver-requested restart, between stop and start.
  static constexpr int kRestartPauseMs = 1000;
  // Caption of the hardware item while a type 1 radio reports itself off.
  static constexpr const char* kNotConnectedCaption = "SDR-14/IQ not connected or powered off";

  ExtIoHost(InputEngine& engine, Notifier& notifier);
  ~ExtIoHost() override;  // Shutdown()
  ExtIoHost(const ExtIoHost&) = delete;
  ExtIoHost& operator=(const ExtIoHost&) = delete;

  // Start-up: loads the library at `path` (an absolute path from FindExtIoLibraries), calls
  // InitHW and SetCallback. False when it cannot be loaded or lacks a required entry point
  // (then the hardware item stays hidden; nothing is shown).
  bool Load(const std::string& path);
  bool Loaded() const noexcept { return library_.Loaded(); }
  // "ExtIO_sim": the library's file name without folder and extension.
  const std::string& BaseName() const noexcept { return baseName_; }
  // "Loaded ExtIO: " + base name, for the main settings.
  std::string SettingsLabel() const { return "Loaded ExtIO: " + baseName_; }
  const std::string& HardwareName() const noexcept { return hardwareName_; }
  const std::string& HardwareModel() const noexcept { return hardwareModel_; }
  int Type() const noexcept { return type_; }
  bool Initialised() const noexcept { return initialised_; }
  bool Opened() const noexcept { return opened_; }
  // The driver is the active tuner.
  bool Active() const noexcept { return active_.load(); }
  // The main spectrum shows lowHz … highHz (absolute): a driver that follows the display
  // (it exports IFLimitsChanged) is told, while it is the running source.
  void SendVisibleRange(double lowHz, double highHz);
  // Samples come through the driver (types 1, 3, 5, 6, 7) rather than the sound card.
  bool SamplesFromDriver() const noexcept { return samplesFromDriver_; }
  // Caption of the hardware item ("External HW..."): the hardware name, or the state a
  // type 1 radio reports; CaptionChanges counts how often it changed after Load.
  std::string Caption() const;
  int CaptionChanges() const;

  // What the converter and calibration settings are; the next LO transfer uses them.
  LoTransferSettings LoTransfer;

  // "External HW...": makes the driver the source (stopping and restarting a running
  // engine). True when samples now come from the driver; false when the driver only tunes
  // (types 2 and 4: the caller selects the sound card, Active() stays true and the driver
  // starts and stops with the engine as its companion tuner) or cannot be
  // used (not initialised, not opened, no or a bad sample rate; a message is shown for
  // the rate) — then the caller falls back to the sound card. Choosing it again while
  // active shows the driver's own window.
  bool Select();
  // Another source was chosen: hides the driver's window; the driver stays opened.
  void Deselect();
  // The control thread's idle pass: answers the driver's notices (rate, LO, tune, mode and
  // filter changes, start, stop and restart requests, a type 1 radio going off) and tells
  // the driver when the LO, VRX 0's frequency or its filter moved.
  void IdleTick();
  // Program end: stops using the driver, closes it and unloads the library. The engine
  // must not be running on it.
  void Shutdown();

  // Where IdleTick says what the driver's notices did, one line each ("ExtIO: the
  // hardware's sample rate is now 2048000 samples/s; the receivers restart at it"): the
  // command line prints them. Called on the control thread; null: nobody is told.
  void SetNoticeReport(std::function<void(const std::string&)> report) { report_ = std::move(report); }

  // Diagnostics: driver blocks that were not used (inactive, stopped, null data).
  std::uint64_t IgnoredBlocks() const noexcept { return ignoredBlocks_.load(); }

  // IqInputDevice: StartHW at the LO, and the FIFO layout of the driver's type.
  bool Start(double rateSps, double loHz, IqSource& stream) override;
  void Attach(SampleHub& hub) override;
  void Stop() override;

  // CompanionTuner: a driver of a tuning-only type runs while the sound card does.
  void StartTuner(double loHz) override;
  void StopTuner() override;

  // InputBlockTap: every input block of VRX 0 goes to the driver's raw-data hook.
  void InputBlock(const std::int32_t* i, const std::int32_t* q, unsigned n, bool floatBits,
                  double inputRateSps) noexcept override;

  // The function the driver calls back (registered with SetCallback).
  static int Callback(int count, int status, float iqOffset, void* data);

 private:
  // Flags the driver's notices raise and IdleTick clears.
  struct Notices {
    std::atomic<bool> rateChanged{false};
    std::atomic<bool> loChanged{false};
    std::atomic<bool> tuneChanged{false};
    std::atomic<bool> modeChanged{false};
    std::atomic<bool> filterChanged{false};
    std::atomic<bool> startRequested{false};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> restartRequested{false};
    std::atomic<bool> disconnected{true};
  };

  bool Init();
  void OnStatus(int status);
  void OnData(int count, float iqOffset, const void* data);
  void SetCaption(const std::string& text);
  // Sends the engine's LO to the hardware and the band edges after it.
  void TransferLo();
  void SendIfLimits();
  void ApplyDriverFilters();
  void StopEngine();
  void StartEngine();
  void Report(const std::string& line) const;
  bool DeliversSamples() const noexcept;

  InputEngine& engine_;
  Notifier& notifier_;
  ExtIoLibrary library_;
  std::string baseName_;
  std::string hardwareName_;
  std::string hardwareModel_;
  int type_ = 0;
  bool initialised_ = false;
  bool opened_ = false;
  std::atomic<bool> active_{false};
  bool samplesFromDriver_ = false;
  Notices notices_;
  std::function<void(const std::string&)> report_;
  bool reportedLoLock_ = false;  // the driver's LO lock as last reported

  mutable std::mutex captionMutex_;
  std::string caption_;
  int captionChanges_ = 0;

  // Driver-thread state, under the callback lock (see Callback).
  int currentStatus_ = -1;
  int lastStatus_ = -1;
  SampleHub* hub_ = nullptr;  // set while the engine runs on the driver
  int driverBlock_ = 0;       // pairs per driver callback (StartHW's answer)
  unsigned pairBytes_ = 0;
  unsigned fifoBlockPairs_ = 0;
  std::vector<unsigned char> staging_;  // one FIFO block being filled
  unsigned stagedPairs_ = 0;
  std::atomic<std::uint64_t> ignoredBlocks_{0};

  // What was last told to the driver, so IdleTick only reports changes.
  double sentLoHz_ = -1.0;
  long long sentTuneHz_ = -1;
  float sentFilterLow_ = 0.0f, sentFilterHigh_ = 0.0f;
  bool filtersSent_ = false;
};

}  // namespace zv
