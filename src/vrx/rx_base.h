#pragma once

// Names kept from the receiver's original design (its stored settings and texts use them):
//   RXbase       one virtual receiver (VRX): its parameters, published state and threads
//   TProcessIn   its processing thread and receiver chain (alias of VrxProcessor)
//   TProcessFF1  its main spectrum thread, here MainSpectrumThread
//   TProcessFF2  its aux spectrum thread, here AuxSpectrumThread
//   Fin, Fv, Fc, Fout  input rate, VRX (channel) rate, chain rate (192000 in WFM/SWFM, else
//                Fv), audio device rate; all samples per second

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
#include "dsp/notch.h"
#include "dsp/ring.h"
#include "platform/event.h"
#include "platform/notifier.h"
#include "platform/post_queue.h"
#include "rds/rds_info_store.h"
#include "vrx/receiver_settings.h"
#include "vrx/spectrum_history.h"
#include "vrx/vrx_rate.h"

namespace zv {

class LowLatencyRings;
class SampleHub;
class VrxProcessor;
class MainSpectrumThread;
class AuxSpectrumThread;
class SpectrumPass;
class AudioOutput;

inline constexpr int kMaxVrx = 16;

// Noise blanker places (`NbMode`).
enum NbModeKind : int { kNbOff = 0, kNbWide = 1, kNbNarrow = 2, kNbV = 3 };

// Samples kept for each spectrum window: enough for the largest FFT.
inline constexpr std::size_t kSpectrumHistorySamples = 131072;

// The IQ file a VRX plays, as its processing thread sees it (the engine's file player
// implements it). Each VRX reads through a reader of its own.
class IqFileFeed {
 public:
  virtual ~IqFileFeed() = default;
  // VRX `vrx` may read now: playback is not paused and the VRX has not reached the end.
  virtual bool MayRead(int vrx) = 0;
  // Reads VRX `vrx`'s next 512 frames as 24-bit values in int32. False at the end of the
  // data: the reader has rewound, and the VRX calls Ended once its audio has played out.
  virtual bool ReadBlock(int vrx, std::int32_t* i, std::int32_t* q) = 0;
  // VRX `vrx` has played the file to the end; playback pauses once every reader has.
  virtual void Ended(int vrx) = 0;
  // Playback is paused: the spectrum threads have nothing new to show.
  virtual bool Paused() = 0;
};

// How full a VRX's audio output queue is: the output counts what it holds, the processing
// thread reads it to pace itself and to steer the output resampler.
struct OutputQueueLevel {
  std::atomic<int> buffers{0};  // buffers of 512 frames queued
  std::atomic<int> samples{0};  // frames queued (the output subtracts what it has played)
};

// Everything the receiver chain reads of its VRX's parameters, taken once a block in one
// piece (under the parameter lock, so values that belong together are never half-new).
struct ChainParameters {
  // Mode and rates; the chain adopts them at its own moments (its mode/rate snapshot).
  int mode = kModeSwitching;  // VrxMode; kModeSwitching while a mode change is in progress
  int fmSubMode = kNfm;
  int samSideband = kSamBoth;
  int vrxRateSps = 12000;     // Fv
  int outRateSps = 48000;     // Fout
  // Tuning: VRX frequency minus the input band's centre, Hz, and the correction the chain
  // has handed the control thread but that has not been applied yet (FM AFC), Hz.
  double tuneOffsetHz = 0.0;
  double pendingTuneCorrectionHz = 0.0;
  // Channel filter, Hz from the carrier; selectivity taps (odd, 31 … 1537); CW pitch, Hz.
  float filterLowHz = -6000.0f;
  float filterHighHz = 6000.0f;
  int mfTaps = 1537;
  float cwPitchHz = 700.0f;
  // Audio.
  float volume = 0.01f;  // linear gain, (AF level / 218)²
  bool mute = false;
  bool transmitMute = false;  // the rig transmits: mixer at -60 dB
  int outRouting = 2;         // 0 left, 1 right, 2 both
  bool lockOutResampler = false;
  // Demodulator options and their filters.
  float hpCutoffHz = 50.0f;    // audio high-pass, 10 … 500
  float pllFilterHz = 500.0f;  // SAM carrier filter half width, 50 … 5900
  bool pllFast = true;
  bool fmAfcOn = false;
  bool deemphOn = false;       // NFM/MFM de-emphasis
  int deemphMode = 1;          // WFM: 0 off, 1 50 µs, 2 75 µs
  bool pdbpfOn = false;
  float pdbpfLowHz = 300.0f;
  float pdbpfHighHz = 3000.0f;
  bool fmMono = false;
  bool fmSnrOn = false;
  float fmSnrLevel = 0.0f;
  int rdsMode = 1;             // 0 OFF, 1 MD1, 2 MD2
  bool amSoftOn = false;
  float amSoftCutoffHz = 1000.0f;  // 1000 … 5000
  bool cwPeakOn = false;
  float cwPeakRadius = 0.95f;      // pole radius 0.95 … 0.999
  // Noise blanker, noise reduction, notches, squelch.
  int nbMode = kNbOff;
  float nbThreshold = 0.01f;   // 10^(x/20), x = -130 … 0 dB
  bool nrOn = false;
  float nrLevel = 100.0f;
  NotchSettings notches[4];
  bool squelchOn = false;
  float squelchLevelDb = 0.0f;
  // S-meter and aux spectrum feed.
  bool sMeterRms = true;       // false: peak (PK) mode
  bool sMeterHold = false;     // hold peaks in PK mode
  bool auxFeedBeforeFilter = false;
  bool auxFmAudio = false;
  // The whole receiver's settings (ReceiverSettings) as this block sees them.
  SkewValues skew;
  int channelMode = static_cast<int>(IqChannelMode::kIq);
  bool swapIq = false;
  double loCalibrationPpm = 0.0;
  double sMeterCalibrationDb = 10.0;
};

// Work the chain was asked to redo, handed over with the parameters (ChainParameters):
// the control side sets a bit after it has stored the values the work needs.
enum ChainRebuild : unsigned {
  kRebuildChannelFilter = 1u << 0,  // channel filter and CW peak filter
  kRebuildSamFilter = 1u << 1,
  kRebuildAmSoft = 1u << 2,
  kRebuildPdbpf = 1u << 3,
  kRebuildIirFilters = 1u << 4,     // audio high-pass, de-emphasis
  kRestartFade = 1u << 5,           // mode, filter or option changed: fade the audio in
  kNrLevelChanged = 1u << 6,
  kRebuildFilters = kRebuildChannelFilter | kRebuildSamFilter | kRebuildAmSoft | kRebuildPdbpf | kRebuildIirFilters,
};

// One virtual receiver: its parameters, the state its chain publishes, and its threads.
//
// Threads. The control thread (the GUI, or the command line's loop) changes the receiver
// only through the setters below; each setter stores its values and then asks the chain for
// the work they need (a rebuild bit, a fade-in), so no caller repeats that protocol. The
// processing thread takes all parameters once a block (ChainParameters) and publishes what
// it measures through the getters of "Published by the chain". Outside links (CAT server,
// rig link, controllers, memory panel) never call setters: they post to Requests(), which
// the control model applies on the control thread.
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

  SampleHub& Hub() const noexcept { return hub_; }
  const ReceiverSettings& Settings() const noexcept { return settings_; }
  Notifier& Notify() const noexcept { return notifier_; }

  // --- Running (the engine's side) ---
  // Starts the spectrum threads, then the processing thread. False when already
  // running or not enabled.
  bool Start();
  // Stops the processing thread first (so no new samples reach the spectrum buffers),
  // then the main and the aux spectrum threads, waiting for each. False when stopped.
  bool Stop();
  bool Running() const noexcept { return running_.load(std::memory_order_acquire); }
  bool Enabled() const noexcept { return enabled_.load(); }
  void SetEnabled(bool on) noexcept { enabled_.store(on); }
  // New input is waiting (the FIFO, the file, the low-latency rings): wakes the thread.
  void Wake() noexcept { dataEvent_.Set(); }
  // The event a low-latency server sets when whole blocks wait for this VRX.
  AutoResetEvent& DataEvent() noexcept { return dataEvent_; }
  // The input is an IQ file whose playback is paused: nothing new to show.
  bool InputPaused() const;

  // Spectrum work run by the spectrum threads on their timers (set while stopped; may
  // be null). Not owned. The processing thread keeps the main spectrum's history only
  // while a main pass is set.
  void SetMainSpectrumPass(SpectrumPass* pass) noexcept { mainPass_ = pass; }
  void SetAuxSpectrumPass(SpectrumPass* pass) noexcept { auxPass_ = pass; }
  // Where the audio goes (not owned; may be null). Without an output (and without a
  // driver plugin source) input blocks are taken and dropped, so the FIFO never backs up.
  void SetOutput(AudioOutput* output) noexcept { output_.store(output, std::memory_order_release); }
  AudioOutput* Output() const noexcept { return output_.load(std::memory_order_acquire); }
  // The output's queue counters (written by the output, read by the processing thread).
  OutputQueueLevel& QueueLevel() noexcept { return queueLevel_; }
  int QueuedBuffers() const noexcept { return queueLevel_.buffers.load(std::memory_order_relaxed); }
  // The file this VRX plays (not owned; null when no file player exists).
  void SetFileFeed(IqFileFeed* feed) noexcept { fileFeed_.store(feed, std::memory_order_release); }
  IqFileFeed* FileFeed() const noexcept { return fileFeed_.load(std::memory_order_acquire); }
  // The low-latency server's rings while this VRX (VRX 0) runs on them, else null. Set
  // before the VRX starts and cleared after it has stopped.
  void SetLowLatencyInput(LowLatencyRings* rings) noexcept { lowLatencyInput_.store(rings, std::memory_order_release); }
  // Watchers of the raw input of VRX 0, called in this order: the driver plugin's raw-data
  // hook, then the IQ recorder. Set before the VRX starts and cleared after it has stopped;
  // they see every live input block, also those the chain drops while its output is full.
  void SetRawDataTap(InputBlockTap* tap) noexcept { rawDataTap_.store(tap, std::memory_order_release); }
  void SetRecordTap(InputBlockTap* tap) noexcept { recordTap_.store(tap, std::memory_order_release); }

  // --- Mode and rates (control thread) ---
  int Mode() const noexcept { return mode_.load(); }  // VrxMode; kModeSwitching before the first
  int FmSubMode() const noexcept { return fmSubMode_.load(); }
  int SamSideband() const noexcept { return samSideband_.load(); }
  int VrxRateSps() const noexcept { return vrxRate_.load(); }  // Fv
  int OutRateSps() const noexcept { return outRate_.load(); }  // Fout
  // The input the engine delivers: Fin, and whether it comes through the low-latency server.
  // Applies the VRX rate rule (ChooseVrxRate) to the current mode; the chain re-initialises
  // when it sees a new Fv.
  VrxRateChoice SetInputRate(double inputRateSps, bool lowLatency);
  double InputRateSps() const noexcept { return inputRate_.load(); }
  // The audio device rate (48000 on a sound card, the server's rate in low latency).
  void SetOutRate(int rateSps) noexcept { outRate_.store(rateSps); }
  // Changes mode, FM submode and SAM sideband together, as the mode buttons do: the
  // current filter edges go to the old mode's memory and the new mode's are loaded, the
  // VRX rate rule is applied for the current input, the filters are redesigned and the
  // audio fades in again (not in FM and USER, whose audio needs no fade). A submode change
  // within FM also re-initialises the chain.
  void ChangeMode(int mode, int fmSubMode, int samSideband);
  // Stores a submode or SAM sideband without a mode change: outside FM (SAM) it waits for
  // the next mode change; between WFM and SWFM (the same chain, stereo on or off) the chain
  // takes it at its next block.
  void SetFmSubMode(int fmSubMode) noexcept { fmSubMode_.store(fmSubMode); }
  void SetSamSideband(int samSideband) noexcept { samSideband_.store(samSideband); }
  // Forgets the mode in force, so the next ChangeMode takes the new mode's edges from the
  // filter memory instead of filing the edges in force into it (stored settings applied).
  void ForgetMode();
  // Re-initialises the chain at its next block (the request stays set during that block).
  void RequestReinit() noexcept { reinitRequest_.store(true, std::memory_order_release); }
  bool ReinitRequested() const noexcept { return reinitRequest_.load(std::memory_order_acquire); }
  const FilterEdgeMemory& EdgeMemory() const noexcept { return edgeMemory_; }
  // Replaces the per-mode filter memory (from stored settings). The edges in force stay until
  // the next mode change; a mode applied from "no mode yet" then takes its slot.
  void SetEdgeMemory(const FilterEdgeMemory& memory);

  // --- Tuning (control thread; only the tuning logic of the engine and the control model) ---
  // VRX frequency minus the centre frequency of the input band, Hz.
  double TuneOffsetHz() const noexcept { return tuneOffset_.load(); }
  // Absolute frequency of the VRX, Hz.
  std::int64_t FrequencyHz() const noexcept { return frequency_.load(); }
  // Places the VRX offsetHz from the band centre, at the absolute frequency frequencyHz, and
  // stores the frequency in the active VFO. With the notch lock on, every enabled notch
  // moves by minus the change so it stays on the same signal; if one would leave ±Fv/2 the
  // lock is released instead and no notch moves.
  void SetTuning(double offsetHz, std::int64_t frequencyHz);
  // VFOs of the control window: 0 A, 1 B.
  int ActiveVfo() const noexcept { return activeVfo_.load(); }
  double VfoHz(int vfo) const noexcept { return (vfo == 0 ? vfoA_ : vfoB_).load(); }
  double ActiveVfoHz() const noexcept { return VfoHz(ActiveVfo()); }
  void SelectVfo(int vfo) noexcept { activeVfo_.store(vfo); }
  void SetVfoHz(int vfo, double hz) noexcept { (vfo == 0 ? vfoA_ : vfoB_).store(hz); }
  // The FM AFC's correction the chain asks the control thread to apply with tune-by, Hz;
  // taking it clears it (only the control thread retunes).
  double TakeTuneCorrection() noexcept { return pendingTuneCorrection_.exchange(0.0); }

  // --- Channel filter (control thread) ---
  FilterEdges FilterEdgesHz() const noexcept { return {filterLow_.load(), filterHigh_.load()}; }
  // Channel filter edges, Hz from the carrier (low < high); the chain redesigns the filter.
  void SetFilterEdges(float lowHz, float highHz);
  float CwPitchHz() const noexcept { return cwPitch_.load(); }
  void SetCwPitch(float hz) noexcept { cwPitch_.store(hz); }

  // --- Audio (control thread) ---
  // The AF slider, 0 … 218, and the linear volume it stands for.
  int AfLevelPosition() const noexcept { return afLevelPosition_.load(); }
  float Volume() const noexcept { return volume_.load(); }
  void SetAfLevel(int position, float volume) noexcept;
  bool Muted() const noexcept { return mute_.load(); }
  void SetMute(bool on) noexcept { mute_.store(on); }
  // The rig transmits: the mixer turns the input down by 60 dB.
  bool TransmitMute() const noexcept { return transmitMute_.load(); }
  void SetTransmitMute(bool on) noexcept { transmitMute_.store(on); }
  // 0 left, 1 right, 2 both.
  void SetOutRouting(int routing) noexcept { outRouting_.store(routing); }
  // Keeps the output resampler at its nominal step (a device without a clock to follow).
  void SetLockOutResampler(bool on) noexcept { lockOutResampler_.store(on); }
  // Fades the audio in again (a change the ear would otherwise hear as a click).
  void RestartFade() noexcept { RequestRebuild(kRestartFade); }

  // --- Squelch (control thread) ---
  bool SquelchOn() const noexcept { return squelchOn_.load(); }
  void SetSquelch(bool on) noexcept { squelchOn_.store(on); }
  // The squelch slider, 0 … 218, and the threshold it stands for, dB.
  int SquelchPosition() const noexcept { return squelchPosition_.load(); }
  float SquelchLevelDb() const noexcept { return squelchLevel_.load(); }
  void SetSquelchLevel(int position, float levelDb) noexcept;

  // --- AGC (control thread) ---
  // The AGC buttons: OFF switches the main AGC off; FAST, MED and SLOW switch it on with
  // that mode's timing.
  int AgcMode() const noexcept { return agcMode_.load(); }
  void SetAgcMode(int agcMode);
  // The main AGC's ceiling x (log10 units), also its fixed gain 10^x while it is off.
  void SetAgcCeiling(double x);
  // Starts the main AGC again from its ceiling, so it settles within its attack time
  // instead of climbing from 0 dB at the release rate.
  void RestartAgc();

  // --- Noise blanker, noise reduction, notches (control thread) ---
  int NbMode() const noexcept { return nbMode_.load(); }
  void SetNbMode(int nbMode) noexcept { nbMode_.store(nbMode); }
  // Threshold on the magnitude's deviation from its average, 10^(x/20), x = -130 … 0 dB.
  float NbThreshold() const noexcept { return nbThreshold_.load(); }
  void SetNbThreshold(float threshold) noexcept { nbThreshold_.store(threshold); }
  bool NrOn() const noexcept { return nrOn_.load(); }
  void SetNr(bool on) noexcept { nrOn_.store(on); }
  float NrLevel() const noexcept { return nrLevel_.load(); }
  void SetNrLevel(float level) noexcept;
  // Notches 0 … 3: enables and audio-band frequencies (Hz from the carrier, within ±Fv/2);
  // with the lock on they stay on their absolute frequencies when the VRX is retuned.
  static constexpr int kNotches = 4;
  NotchSettings Notch(int notch) const noexcept;
  void SetNotch(int notch, bool on) noexcept;
  void SetNotchFrequency(int notch, float hz) noexcept;
  void SetNotchWidth(int notch, float hz) noexcept;  // 1 … 3000
  bool NotchLock() const noexcept { return notchLock_.load(); }
  void SetNotchLock(bool on) noexcept { notchLock_.store(on); }

  // --- Demodulator options (control thread); switching one on or off fades the audio in ---
  bool CwPeakOn() const noexcept { return cwPeakOn_.load(); }
  void SetCwPeak(bool on) noexcept;
  float CwPeakRadius() const noexcept { return cwPeakRadius_.load(); }
  void SetCwPeakRadius(float radius) noexcept;  // pole radius 0.95 … 0.999
  bool AmSoftOn() const noexcept { return amSoftOn_.load(); }
  float AmSoftCutoffHz() const noexcept { return amSoftCutoff_.load(); }
  void SetAmSoft(bool on) noexcept;
  void SetAmSoftCutoff(float hz) noexcept;  // 1000 … 5000
  // FM: AFC (the chain takes a new window around the frequency it is on when it sees it
  // switched on), mono forced, stereo-difference noise reduction and its strength.
  bool FmAfcOn() const noexcept { return fmAfcOn_.load(); }
  void SetFmAfc(bool on) noexcept { fmAfcOn_.store(on); }
  bool FmMono() const noexcept { return fmMono_.load(); }
  void SetFmMono(bool on) noexcept { fmMono_.store(on); }
  bool FmSnrOn() const noexcept { return fmSnrOn_.load(); }
  void SetFmSnr(bool on) noexcept { fmSnrOn_.store(on); }
  float FmSnrLevel() const noexcept { return fmSnrLevel_.load(); }
  void SetFmSnrLevel(float level) noexcept { fmSnrLevel_.store(level); }
  // Post-detection band-pass (FM) and its edges, Hz.
  bool PdbpfOn() const noexcept { return pdbpfOn_.load(); }
  FilterEdges PdbpfEdgesHz() const noexcept { return {pdbpfLow_.load(), pdbpfHigh_.load()}; }
  void SetPdbpf(bool on) noexcept;
  void SetPdbpfEdges(float lowHz, float highHz);
  // Narrow-band FM de-emphasis, and broadcast FM's: 0 off, 1 50 µs, 2 75 µs (in WFM and
  // SWFM the new time constant is built at once).
  bool DeemphOn() const noexcept { return deemphOn_.load(); }
  int DeemphMode() const noexcept { return deemphMode_.load(); }
  void SetDeemph(bool on) noexcept;
  void SetDeemphMode(int deemphMode) noexcept;
  // RDS: 0 OFF, 1 MD1 (carrier loop), 2 MD2 (carrier from the pilot).
  int RdsMode() const noexcept { return rdsMode_.load(); }
  void SetRdsMode(int rdsMode) noexcept { rdsMode_.store(rdsMode); }
  // The RDS window's "RESET": the chain takes the request at its next block.
  void RequestRdsReset();
  // S-meter: RMS (else peak) reading.
  bool SMeterRms() const noexcept { return sMeterRms_.load(); }
  void SetSMeterRms(bool rms) noexcept { sMeterRms_.store(rms); }
  // The aux spectrum shows the FM discriminator's output in the FM modes.
  void SetAuxFmAudio(bool on) noexcept { auxFmAudio_.store(on); }

  // --- CAT server of this VRX ---
  // Its port (control thread): on/off, the serial device (or "pty"), speed index 0 … 9 into
  // 1200 … 128000 (7 = 57600).
  struct CatPort {
    bool enabled = false;
    std::string deviceName = "COM10";
    int baudIndex = 7;
  };
  const CatPort& Cat() const noexcept { return catPort_; }
  void SetCatPort(const CatPort& port) { catPort_ = port; }
  // Mode set commands change the mode (read by the port thread too).
  bool CatRxModeControl() const noexcept { return catRxModeControl_.load(std::memory_order_relaxed); }
  void SetCatRxModeControl(bool on) noexcept { catRxModeControl_.store(on); }

  // Requests from outside (CAT server, rig link, controllers, memory panel) for the control
  // model, which applies them in order on the control thread.
  PostQueue& Requests() noexcept { return requests_; }

  // --- Spectrum refresh: "Refresh Rate" slider position 0 … 200 and the ×100 setting ---
  struct SpectrumRefresh {
    int position;
    bool slow;
  };
  SpectrumRefresh MainSpectrumRefresh() const noexcept { return {mainSpectrumSpeed_.load(), mainSpectrumSlow_.load()}; }
  SpectrumRefresh AuxSpectrumRefresh() const noexcept { return {auxSpectrumSpeed_.load(), auxSpectrumSlow_.load()}; }
  void SetMainSpectrumRefresh(int position, bool slow) noexcept;
  void SetAuxSpectrumRefresh(int position, bool slow) noexcept;
  // The spectrum buffers carry their own locks.
  SpectrumHistory& MainSpectrum() noexcept { return mainSpectrum_; }
  SpectrumHistory& AuxSpectrum() noexcept { return auxSpectrum_; }
  const SpectrumHistory& MainSpectrum() const noexcept { return mainSpectrum_; }
  const SpectrumHistory& AuxSpectrum() const noexcept { return auxSpectrum_; }
  // Gain of the aux spectrum's feed (1, or the FM baseband gain while it shows FM audio).
  float AuxSpecScale() const noexcept { return auxSpecScale_.load(std::memory_order_relaxed); }

  // --- Published by the chain (any thread reads) ---
  struct Measurements {
    double sMeterLevel = -15.0;  // log10 units; dBm = 20 level - 12.18
    double afcAverage = 0.0;
    double samOffsetHz = 0.0;
  };
  Measurements Measured() const;
  // Broadcast FM status, once per block.
  struct FmStatus {
    float pilotLevel = 0.0f;  // about 0.45 with a standard pilot; stereo above 0.2
    bool stereo = false;      // stereo decoded in this block (SWFM, pilot, not FmMono)
    bool rdsSync = false;     // RDS block sync held
  };
  FmStatus FmStatusNow() const;
  // What RDS has decoded, copied in by the chain four times a second.
  RdsVrxFields RdsFieldsNow() const;
  // Squelch gain at the end of the last block (1 = open).
  float SquelchGain() const noexcept { return squelchGain_.load(std::memory_order_relaxed); }
  // The output limiter acted in the last block.
  bool LimiterActive() const noexcept { return limiterActive_.load(std::memory_order_relaxed); }
  // 512-pair input blocks processed, and dropped (overflow control or no output).
  std::uint64_t BlocksProcessed() const noexcept { return blocksProcessed_.load(std::memory_order_relaxed); }
  std::uint64_t BlocksDropped() const noexcept { return blocksDropped_.load(std::memory_order_relaxed); }
  // Seconds of input this VRX has taken (processed or dropped), each block at the rate it
  // came at: a clock that runs on across restarts and rate changes.
  double InputSeconds() const noexcept { return inputSeconds_.load(std::memory_order_relaxed); }
  // S-meter readings on the input's clock: the processing thread takes one each time its
  // input clock passes a multiple of the interval, so a file read faster than real time is
  // metered at every step of its own time, however fast or slow the machine.
  struct MeterReading {
    double inputSeconds = 0.0;  // the clock when it was taken
    double sMeterLevel = 0.0;   // as Measurements::sMeterLevel
    std::int64_t frequencyHz = 0;
  };
  // 0 (the default) takes none. Set before the input starts.
  void SetMeterReadingInterval(double seconds) noexcept {
    meterIntervalS_.store(seconds, std::memory_order_relaxed);
  }
  // Reader side (one thread): moves up to `max` readings, oldest first, into `out`;
  // returns how many.
  int TakeMeterReadings(MeterReading* out, int max) noexcept;
  // Readings lost because nobody took them (the queue holds kMeterReadingQueue).
  std::uint64_t MeterReadingsLost() const noexcept { return meterReadings_.RefusedWrites(); }
  static constexpr int kMeterReadingQueue = 1024;
  // The processing thread got above-normal priority.
  bool PriorityRaised() const noexcept { return priorityRaised_.load(); }
  // Processing stopped on a routing fault.
  bool Faulted() const noexcept { return faulted_.load(); }

 private:
  friend class VrxProcessor;  // the processing thread: takes the parameters, publishes
  friend struct RXbaseTestPeer;  // tests that park the thread or publish in its place

  // The processing thread's side.
  // Takes the parameters, and returns the rebuild work (ChainRebuild bits) asked for since
  // the last call.
  unsigned TakeChainParameters(ChainParameters& p);
  void ClearReinitRequest() noexcept { reinitRequest_.store(false, std::memory_order_release); }
  void RequestRebuild(unsigned work) noexcept { rebuild_.fetch_or(work, std::memory_order_release); }
  void Publish(const Measurements& m);
  void PublishFmStatus(const FmStatus& status);
  bool TakeRdsResetRequest();

  SampleHub& hub_;
  const ReceiverSettings& settings_;
  Notifier& notifier_;
  int index_;
  std::atomic<bool> running_{false};
  std::atomic<bool> enabled_{true};

  // Parameters: written by the control thread, taken by the chain once a block.
  std::mutex parameterLock_;  // mode changes and the per-block snapshot
  std::atomic<int> mode_{kModeSwitching};
  std::atomic<int> fmSubMode_{kNfm};
  std::atomic<int> samSideband_{kSamBoth};
  std::atomic<int> vrxRate_{12000};
  std::atomic<int> outRate_{48000};
  std::atomic<double> inputRate_{0.0};  // Fin as the engine announced it; 0 before
  std::atomic<bool> inputLowLatency_{false};  // Fin comes through the low-latency server
  std::atomic<double> tuneOffset_{0.0};
  std::atomic<std::int64_t> frequency_{0};
  std::atomic<double> vfoA_{3500000.0};
  std::atomic<double> vfoB_{7000000.0};
  std::atomic<int> activeVfo_{0};
  std::atomic<double> pendingTuneCorrection_{0.0};
  std::atomic<float> filterLow_{-6000.0f};
  std::atomic<float> filterHigh_{6000.0f};
  std::atomic<int> mfTaps_{1537};
  std::atomic<float> cwPitch_{700.0f};
  std::atomic<float> volume_{0.01f};
  std::atomic<int> afLevelPosition_{22};
  std::atomic<bool> mute_{false};
  std::atomic<bool> transmitMute_{false};
  std::atomic<int> outRouting_{2};
  std::atomic<bool> lockOutResampler_{false};
  std::atomic<int> squelchPosition_{0};
  std::atomic<bool> squelchOn_{false};
  std::atomic<float> squelchLevel_{0.0f};
  std::atomic<int> agcMode_{kAgcSlow};
  std::atomic<float> hpCutoff_{50.0f};
  std::atomic<float> pllFilterHz_{500.0f};
  std::atomic<bool> pllFast_{true};
  std::atomic<bool> fmAfcOn_{false};
  std::atomic<bool> deemphOn_{false};
  std::atomic<int> deemphMode_{1};
  std::atomic<bool> pdbpfOn_{false};
  std::atomic<float> pdbpfLow_{300.0f};
  std::atomic<float> pdbpfHigh_{3000.0f};
  std::atomic<bool> fmMono_{false};
  std::atomic<bool> fmSnrOn_{false};
  std::atomic<float> fmSnrLevel_{0.0f};
  std::atomic<int> rdsMode_{1};
  std::atomic<bool> amSoftOn_{false};
  std::atomic<float> amSoftCutoff_{1000.0f};
  std::atomic<bool> cwPeakOn_{false};
  std::atomic<float> cwPeakRadius_{0.95f};
  std::atomic<int> nbMode_{kNbOff};
  std::atomic<float> nbThreshold_{0.01f};
  std::atomic<bool> nrOn_{false};
  std::atomic<float> nrLevel_{100.0f};
  std::atomic<bool> notchEnabled_[kNotches] = {};
  std::atomic<float> notchFrequency_[kNotches] = {};
  std::atomic<float> notchWidth_[kNotches] = {100.0f, 100.0f, 100.0f, 100.0f};
  std::atomic<bool> notchLock_{false};
  std::atomic<bool> sMeterRms_{true};
  std::atomic<bool> sMeterHold_{false};
  std::atomic<bool> auxFeedBeforeFilter_{false};
  std::atomic<bool> auxFmAudio_{false};
  std::atomic<int> mainSpectrumSpeed_{90};
  std::atomic<bool> mainSpectrumSlow_{false};
  std::atomic<int> auxSpectrumSpeed_{110};
  std::atomic<bool> auxSpectrumSlow_{false};
  // Work asked of the chain (ChainRebuild bits); everything at first.
  std::atomic<unsigned> rebuild_{kRebuildFilters};
  std::atomic<bool> reinitRequest_{true};
  FilterEdgeMemory edgeMemory_;  // control thread only
  AgcTiming agcTimings_[4];      // FAST, MED, SLOW at 1 … 3; control thread only
  CatPort catPort_;              // control thread only
  std::atomic<bool> catRxModeControl_{true};
  PostQueue requests_;

  // DSP objects whose settings the control thread writes (atomics inside) and whose signal
  // state the chain runs.
  CxAGC mainAgc_{12000.0};
  CxAGC pllAgc_{12000.0};
  CxAGC rdsAgc_{192000.0};

  // Published by the chain.
  mutable std::mutex measurementLock_;  // published S-meter values and filter designs
  Measurements measured_;
  mutable std::mutex rdsStatusLock_;
  FmStatus fmStatus_;
  bool rdsResetRequest_ = false;
  mutable std::mutex rdsTextLock_;
  RdsVrxFields rds_;
  std::atomic<float> squelchGain_{1.0f};
  std::atomic<bool> limiterActive_{false};
  std::atomic<float> auxSpecScale_{1.0f};
  std::atomic<int> pendingBlocks_{0};  // 512-pair sub-blocks of the FIFO block in hand
  std::atomic<std::uint64_t> blocksProcessed_{0};
  std::atomic<std::uint64_t> blocksDropped_{0};
  std::atomic<double> inputSeconds_{0.0};  // written by the processing thread only
  std::atomic<double> meterIntervalS_{0.0};
  TypedRing<MeterReading> meterReadings_{kMeterReadingQueue};
  std::atomic<bool> priorityRaised_{false};
  std::atomic<bool> faulted_{false};

  // Wiring and threads.
  AutoResetEvent dataEvent_;
  AutoResetEvent stopEvent_;
  AutoResetEvent mainSpectrumStop_;
  AutoResetEvent auxSpectrumStop_;
  SpectrumHistory mainSpectrum_{kSpectrumHistorySamples};
  SpectrumHistory auxSpectrum_{kSpectrumHistorySamples};
  OutputQueueLevel queueLevel_;
  std::atomic<AudioOutput*> output_{nullptr};
  std::atomic<IqFileFeed*> fileFeed_{nullptr};
  std::atomic<LowLatencyRings*> lowLatencyInput_{nullptr};
  std::atomic<InputBlockTap*> rawDataTap_{nullptr};
  std::atomic<InputBlockTap*> recordTap_{nullptr};
  SpectrumPass* mainPass_ = nullptr;
  SpectrumPass* auxPass_ = nullptr;
  std::unique_ptr<MainSpectrumThread> ff1_;
  std::unique_ptr<AuxSpectrumThread> ff2_;
  std::unique_ptr<VrxProcessor> processIn_;
};

}  // namespace zv
