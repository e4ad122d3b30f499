#pragma once

// The IQ file player: everything about playing a WAV file as the input, in one place. The
// recorder panel's buttons are its methods (the original design's handlers: SelWavClick
// "WAV file...", WStartClick PLAY, WPauseClick PAUSE, WStopClick STOP, WBackClick REW, and
// LOOP); the VRX threads read the file through it (IqFileFeed), each with a reader of its
// own; the engine opens and closes those readers as it starts and stops processing.
//
// Locks: the pause and end state below is guarded by one lock (the playback state lock);
// the readers share the WAV file lock and clock lock of PlaybackShared (see
// recording/playback_shared.h). VRX 0's reader is the primary one: it follows file chains
// and drives the file name and clock the panel shows.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/notifier.h"
#include "recording/playback_shared.h"
#include "recording/wav_io.h"
#include "vrx/rx_base.h"

namespace zv {

// What the player needs of the engine that owns it (the source, starting and stopping).
class FilePlayerHost {
 public:
  virtual ~FilePlayerHost() = default;
  virtual bool Running() const = 0;
  // Makes the file the input: stops processing, leaves the low-latency mode, takes the
  // file's rate and, when it carries one, its centre frequency as the LO.
  virtual void UseFileSource(double rateSps, bool hasLo, double loHz) = 0;
  // PLAY: starts processing, or wakes the VRXs that read the file when it runs already.
  // False when the start failed (its message has been shown).
  virtual bool StartPlaying() = 0;
  virtual void StopProcessing() = 0;
};

// What the user reads when a file cannot be played: its path, the reader's text for
// `code` and, when it could not be opened at all, the system's reason
// ("/x/band.wav: Error opening file (No such file or directory)").
std::string OpenFailureText(const std::string& path, int code);

class FilePlayer final : public IqFileFeed {
 public:
  // The host and the notifier must outlive the player.
  FilePlayer(FilePlayerHost& host, Notifier& notifier);
  FilePlayer(const FilePlayer&) = delete;
  FilePlayer& operator=(const FilePlayer&) = delete;

  // --- The recorder panel (control thread) ---
  // "WAV file...": selects a file (its extension becomes ".wav"). 0, or the reader's error
  // code (its message has been shown). Stops processing; playback starts paused.
  int SelectFile(const std::string& path);
  void Play();    // PLAY: from where the readers are (the start after the end)
  void Pause();   // PAUSE
  void Stop();    // STOP: processing stops; the next PLAY starts again
  void Rewind();  // REW: every open reader back to the start
  void SetLoop(bool on);
  // 0 ≤ x < 1 of the data, every open reader; while stopped, where the next start begins.
  void Seek(double fraction);
  // PAUSE is down (or nothing plays yet); also what the VRX threads ask (IqFileFeed).
  bool Paused() override;
  // The selected file (empty: none) and whether it carries its centre frequency (else the
  // LO is the user's).
  const std::string& Path() const noexcept { return path_; }
  bool FileHasLo() const noexcept { return fileHasLo_; }
  // Clock label of the file: "Mon d, yyyy - hh:mm:ssZ" with a start time, else the
  // elapsed "hh:mm:ss".
  std::string ClockLabel() const;
  // VRX 0's playback clock (the time of the frame now, when the file carries a start time).
  PlaybackClock Clock() const;
  // Fraction of VRX 0's file played, 0 … 1.
  double PlayedFraction() const;
  // The idle pass: every reader reached the end since the last call (loop off), or its
  // span. Playback is paused then.
  bool TakeEndNotice();

  // --- The command line ---
  // Each reader stops after `blocks` blocks of 512 frames from where it starts (a span of
  // input time, the same for every VRX whatever its speed); 0: the whole file. Taken at
  // the next start.
  void SetSpanBlocks(std::int64_t blocks) noexcept { spanBlocks_.store(blocks); }

  // --- The engine (control thread) ---
  // At start: a reader for each of `vrxs` at the pending seek position (else the start).
  // False when one cannot open (its message has been shown; the others are left open for
  // the engine's unwinding to close).
  bool OpenReaders(const std::vector<int>& vrxs);
  // A VRX enabled while the file plays joins where VRX 0 reads now. False (nothing left
  // open) when its reader cannot open.
  bool JoinReader(int vrx);
  // A VRX disabled while the file plays; playback pauses when the others were all waiting
  // for it to reach the end.
  void CloseReader(int vrx);
  // At stop: every reader.
  void CloseReaders();

  // --- IqFileFeed: the VRX threads ---
  bool MayRead(int vrx) override;
  bool ReadBlock(int vrx, std::int32_t* i, std::int32_t* q) override;
  void Ended(int vrx) override;

 private:
  bool OpenReader(int vrx, double seekFraction);

  FilePlayerHost& host_;
  Notifier& notifier_;
  std::string path_;
  bool fileHasLo_ = false;
  double pendingSeek_ = -1.0;  // applied to the readers at the next start

  PlaybackShared shared_;
  std::array<WavIO, kMaxVrx> readers_;
  std::atomic<std::int64_t> spanBlocks_{0};
  // Blocks each reader delivered since it opened: written by its VRX thread, reset before
  // that thread reads.
  std::array<std::atomic<std::int64_t>, kMaxVrx> blocksRead_{};

  std::mutex stateLock_;
  bool paused_ = true;      // no VRX reads while set
  bool endNotice_ = false;  // every reader reached the end (loop off): the idle pass pauses
  // VRXs reading the file, and which of them have reached its end. Readers paced by their
  // outputs end together; unpaced ones (files played as fast as possible) finish at their
  // own speed, and playback pauses once the last one is through.
  std::array<bool, kMaxVrx> reading_{};
  std::array<bool, kMaxVrx> ended_{};
  // Every VRX that reads the file has reached its end (and one reads it); under stateLock_.
  bool AllReadersEnded() const;
};

}  // namespace zv
