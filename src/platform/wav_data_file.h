#pragma once

// The growing end of a RIFF/WAVE file being recorded: the sample bytes after the header,
// and the two size fields that make the file readable by other programs (the RIFF size at
// offset 4 and the data chunk's size just before the data).
//
// A recording killed outright (SIGKILL, a crash, a power cut) never reaches its final
// header update, and many readers refuse a file whose sizes say 0. So the sizes are
// rewritten every kSizeUpdateBytes of data as the file grows: such a file plays up to the
// last update. Every write names its offset (pwrite), so the size updates and the appends
// never move a shared file position under each other.
//
// A full disk (or a file size limit) can take part of a write; the file is then cut back
// to the last whole frame and the sizes are written at once, so the data always ends on a
// whole frame and the header agrees with it.
//
// Not thread-safe: one writer at a time (the owner's lock).

#include <cstddef>
#include <cstdint>

namespace zv {

class WavDataFile {
 public:
  // Data bytes between two size updates: 256 KiB is 1.4 s of 48 kHz stereo 16-bit audio
  // and about 20 ms of a 2 MS/s 24-bit IQ recording, where one 8-byte pwrite per update
  // costs nothing beside the appends.
  static constexpr std::uint64_t kSizeUpdateBytes = 256 * 1024;

  struct Layout {
    std::uint64_t dataSizeOffset = 40;  // offset of the data chunk's 32-bit size field
    std::uint64_t dataStart = 44;       // offset of the first sample byte (the header's size)
    std::uint32_t blockAlign = 4;       // bytes per frame, >= 1
  };

  // Starts appending to fd (open for writing, header already in place, nothing after
  // it) at layout.dataStart. The descriptor stays the caller's: it is never closed here.
  void Attach(int fd, const Layout& layout) noexcept;
  // Forgets the file; the caller writes the final sizes (WriteSizes) before if it wants.
  void Detach() noexcept;
  bool Attached() const noexcept { return fd_ >= 0; }

  // Appends n bytes of whole frames. Returns the bytes kept: n, or after a short or failed
  // write the whole frames that reached the file (the file is cut back to them and the
  // sizes are written), with errno telling why the write failed.
  std::size_t Append(const void* data, std::size_t n) noexcept;
  // Writes the RIFF size (file size - 8) and the data size for the data appended so far,
  // each clamped to 32 bits. False when either write fails.
  bool WriteSizes() noexcept;

  // Bytes of whole frames appended so far.
  std::uint64_t DataBytes() const noexcept { return dataBytes_; }

 private:
  int fd_ = -1;
  Layout layout_;
  std::uint64_t dataBytes_ = 0;
  std::uint64_t sizesWrittenAt_ = 0;  // DataBytes() at the last size update
};

}  // namespace zv
