#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "dsp/input_block_tap.h"
#include "recording/wav_clock.h"
#include "recording/wav_io.h"

namespace zv {

class Notifier;

// What REC records: the live input of VRX 0 as the stream delivers it.
struct RecordingStream {
  double loHz = 0.0;          // hardware LO: names the file (whole kHz), its centre frequency
  std::uint32_t rateSps = 0;  // input sample rate
  int bitsPerSample = 16;     // input word width, 16 or 24: the file's sample width
};

enum class RecordState { kIdle = 0, kPaused = 1, kRecording = 2 };

// The IQ recorder: REC / PAUSE / STOP over the raw input of VRX 0, written as IQ WAV
// files that roll over into a chain at the maximum file length. One per running copy
// of the program, owned by the application; the input engine hands it every live input
// block (it is VRX 0's RecordTap) and stops it when the input stops.
//
// Threads: InputBlock runs on VRX 0's processing thread, everything else on control
// threads. One lock (the recorder lock) is held around each block write and around
// every state change, so a file is never paused, stopped or finished in the middle of a
// block. State, StatusText, SizeText and RecordedBytes only read atomics.
//
// A write failure on VRX 0's thread (full disk, failed rollover) only raises a flag; the
// next IdleTick or STOP finishes the file, so everything written up to the failure stays
// playable, and tells the user once. Destroying the recorder finishes an open file too
// (the LO lock is left alone then); VRX 0 must no longer call it by that time.
class Recorder final : public InputBlockTap {
 public:
  static constexpr const char* kWriteErrorText = "Error writing output WAV file. Recording aborted";
  static constexpr const char* kRecordingText = "RECORDING";
  static constexpr const char* kPausedText = "R. PAUSED";
  // The size caption until the first REC ("%5.3f" itself never pads with zeros).
  static constexpr const char* kInitialSizeText = "0000.000 GB";
  // "IQWavFileMaxLen" when the setting has never been stored.
  static constexpr std::int64_t kDefaultMaxFileLenMiB = 2048;

  // notifier: where failures are shown (null: nowhere).
  // loLock: the engine's LO lock, held from REC to STOP so tuning moves the receivers
  //   inside the band and the recorded band stays put (null: no engine to tell).
  // utcNow: the UTC clock of file names and of the start and stop times in the files.
  Recorder(Notifier* notifier, std::atomic<bool>* loLock, SystemTime (*utcNow)() = SystemUtcNow);
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Settings; they apply from the next REC on (a recording keeps its folder and length).
  // The folder the files go into; "" means the user's home folder ($HOME). A missing
  // trailing "/" is added.
  void SetFolder(const std::string& folder);
  // The folder the next REC records into, ending in "/".
  std::string Folder() const;
  // The "IQWavFileMaxLen" setting in MiB; see IqWavMaxDataBytes for the clamping.
  void SetMaxFileLengthMiB(std::int64_t mib);

  // REC. Paused: records again into the same file. Idle: starts a new file
  // "<folder>Zelvar_<UTC>Z_<LO kHz>kHz.wav" (never replacing one: see WavIO::Create),
  // sets the LO lock and counts the recorded bytes from 0; when the file cannot be made
  // the user is told "Unable to create a new output WAV file <path>: <reason>" and the recorder stays
  // idle. Recording: nothing. Returns whether it is recording afterwards.
  bool BRECChange(const RecordingStream& stream);
  // PAUSE while recording: blocks are dropped, the file stays open. Returns whether it
  // acted; otherwise the button belongs to file playback.
  bool BPAUSEChange();
  // STOP while recording or paused: finishes the file and clears the LO lock. Returns
  // whether it acted; otherwise the button belongs to file playback.
  bool BSTOPChange();

  // Records the block while recording (VRX 0's thread). A float source's words are
  // scaled by 8388607 and rounded, saturating, NaN giving 0.
  void InputBlock(const std::int32_t* i, const std::int32_t* q, unsigned n, bool floatBits,
                  double inputRateSps) noexcept override;

  // Called often by the control thread: after a write failure, stops the recording as
  // STOP does and shows "Error writing output WAV file. Recording aborted". Returns
  // whether it stopped the recording.
  bool IdleTick();

  RecordState State() const noexcept { return state_.load(std::memory_order_acquire); }
  // "RECORDING", "R. PAUSED" or "".
  const char* StatusText() const noexcept;
  // Data bytes recorded since the last REC from idle, over every file of the chain.
  std::uint64_t RecordedBytes() const noexcept { return writer_.RecordedBytes(); }
  // RecordedBytes in GiB, "%5.3f GB"; kInitialSizeText before the first REC.
  std::string SizeText() const;
  // The file being recorded (it changes at each rollover); after STOP the last file of
  // the recording; "" before the first recording.
  std::string FilePath() const;

 private:
  struct StopResult {
    bool stopped = false;      // a recording or pause was ended
    bool writeFailed = false;  // a block could not be written since the last stop
  };
  // Ends the recording (if any) under the recorder lock, then reports a write failure.
  StopResult Stop();

  Notifier* const notifier_;
  std::atomic<bool>* const loLock_;
  SystemTime (*const utcNow_)();

  // Guards everything below except the atomics.
  mutable std::mutex lock_;
  std::string folder_;  // as set, with its trailing "/"; "" for the home folder
  std::int64_t maxFileLenMiB_ = kDefaultMaxFileLenMiB;
  WavIO writer_;
  std::string lastPath_;  // the last file of a stopped recording
  std::array<std::int32_t, WavIO::kWriteBlockFrames> floatI_{};  // converted float blocks
  std::array<std::int32_t, WavIO::kWriteBlockFrames> floatQ_{};
  std::atomic<RecordState> state_{RecordState::kIdle};
  std::atomic<bool> writeFailed_{false};  // raised by VRX 0's thread, cleared by Stop
  std::atomic<bool> started_{false};      // a REC has been pressed since start-up
};

}  // namespace zv
