#pragma once

#include <mutex>

#include "recording/playback_shared.h"

namespace zv {

// What the file player shares between the control thread and the VRX threads that read
// the file: the readers' shared state (file lock, names, clock, LOOP), and the pause
// state guarded by `stateLock` (the playback state lock).
struct PlaybackState {
  PlaybackShared shared;
  std::mutex stateLock;
  bool paused = true;      // no VRX reads while set
  bool endNotice = false;  // every VRX reached the end (loop off): the control thread pauses
  // VRXs reading the file, and how many of them have reached its end. Readers paced by
  // their outputs end together; unpaced ones (files played as fast as possible) finish
  // at their own speed, and playback pauses once the last one is through.
  int readers = 0;
  int ended = 0;
};

}  // namespace zv
