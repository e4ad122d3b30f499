#pragma once

#include <sys/types.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/wav_data_file.h"
#include "recording/frame_cache.h"
#include "recording/playback_shared.h"
#include "recording/wav_clock.h"

namespace zv {

class Notifier;

// Data bytes a recording file may hold before the writer rolls over to the next file,
// from the IQWavFileMaxLen setting in MiB: the setting is clamped to 64..4096 MiB, and
// 16384 bytes stay free below it for the header.
std::uint64_t IqWavMaxDataBytes(std::int64_t maxLenMiB) noexcept;

// File name (no folder) of a recording that starts at utc with the hardware LO at
// loFreqHz: "Zelvar_20121225_223221Z_7050kHz.wav", the LO rounded to whole kHz.
std::string RecordingFileName(const SystemTime& utc, double loFreqHz);

// What a recording file is made of; the writer keeps it for the whole chain of files.
struct WavWriterSetup {
  std::uint32_t rateSps = 0;  // input sample rate, > 0
  int bitsPerSample = 16;     // input word width: 16 or 24
  double centreFreqHz = 0.0;  // hardware LO; stored truncated, 0 <= f < 2^32
  std::uint64_t maxDataBytes = IqWavMaxDataBytes(2048);  // per file, >= 1; see IqWavMaxDataBytes
  SystemTime (*utcNow)() = SystemUtcNow;  // start and stop times, names of rollover files
  Notifier* notifier = nullptr;           // told when a rollover cannot create the next file
};

// Reader and writer of IQ recordings: RIFF/WAVE files whose first channel carries I
// and second channel Q. One object is either a reader (Open ... Close) or a writer
// (Create ... Finish) at a time.
//
// Reader: accepts integer PCM of 8, 16, 24 and 32 bits and 32-bit IEEE float, one or
// more channels (a mono file plays with I = Q; beyond two channels, channels 1 and 2
// are used). Samples come out as 32-bit integers at 24-bit scale, the word every source
// of the receiver delivers. Two metadata chunks are understood: "auxi" (start time,
// centre frequency, name of the next file of a chain) and "rcvr" (centre frequency,
// rate code, start time; chains by a three-digit sequence number at the end of the
// file name). At the end of the data a reader follows the chain by itself, so a
// recording split over many files plays as one.
//
// Hostile or broken files: every header field is checked, every size is unsigned and
// every chunk skip moves forward and stops at the end of the file; a chain only names
// files in the folder of the current file, regular files only, and ends when a file
// comes round again or after kMaxChainFiles files. A bad file gives one of the Open
// codes or plays what it holds.
//
// Threads: a reader is used by its VRX's thread. Rewind, SeekFraction and SeekBytes may
// come from the main thread meanwhile (an internal lock serialises them with the read);
// Position, DataLength and Clock are safe from any thread. Everything else belongs to
// the owning thread. A writer is driven by one thread at a time (the recorder lock).
class WavIO {
 public:
  // Open result codes.
  static constexpr int kOk = 0;
  static constexpr int kCannotOpen = 1;
  static constexpr int kNotWav = 2;
  static constexpr int kNotPcm = 3;
  static constexpr int kBadSampleFormat = 4;

  // Bytes one file read asks for at most; frames wider than this are refused.
  static constexpr std::size_t kReadBufferBytes = 32768;
  // Frames converted per file write.
  static constexpr std::size_t kWriteBlockFrames = 512;
  // Files a reader follows through chains after Open, the first one included.
  static constexpr std::size_t kMaxChainFiles = 1000;
  // Chunk headers looked at before "data"; real files have a handful.
  static constexpr int kMaxChunks = 1024;
  // Bytes of the header the writer puts before the samples.
  static constexpr std::uint64_t kWriterHeaderBytes = 216;
  // Shown when a recording cannot continue in a new file.
  static constexpr const char* kCreateFailedText = "Unable to create a new output WAV file";

  WavIO();
  ~WavIO();  // a recording still open is finished, with no next file
  WavIO(const WavIO&) = delete;
  WavIO& operator=(const WavIO&) = delete;

  // Reader ------------------------------------------------------------------------

  // Opens a recording for playback at the first frame; see the k* codes. On failure
  // nothing stays open. A writer holds an exclusive advisory lock (flock) on the file
  // it records and readers a shared one, so a file still being recorded, here or by
  // another copy of the program, gives kCannotOpen.
  int Open(const std::string& path);
  // The message the user sees for an Open code; "" for kOk and unknown codes.
  static const char* OpenErrorText(int code) noexcept;

  // Reads up to `frames` frames into i[0..frames) and q[0..frames) as 24-bit values in
  // 32-bit integers: 8-bit samples (byte - 128) << 16, 16-bit << 8, 24-bit as they are,
  // 32-bit integers >> 8, floats trunc(x * 8388607) saturated to the 24-bit range (NaN
  // gives 0). At the end of the data, unless shared->loop is set, the next file of a
  // chain fills the rest; when the chain cannot continue (named file missing, unsafe,
  // broken or seen before) the reader returns what it has and rewinds the current file.
  // Returns the frames delivered; fewer than asked means the end of the recording.
  std::size_t ReadFrames(std::int32_t* i, std::int32_t* q, std::size_t frames);

  // Back to the first frame; the playback clock restarts at the start time.
  void Rewind();
  // Jumps to fraction x of the data, 0 <= x < 1, on a whole frame: byte
  // (trunc(x * DataLength() + 0.5) div BlockAlign()) * BlockAlign(). The clock restarts
  // at the start time and catches up with the next read. Other x are ignored.
  void SeekFraction(double x);
  // Jumps to `offset` bytes after the start of the data (another reader's Position()),
  // rounded down to a whole frame and limited to the data length.
  void SeekBytes(std::uint64_t offset);
  void Close();
  bool IsOpen() const noexcept { return mode_ == Mode::kReading; }

  // Connects the reader to the playback state the engine shares with the main thread
  // (nullptr: none). Only the primary reader (VRX 0's) writes the names, the flags and
  // the clock lock's playback clock updates; every reader honours shared->loop. Call
  // before reading starts.
  void SetPlayback(PlaybackShared* shared, bool primary) noexcept;

  // Sample rate of the file in Hz: from "rcvr" when present, else from "fmt ".
  std::uint32_t SampleRate() const noexcept { return sampleRateSps_; }
  // Bytes from the first frame to the end of the file (a "data" size field is not
  // trusted: recordings cut short by a crash, ours before their sizes followed the
  // data or other programs', may say less or nothing).
  std::uint64_t DataLength() const noexcept { return dataLength_.load(std::memory_order_relaxed); }
  // The "data" size field as the header states it, for telling a file cut short: more
  // than DataLength() means bytes are missing. Writers that could not go back to the
  // header leave 0 or 0xFFFFFFFF there.
  std::uint32_t DataSizeField() const noexcept { return dataSizeField_; }
  // Bytes from the first frame to the next frame to be read; a multiple of BlockAlign().
  std::uint64_t Position() const noexcept { return position_.load(std::memory_order_relaxed); }
  // Bytes per frame (channels x bits / 8); 0 when nothing is open.
  int BlockAlign() const noexcept { return blockAlign_; }
  int Channels() const noexcept { return channels_; }
  int BitsPerSample() const noexcept { return bitsPerSample_; }
  int FormatTag() const noexcept { return formatTag_; }
  // Centre frequency in Hz from "rcvr" or "auxi"; the engine tunes its LO to it.
  bool HasCentreFrequency() const noexcept { return hasCentreFreq_; }
  std::uint32_t CentreFrequencyHz() const noexcept { return centreFreqHz_; }
  // Sequence number of a "rcvr" chain (the last three digits of the file name).
  unsigned Sequence() const noexcept { return sequence_; }
  // A copy of the playback clock, taken under the clock lock.
  PlaybackClock Clock() const;
  // The recorder's time label for the clock now (see zv::ClockLabel).
  std::string ClockLabel() const;

  // Path of the open file (reading or writing); "" when none.
  const std::string& Path() const noexcept { return path_; }

  // Writer ------------------------------------------------------------------------

  // Creates a recording file at `path` and writes its header; false when the file
  // cannot be made or the header not written (setup.bitsPerSample must be 16 or 24,
  // setup.rateSps > 0). Never overwrites: when `path` exists, "_1", "_2", ... up to
  // "_999" go before the extension and Path() tells the name used.
  bool Create(const std::string& path, const WavWriterSetup& setup);
  // Why the last Create (or the last move to a new file) failed, for the user: "Unable to
  // create a new output WAV file <path>: <the system's reason>".
  std::string CreateError() const {
    std::lock_guard io(ioLock_);
    return createError_;
  }
  // Appends n frames of 24-bit values in 32-bit integers from i[0..n), q[0..n).
  // The header's RIFF and data sizes follow the data every WavDataFile::kSizeUpdateBytes,
  // so a recording killed before Finish still plays elsewhere up to the last update; a
  // full disk leaves the data on a whole frame.
  // 16-bit files keep value >> 8, 24-bit files the value; both saturate. Once the data
  // passes setup.maxDataBytes the file is finished and the recording continues in a
  // new file named by RecordingFileName in the same folder. False on a failed or short
  // write, or when the next file cannot be created (then the notifier shows "Unable to
  // create a new output WAV file" and the current file stays open for Finish).
  bool WriteFrames(const std::int32_t* i, const std::int32_t* q, std::size_t n);
  // Completes the header (sizes, stop time, next file name) and closes the file. Only
  // the base name of nextFileName is stored (the reader looks for it beside this file);
  // a name longer than 95 bytes is not stored. False when nothing was being written or
  // the header could not be updated.
  bool Finish(const std::string& nextFileName);
  bool IsWriting() const noexcept { return mode_ == Mode::kWriting; }
  // Data bytes in the file being written.
  // Whole frames only: a write the disk took only part of is cut back to a whole frame.
  std::uint64_t WrittenDataBytes() const noexcept { return data_.DataBytes(); }
  // Data bytes written over all files since the last ResetRecordedBytes; readable from
  // any thread (the recorder's size display).
  std::uint64_t RecordedBytes() const noexcept {
    return recordedBytes_.load(std::memory_order_relaxed);
  }
  void ResetRecordedBytes() noexcept { recordedBytes_.store(0, std::memory_order_relaxed); }

 private:
  enum class Mode { kClosed, kReading, kWriting };
  enum class ChainResult { kNone, kFailed, kMoved };

  // Everything Open learns from a file's headers.
  struct Header {
    int formatTag = 0;
    int channels = 0;
    int bitsPerSample = 0;
    int blockAlign = 0;
    std::uint32_t fmtRateSps = 0;
    std::uint32_t sampleRateSps = 0;
    std::uint64_t dataStart = 0;
    std::uint64_t dataLength = 0;
    std::uint32_t dataSizeField = 0;
    bool hasRcvr = false;
    bool hasAuxi68 = false;
    bool hasAuxi164 = false;
    bool hasCentreFreq = false;
    std::uint32_t centreFreqHz = 0;
    bool hasStartTime = false;
    CalendarTime startTime;
    char nextName[97] = {};  // "auxi" next file name, at most 96 bytes, terminated
  };
  struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t modifiedNs = 0;  // names the file's contents in the frame cache only
  };

  // What a clock update needs from the reader, copied under ioLock_ so the clock lock
  // is taken after the reader's locks are released.
  struct ClockUpdate {
    std::uint64_t generation = 0;
    bool hasStartTime = false;
    CalendarTime start;
    std::uint64_t elapsedSeconds = 0;
  };

  static int ParseHeader(int fd, std::uint64_t fileSize, Header& h);
  // Opens and checks one file; on success fd, id and h describe it.
  static int OpenFile(const std::string& path, int& fd, FileId& id, Header& h);
  // Makes the opened file the current one, at its first frame.
  void Adopt(int fd, const FileId& id, const Header& h, const std::string& path);
  void CloseLocked() noexcept;
  std::size_t ReadAvailable(std::int32_t* i, std::int32_t* q, std::size_t frames);
  // Reads and converts `frames` frames from frame `firstFrame` of the data (a chunk of the
  // frame cache); returns the frames converted, fewer where the file is shorter.
  std::size_t ConvertChunk(std::uint64_t firstFrame, std::uint64_t frames, std::int32_t* i,
                           std::int32_t* q) noexcept;
  void ConvertFrames(const std::uint8_t* src, std::size_t frames, std::int32_t* i,
                     std::int32_t* q) const noexcept;
  ChainResult FollowChain();
  // Moves to byte offset (a whole frame) and restarts the clock; ioLock_ held.
  ClockUpdate SeekLocked(std::uint64_t offset) noexcept;
  ClockUpdate CaptureClock() const noexcept;
  // Restarts the clock when u comes from a newer position change than the clock has
  // seen, then (advance) adds the seconds played since; stale updates are dropped.
  void ApplyClock(const ClockUpdate& u, bool advance);
  std::mutex& ClockMutex() const noexcept;

  static bool WriteHeader(int fd, const WavWriterSetup& setup, const SystemTime& start);
  // Makes fd (header written) the file being recorded, at its first data byte.
  void AdoptWriting(int fd, const std::string& path);
  bool FinishLocked(const std::string& nextFileName);
  bool RollOver();

  mutable std::mutex ioLock_;
  mutable std::mutex ownClockLock_;
  PlaybackShared* shared_ = nullptr;
  bool primary_ = false;

  Mode mode_ = Mode::kClosed;
  int fd_ = -1;
  std::string path_;
  std::string createError_;  // under ioLock_

  // Reader state.
  int formatTag_ = 0;
  int channels_ = 0;
  int bitsPerSample_ = 0;
  int blockAlign_ = 0;
  std::uint32_t fmtRateSps_ = 0;
  std::uint32_t sampleRateSps_ = 0;
  std::uint64_t dataStart_ = 0;
  std::atomic<std::uint64_t> dataLength_{0};
  std::uint32_t dataSizeField_ = 0;
  std::atomic<std::uint64_t> position_{0};
  bool hasRcvr_ = false;
  bool hasAuxi164_ = false;
  bool hasCentreFreq_ = false;
  std::uint32_t centreFreqHz_ = 0;
  char nextName_[97] = {};
  unsigned sequence_ = 0;
  bool hasSequence_ = false;
  bool hasStartTime_ = false;
  CalendarTime startTime_;
  // Counts position changes that restart the clock (open, chain, rewind, seeks); the
  // clock remembers the last one it applied in clockGeneration_.
  std::uint64_t generation_ = 0;
  PlaybackClock clock_;
  std::uint64_t clockGeneration_ = 0;
  std::array<FileId, kMaxChainFiles> visited_{};
  std::size_t visitedCount_ = 0;
  FileId fileId_;  // of the file open now
  // Frames are read a chunk at a time through the frame cache, the playback's shared one
  // once it is prepared, else this one-chunk cache: a receiver asks for 512 frames at a time,
  // and sixteen of them reading a file in small pieces made the system calls cost more
  // than converting the samples. The raw bytes pass through readBuffer_.
  FrameCache ownFrames_{1};
  std::array<std::uint8_t, kReadBufferBytes> readBuffer_{};

  // Writer state.
  WavWriterSetup setup_;
  WavDataFile data_;  // the samples and the header's sizes, kept true as the file grows
  std::atomic<std::uint64_t> recordedBytes_{0};
  std::array<std::uint8_t, kWriteBlockFrames * 6> writeBuffer_{};
};

}  // namespace zv
