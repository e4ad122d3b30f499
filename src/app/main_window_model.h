#pragma once

// The main window without its window. It holds the program's common settings and decides
// everything the main window does: the start-up sequence (the stored settings, the VRXs
// used last time, the input source at its saved rate, the low-latency mode) and the
// shutdown sequence (stop, save the settings and every VRX's panels), the input, options
// and sample-rate menus, ADD VRX / DEL VRX, the enable toggles, START/STOP, the idle pass,
// the one-second tick and the status window's figures. The Qt window draws what the getters
// say and forwards clicks here.
//
// Each VRX has windows of its own (its control panels). The model decides when they are
// made, saved and destroyed and hands them their stored record; MainWindowView makes,
// fills and destroys the windows themselves.
//
// Threads: the control (GUI) thread only.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/audio_output_choice.h"
#include "app/common_settings.h"
#include "app/main_status.h"
#include "app/rx_control_model.h"
#include "app/rx_ctrl_record.h"
#include "app/spectrum_settings_record.h"
#include "dsp/iq_input_converter.h"

namespace zv {

class AppInstance;
class CopyHub;
class ExtIoHost;
class InputEngine;
class LowLatencyDevice;
class Notifier;
class Registry;
class SoundCardInput;

// What the program entry made for the main window; everything outlives the window.
struct MainWindowContext {
  InputEngine* engine = nullptr;
  Registry* registry = nullptr;
  Notifier* notifier = nullptr;
  int instance = 0;
  AppInstance* appInstance = nullptr;  // copies other than 0 end when copy 0 is gone; null: no check
  CopyHub* copies = nullptr;           // the link to the other copies; null: none
  ExtIoHost* extio = nullptr;          // a loaded hardware driver, or null
  SoundCardInput* soundCard = nullptr; // null: no sound card input
  LowLatencyDevice* lowLatency = nullptr;  // the JACK server path, or null
  AudioOutputSelector* audioOutput = nullptr;  // what the receivers play on; null: not offered
  std::string programFolder;
};

// What a VRX's windows keep in the store: the control windows' record (with every window's
// place per workspace), the main spectrum's settings, and what they need of the VRX's RX
// settings (the spectrum's background picture); `workspace` is the current one.
struct VrxStoredWindows {
  RxCtrlRecord control;
  SpectrumSettingsRecord mainSpectrum{SpectrumWindowKind::kMain};
  int backdrop = 0;
  int workspace = 0;
};

// The windows of each VRX, as the model asks for them. Each call comes from inside one of
// the model's sequences; the view acts and returns.
class MainWindowView {
 public:
  virtual ~MainWindowView() = default;
  // VRX `vrx` exists now (start-up, ADD VRX): make its windows showing `stored`.
  virtual void CreateVrxWindows(int vrx, const VrxStoredWindows& stored) = 0;
  // Put what VRX `vrx`'s windows own into `stored` (which holds what is stored; the model
  // stores it afterwards).
  virtual void SaveVrxWindows(int vrx, VrxStoredWindows& stored) = 0;
  // VRX `vrx` is about to go (DEL VRX) or the program ends: its windows go first, as they
  // refer to it. Always the newest VRX that still has windows.
  virtual void DestroyVrxWindows(int vrx) = 0;
};

// The input menu's choice.
enum class InputChoice { kSoundCard, kHardware };

// The options menu's channel modes, in menu order.
struct ChannelModeItem {
  const char* caption;
  IqChannelMode mode;
};
inline constexpr ChannelModeItem kChannelModeItems[] = {{"Left Ch. only", IqChannelMode::kLeftOnly},
                                                        {"Right Ch. only", IqChannelMode::kRightOnly},
                                                        {"Both channels added", IqChannelMode::kLeftPlusRight},
                                                        {"I (Left) / Q (Right)", IqChannelMode::kIq}};

// One item of the sample-rate menu.
struct RateMenuItem {
  bool enabled = false;
  bool checked = false;
};

// The status window's figures, as its fields show them.
struct MainStatusFigures {
  std::string inQue;     // input blocks waiting, or "N/A (JACK)"
  std::string outQue;    // VRX 0's audio buffers queued, or "N/A (JACK)"
  std::string downFact;  // "N/A"
  std::string inLat;     // ms, "%5.1f", or "  N/A (PortAudio)"
  std::string outLat;
  std::uint64_t workingSetKb = 0;  // resident set, kB (the window writes it in the user's locale)
  std::string pageFault;
  std::string presFact;  // " 1"
  // What was lost since processing started, a caption and a value per line: the input's
  // dropped blocks, then each receiver's.
  std::vector<std::pair<std::string, std::string>> losses;
};

class MainWindowModel {
 public:
  // `context`'s engine, registry and notifier must be set; everything in it and `view`
  // must outlive the model.
  MainWindowModel(MainWindowContext context, MainWindowView& view);
  MainWindowModel(const MainWindowModel&) = delete;
  MainWindowModel& operator=(const MainWindowModel&) = delete;

  // --- Start-up and shutdown ---
  // The first show: settings "LastUsed" applied to the engine, VRX 0's windows and as many
  // more VRXs as "UsedVRXsCount" says, the device choice, the audio output choice, the
  // input source (the hardware driver when one is loaded and `autoHardwareSelect`, else the
  // sound card at its saved rate), the low-latency mode. False when already started.
  bool Startup(bool autoHardwareSelect);
  // Stops processing, saves the settings, the device and audio output choices and every
  // VRX's windows, then destroys the windows (the newest first). False when not started or
  // already shut down.
  bool Shutdown();

  // --- Receivers: 1 … 16, added and removed only while stopped ---
  bool AddVrx();
  bool DeleteVrx();  // the newest; VRX 0 stays
  bool AddDelAvailable() const;
  int VrxCount() const;
  // The enable toggle of `vrx`; false when refused or the VRX could not start, and the
  // toggle then shows VrxEnabled.
  bool SetVrxEnabled(int vrx, bool on);
  bool VrxEnabled(int vrx) const;

  // --- START/STOP and LO LOCK ---
  void StartStop();
  std::string StartStopCaption() const;  // "START" / "STOP"
  bool LoLock() const;
  void SetLoLock(bool on);

  // --- Input menu ---
  bool HardwareAvailable() const;  // a driver is loaded: the "External HW..." item shows
  void SelectSoundCard();
  // Falls back to the sound card (with a message) when the driver cannot deliver samples.
  void SelectHardware();
  InputChoice Input() const { return input_; }

  // --- Sample-rate menu (kMenuRates) ---
  // Only the sound card's rate is chosen here (a driver or a file brings its own): enabled
  // where the engine allows it, checked at the input rate.
  RateMenuItem RateItem(int rateSps) const;
  // Sets the input rate; kept in the settings when the sound card is the source.
  void SelectRate(int rateSps);
  std::string RateLabel() const;  // "In SR: 48000"

  // --- Options menu: each changes the engine and the settings saved at shutdown ---
  bool HighPriority() const { return settings_.highPriority; }
  void SetHighPriority(bool high);
  bool LowLatencyAvailable() const;  // the two driver items show
  bool LowLatencyMode() const;
  void SelectSoundCardMode();   // "Sound card (PortAudio), 16 bit"
  void SelectLowLatencyMode();  // "JACK server, 24 bit" (refused with a message when no server)
  IqChannelMode ChannelMode() const { return settings_.channelMode; }
  void SetChannelMode(IqChannelMode mode);
  bool SwapIq() const { return settings_.swapIq; }
  void SetSwapIq(bool on);
  // "Audio output" (kAudioOutputItems): shown when the program chooses the receivers'
  // outputs here. A new choice applies at once: a running engine starts again on it.
  bool AudioOutputAvailable() const { return ctx_.audioOutput != nullptr; }
  AudioOutputChoice AudioOutput() const;
  void SelectAudioOutput(AudioOutputChoice choice);

  // --- Timers ---
  // The idle pass: the driver's notices, the engine's (the end of a file), and why
  // receivers play without sound (told once, after the start that found it).
  void IdlePass();
  // The one-second timer: false when this copy must close (copy 0 is gone; nothing else
  // was done), else the clock and CPU figures are new.
  bool OneSecondTick();
  const std::string& ClockText() const { return clockText_; }  // empty before the first tick
  // The loss lamp: lit for a few ticks after any loss count rose (the input's dropped
  // blocks, a receiver falling behind, dropping blocks or its audio running dry).
  bool LossLampLit() const noexcept { return lossLampTicks_ > 0; }
  CpuUse Cpu() const { return cpuUse_; }                        // 0 % until two ticks have passed
  std::string SystemCpuText() const;                            // "Sys: 12%"
  std::string ProgramCpuText() const;                           // "Zvr: 3%"

  // --- The status window ---
  MainStatusFigures StatusFigures();

  // VRX `vrx`'s control window became the active window: copy 0 hears which one (the
  // controller's server hands control on from it).
  void VrxWindowActivated(int vrx);

  std::string Caption() const;  // "Zelvar Main <instance>"
  int Instance() const noexcept { return ctx_.instance; }
  InputEngine& Engine() const noexcept { return engine_; }
  // The loaded hardware driver, or null.
  ExtIoHost* Extio() const noexcept { return ctx_.extio; }
  CommonSettings& Settings() noexcept { return settings_; }
  RxControlShared& Shared() noexcept { return shared_; }

 private:
  // The one-second tick's look at the loss counts, for the lamp.
  void WatchLosses();
  // The view's calls with the VRX's stored records.
  VrxStoredWindows LoadVrxWindows(int vrx) const;
  void CreateVrxWindows(int vrx);
  void SaveVrxWindows(int vrx);

  MainWindowContext ctx_;
  MainWindowView& view_;
  InputEngine& engine_;
  CommonSettings settings_;
  RxControlShared shared_;
  InputChoice input_ = InputChoice::kSoundCard;
  // The sum of every loss count at the last tick, and the ticks the lamp stays lit.
  static constexpr int kLossLampTicks = 5;
  std::uint64_t lossTotal_ = 0;
  int lossLampTicks_ = 0;
  CpuMeter cpuMeter_;
  CpuUse cpuUse_;
  std::string clockText_;
  bool started_ = false;
  bool shutDown_ = false;
};

}  // namespace zv
