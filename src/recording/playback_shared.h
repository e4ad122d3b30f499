#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "recording/frame_cache.h"

namespace zv {

// Playback state that the primary reader (VRX 0's WavIO) shares with the main thread.
// The input engine owns one and hands it to every playing reader with
// WavIO::SetPlayback; only the reader marked primary writes to it.
//
//  - fileLock (the WAV file lock) is held by the primary reader for each file read and
//    for following a file chain. The main thread holds it while it reads the two names
//    below, re-opens the primary reader or lets another VRX join at the primary's
//    position (so the joining reader sees a position in the file it opens). It is not
//    recursive: never call the primary reader's ReadFrames while holding it.
//  - clockLock (the WAV clock lock) guards every reader's playback clock; readers take
//    it only for the few field copies of a clock update, never around file I/O.
//  - frames holds the converted frames every reader copies (see FrameCache), prepared
//    when more than one receiver reads the file. Its 512 chunks span two million frames
//    (16 MiB, a second at 2 MS/s): receivers a device paces stay well inside that, and
//    sixteen reading as fast as they can drift up to a few times as far apart.
//  - The flags are raised by the primary reader and cleared by the main thread's idle
//    pass (exchange(false)); loop is written by the LOOP button and read by every reader.
struct PlaybackShared {
  std::mutex fileLock;
  std::mutex clockLock;
  // File name shown on the recorder panel (no folder) and the full path of the file
  // that plays now: they follow a chain from file to file. Guarded by fileLock.
  std::string displayedFileName;
  std::string inputFilePath;
  // The primary reader moved on to the next file of a chain.
  std::atomic<bool> fileChanged{false};
  // The primary reader's playback clock changed (a read advanced it, or a rewind or a
  // seek restarted it).
  std::atomic<bool> clockChanged{false};
  // LOOP: at the end of the data the file starts again instead of continuing with the
  // next file of a chain, so readers do not follow chains while it is set.
  std::atomic<bool> loop{false};
  FrameCache frames{512};
};

}  // namespace zv
