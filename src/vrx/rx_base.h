#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "dsp/agc_settings.h"
#include "dsp/cx_agc.h"
#include "dsp/input_block_tap.h"
#include "dsp/mode_table.h"
#include "dsp/modes.h"
#include "vrx/playback_state.h"
#include "vrx/receiver_settings.h"
#include "vrx/spectrum_history.h"
#include "vrx/vrx_rate.h"
#include "platform/event.h"
#include "platform/notifier.h"
#include "platform/post_queue.h"
#include "rds/rds_info_store.h"
#include "recording/wav_io.h"

namespace zv {

class LowLatencyRings;

class SampleHub;
class TProcessIn;
class TProcessFF1;
class TProcessFF2;
class SpectrumPass;
class AudioOutput;

inline constexpr int kMaxVrx = 16;

// Noise blanker places (`NbMode`).
enum NbModeKind : int { kNbOff = 0, kNbWide = 1, kNbNarrow = 2, kNbV = 3 };

// Samples kept for each spectrum window: enough for the largest FFT.
inline constexpr std::size_t kSpectrumHistorySamples = 131072;

// One virtual receiver: its parameters, the buffers its threads share, and its
// start/stop. Parameters are written by the control thread and read by the processing
// thread once per block; they are atomics (relaxed is enough for values read once a
// block). Changes that need work on the processing side (re-initialisation, filter
// rebuilds) are requested with flags that the processing thread clears.
class RXbase {
 public:
  // Takes the lowest free index 0..15 (with VRXs made and destroyed last-first, the
  // number of VRXs that existed before). Throws std::length_error when 16 exist.
  // The hub, settings and notifier must outlive the VRX.
  RXbase(SampleHub& hub, const ReceiverSettings& settings, Notifier& notifier);
  ~RXbase();
  RXbase(const RXbase&) = delete;
  RXbase& operator=(const RXbase&) = delete;

  int Index() const noexcept { return index_; }
  static int Count() noexcept;

  // Starts the spectrum threads, then the processing thread. False when already
  // running or not enabled.
  bool Start();
  // Stops the processing thread first (so no new samples reach the spectrum buffers),
  // then the main and the aux spectrum threads, waiting for each. False when stopped.
  bool Stop();
  bool Running() const noexcept { return running_.load(std::memory_order_acquire); }
  // The input is an IQ file whose playback is paused: nothing new to show.
  bool InputPaused() const;

  // Spectrum work run by the spectrum threads on their timers (set before Start; may
  // be null). Not owned.
  void SetSpectrumPasses(SpectrumPass* mainPass, SpectrumPass* auxPass) noexcept;

  // Where the audio goes (not owned; may be null). Without an output (and without a
  // driver plugin source) input blocks are taken and dropped, so the FIFO never backs up.
  void SetOutput(AudioOutput* output) noexcept { output_.store(output, std::memory_order_release); }
  AudioOutput* Output() const noexcept { return output_.load(std::memory_order_acquire); }

  // Stores the VRX's absolute frequency in Hz and in the active VFO. With the notch lock
  // on, every enabled notch moves by minus the change so it stays on the same signal;
  // if one would leave ±Fv/2 the lock is released instead and no notch moves. The
  // caller (the tuning logic) sets TuneOffset.
  void SetFrequency(std::int64_t frequencyHz);

  // The file this VRX plays (its own reader; calls under the player's file lock), and
  // the player's shared state (null when no file is played).
  WavIO Reader;
  // This VRX has played its file to the end (it reads no more until the next PLAY).
  std::atomic<bool> FileEnded{false};
  void SetPlayback(PlaybackState* playback) noexcept { playback_.store(playback, std::memory_order_release); }
  PlaybackState* Playback() const noexcept { return playback_.load(std::memory_order_acquire); }

  // Sets Fv (and the submode, narrowed to what the input carries) for input rate Fin by
  // the VRX rate rule, and retunes the AGCs to it; the chain re-initialises itself when
  // it sees the new rate. `asio`: the low-latency server path.
  VrxRateChoice ApplyVrxRate(double inputRateSps, bool asio);

  // Changes mode, FM submode and SAM sideband together, as the mode buttons do: the
  // current filter edges go to the old mode's memory and the new mode's are loaded, the
  // rate rule is applied for the current input, the filters are redesigned and the
  // audio fades in again. A submode change also re-initialises the chain.
  void ChangeMode(int mode, int fmSubMode, int samSideband);

  // The AGC buttons: OFF switches the main AGC off; FAST, MED and SLOW switch it on with
  // that mode's timing (AgcTimings, set from the settings window).
  void SetAgcMode(int agcMode);
  // Timing of FAST, MED and SLOW (index 1 … 3; index 0 unused); control thread only.
  AgcTiming AgcTimings[4];
  const FilterEdgeMemory& EdgeMemory() const noexcept { return edgeMemory_; }
  // Replaces the per-mode filter memory (from stored settings). The edges in force stay until
  // the next mode change; a mode applied from "no mode yet" then takes its slot.
  void SetEdgeMemory(const FilterEdgeMemory& memory);

  // --- Parameters (control thread writes, processing thread reads) ---
  std::atomic<int> Mode{kModeSwitching};  // VrxMode; 8 until a mode is applied
  std::atomic<int> FmSubMode{kNfm};
  std::atomic<int> SamSideband{kSamBoth};
  std::atomic<int> VrxRate{12000};        // Fv, samples/s
  std::atomic<int> OutRate{48000};        // Fout, samples/s of the audio device
  std::atomic<bool> Enabled{true};
  // VRX frequency minus the centre frequency of the input band, Hz.
  std::atomic<double> TuneOffset{0.0};
  // Channel filter edges relative to the carrier, Hz.
  std::atomic<float> FilterLow{-6000.0f};
  std::atomic<float> FilterHigh{6000.0f};
  std::atomic<int> MfTaps{1537};          // selectivity filter taps, odd, 31 … 1537
  std::atomic<float> CwPitch{700.0f};     // Hz
  std::atomic<float> CwWidth{400.0f};     // Hz
  // AGC: mode 0 OFF, 1 FAST, 2 MED, 3 SLOW (SetAgcMode); the main AGC object carries
  // the settings in use.
  std::atomic<int> AgcMode{kAgcSlow};
  std::atomic<float> Volume{0.01f};       // (AF level / 218)^2
  // The AF level and squelch sliders of the control panel, 0 … 218 (the CAT server reads
  // them; the control model sets them with Volume and SquelchLevel).
  std::atomic<int> AfLevelPosition{22};
  std::atomic<int> SquelchPosition{0};
  std::atomic<bool> Mute{false};
  std::atomic<float> HpCutoff{50.0f};     // audio high-pass, Hz, 10 … 500
  std::atomic<float> PllFilterHz{500.0f}; // SAM carrier filter half width, Hz, 50 … 5900
  std::atomic<bool> PllFast{true};
  std::atomic<bool> FmAfcOn{false};
  std::atomic<bool> DeemphOn{false};      // NFM/MFM de-emphasis
  std::atomic<int> DeemphMode{1};         // WFM: 0 off, 1 50 µs, 2 75 µs
  std::atomic<bool> PdbpfOn{false};
  std::atomic<float> PdbpfLow{300.0f};    // Hz
  std::atomic<float> PdbpfHigh{3000.0f};  // Hz
  // Broadcast FM: mono forced, stereo-difference noise reduction and its strength (slider
  // position / 65), RDS mode 0 OFF, 1 MD1, 2 MD2.
  std::atomic<bool> FmMono{false};
  std::atomic<bool> FmSnrOn{false};
  std::atomic<float> FmSnrLevel{0.0f};
  std::atomic<int> RdsMode{1};
  std::atomic<bool> AmSoftOn{false};
  std::atomic<float> AmSoftCutoff{1000.0f};  // Hz, 1000 … 5000
  std::atomic<bool> CwPeakOn{false};
  std::atomic<float> CwPeakRadius{0.95f};    // pole radius 0.95 … 0.999
  std::atomic<bool> NrOn{false};
  std::atomic<int> OutRouting{2};         // 0 LEFT, 1 RIGHT, 2 BOTH
  std::atomic<bool> LockOutResampler{false};
  std::atomic<bool> SMeterRms{true};      // false: peak (PK) mode
  std::atomic<bool> SMeterHold{false};    // hold peaks in PK mode
  std::atomic<bool> TransmitMute{false};  // rig transmitting: mixer at -60 dB
  // Squelch gain at the end of the last block (1 = open), published by the chain.
  std::atomic<float> SquelchGain{1.0f};
  // Aux spectrum taps the channel before the channel filter (else after it).
  std::atomic<bool> AuxFeedBeforeFilter{false};
  // Aux spectrum shows the FM discriminator's output (FM modes), with the gain the chain sets
  // in AuxSpecScale (1 for the other sources).
  std::atomic<bool> AuxFmAudio{false};
  std::atomic<float> AuxSpecScale{1.0f};

  // --- Rebuild flags (control thread sets, processing thread clears) ---
  std::atomic<bool> ReinitRequest{true};       // re-initialise the chain at the next block
  std::atomic<bool> FilterChanged{true};       // channel filter, CW peak filter
  std::atomic<bool> SamFilterChanged{true};
  std::atomic<bool> AmSoftChanged{true};
  std::atomic<bool> PdbpfChanged{true};
  std::atomic<bool> IirFiltersChanged{true};   // high-pass, de-emphasis
  std::atomic<bool> FadeRestart{false};        // mode, filter or option changed
  std::atomic<bool> AfcStarted{false};

  // Absolute frequency of the VRX (Hz) and the VFOs of the control window.
  std::atomic<std::int64_t> VrxFrequency{0};
  std::atomic<double> VfoA{3500000.0};
  std::atomic<double> VfoB{7000000.0};
  std::atomic<int> ActiveVfo{0};  // 0 A, 1 B
  // The frequency of the active VFO, Hz.
  double ActiveVfoHz() const noexcept { return (ActiveVfo.load() == 0 ? VfoA : VfoB).load(); }
  // Notches: enables and audio-band frequencies (Hz from the carrier, within ±Fv/2);
  // with the lock on they stay on their absolute frequencies when the VRX is retuned.
  static constexpr int kNotches = 4;
  std::atomic<bool> NotchEnabled[kNotches] = {};
  std::atomic<float> NotchFrequency[kNotches] = {};
  std::atomic<float> NotchWidth[kNotches] = {100.0f, 100.0f, 100.0f, 100.0f};  // Hz, 1 … 3000
  std::atomic<bool> NotchLock{false};
  // Noise blanker: 0 off, 1 wide band (at Fin, before the mixer), 2 narrow band (at R1),
  // 3 NBV (no blanking); the threshold on the magnitude's deviation from its average,
  // 10^(x/20) for x = -130 … 0 dB from the "NB" slider.
  std::atomic<int> NbMode{kNbOff};
  std::atomic<float> NbThreshold{0.01f};
  // Noise reduction strength (from the "NR" slider) and its change flag.
  std::atomic<float> NrLevel{100.0f};
  std::atomic<bool> NrLevelChanged{false};
  // Squelch: on/off and threshold in dB.
  std::atomic<bool> SquelchOn{false};
  std::atomic<float> SquelchLevel{0.0f};

  // CAT server of this VRX: on/off, baud index 0 … 9 into 1200 … 128000 (7 = 57600), and
  // whether mode set commands change the mode. CatDeviceName: control thread only.
  std::atomic<bool> CatEnabled{false};
  std::atomic<int> CatBaudIndex{7};
  std::atomic<bool> CatRxModeControl{true};
  std::string CatDeviceName{"COM10"};

  // Requests from outside (CAT server, rig link, controllers, memory panel) for the control
  // model, which applies them in order on the control thread.
  PostQueue Requests;

  // The low-latency server's rings while this VRX (VRX 0) runs on them, else null. Set
  // before the VRX starts and cleared after it has stopped.
  std::atomic<LowLatencyRings*> LowLatencyInput{nullptr};
  // Watchers of the raw input of VRX 0, in this order: the driver plugin's raw-data hook,
  // then the IQ recorder. Set before the VRX starts and cleared after it has stopped; they
  // see every live input block, also those the chain drops while its output is full.
  std::atomic<InputBlockTap*> RawDataTap{nullptr};
  std::atomic<InputBlockTap*> RecordTap{nullptr};

  // --- DSP objects whose settings the control windows write directly ---
  CxAGC MainAgc{12000.0};
  CxAGC PllAgc{12000.0};
  CxAGC RdsAgc{192000.0};

  // --- Measured values (processing thread writes under MeasurementLock) ---
  struct Measurements {
    double sMeterLevel = -15.0;  // log10 units; dBm = 20 level - 12.18
    double afcAverage = 0.0;
    double samOffsetHz = 0.0;
  };
  Measurements Measured() const;
  void Publish(const Measurements& m);
  std::atomic<bool> LimiterActive{false};  // output limiter acted in the last block
  // Broadcast FM status, published by the chain once per block under RdsStatusLock.
  struct FmStatus {
    float pilotLevel = 0.0f;  // about 0.45 with a standard pilot; stereo above 0.2
    bool stereo = false;      // stereo decoded in this block (SWFM, pilot, not FmMono)
    bool rdsSync = false;     // RDS block sync held
  };
  FmStatus FmStatusNow() const;
  void PublishFmStatus(const FmStatus& status);
  // The RDS window's "RESET": the chain takes the request at its next block.
  void RequestRdsReset();
  bool TakeRdsResetRequest();
  // What RDS has decoded, copied in by the chain four times a second (RdsTextLock).
  RdsVrxFields RdsFieldsNow() const;
  // Correction the chain asks the control thread to apply to TuneOffset (FM AFC), Hz;
  // only the control thread changes the tuning.
  std::atomic<double> PendingTuneCorrection{0.0};

  // Spectrum refresh: "Refresh Rate" slider position 0..200 and the ×100 setting.
  std::atomic<int> MainSpectrumSpeed{90};
  std::atomic<bool> MainSpectrumSlow{false};
  std::atomic<int> AuxSpectrumSpeed{110};
  std::atomic<bool> AuxSpectrumSlow{false};

  // --- Counters shared with the input and output sides ---
  // 512-pair sub-blocks of the current FIFO block still to process.
  std::atomic<int> PendingBlocks{0};
  // Buffers queued on this VRX's audio output (written by the output).
  std::atomic<int> QueuedBuffers{0};
  // Samples queued on the audio output (the output subtracts what it has played, the
  // processing thread adds what it hands over); steers the output resampler.
  std::atomic<int> QueuedSamples{0};

  // --- Status figures (processing thread writes) ---
  std::atomic<std::uint64_t> BlocksProcessed{0};
  std::atomic<std::uint64_t> BlocksDropped{0};   // overflow control or no output
  std::atomic<bool> PriorityRaised{false};       // the processing thread got above-normal
  std::atomic<bool> Faulted{false};              // processing stopped on a routing fault

  // --- Events ---
  AutoResetEvent DataEvent;
  AutoResetEvent StopEvent;
  AutoResetEvent MainSpectrumStop;
  AutoResetEvent AuxSpectrumStop;

  // --- Locks (never two held at once by the processing thread) ---
  std::mutex ParameterLock;    // mode changes and the per-block snapshot
  mutable std::mutex MeasurementLock;  // published S-meter values and filter designs
  mutable std::mutex RdsStatusLock;
  mutable std::mutex RdsTextLock;
  RdsVrxFields Rds;  // guarded by RdsTextLock
  // The spectrum buffers carry their own locks.
  SpectrumHistory MainSpectrum{kSpectrumHistorySamples};
  SpectrumHistory AuxSpectrum{kSpectrumHistorySamples};

  SampleHub& Hub() const noexcept { return hub_; }
  const ReceiverSettings& Settings() const noexcept { return settings_; }
  Notifier& Notify() const noexcept { return notifier_; }

 private:
  SampleHub& hub_;
  const ReceiverSettings& settings_;
  Notifier& notifier_;
  Measurements measured_;  // guarded by MeasurementLock
  FmStatus fmStatus_;      // guarded by RdsStatusLock
  bool rdsResetRequest_ = false;  // guarded by RdsStatusLock
  int index_;
  std::atomic<bool> running_{false};
  std::atomic<AudioOutput*> output_{nullptr};
  std::atomic<PlaybackState*> playback_{nullptr};
  FilterEdgeMemory edgeMemory_;  // control thread only
  SpectrumPass* mainPass_ = nullptr;
  SpectrumPass* auxPass_ = nullptr;
  std::unique_ptr<TProcessFF1> ff1_;
  std::unique_ptr<TProcessFF2> ff2_;
  std::unique_ptr<TProcessIn> processIn_;
};

}  // namespace zv
