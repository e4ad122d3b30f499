#include "platform/wav_data_file.h"

#include <unistd.h>

#include <cerrno>

namespace zv {
namespace {

void Put32(unsigned char* p, std::uint64_t v) noexcept {
  const std::uint32_t c = v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
  for (int k = 0; k < 4; ++k) p[k] = static_cast<unsigned char>(c >> (8 * k));
}

// Writes up to n bytes at off; returns how many reached the file.
std::size_t WriteAt(int fd, std::uint64_t off, const void* buf, std::size_t n) noexcept {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t r = ::pwrite(fd, static_cast<const char*>(buf) + done, n - done, static_cast<off_t>(off + done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += static_cast<std::size_t>(r);
  }
  return done;
}

}  // namespace

void WavDataFile::Attach(int fd, const Layout& layout) noexcept {
  fd_ = fd;
  layout_ = layout;
  if (layout_.blockAlign == 0) layout_.blockAlign = 1;
  dataBytes_ = 0;
  sizesWrittenAt_ = 0;
}

void WavDataFile::Detach() noexcept {
  fd_ = -1;
  dataBytes_ = 0;
  sizesWrittenAt_ = 0;
}

std::size_t WavDataFile::Append(const void* data, std::size_t n) noexcept {
  if (fd_ < 0) return 0;
  const std::size_t written = WriteAt(fd_, layout_.dataStart + dataBytes_, data, n);
  if (written == n) {
    dataBytes_ += n;
    if (dataBytes_ - sizesWrittenAt_ >= kSizeUpdateBytes) WriteSizes();
    return n;
  }
  // The disk took part of a frame at most: drop it, so the data ends where a frame does.
  const int writeError = errno;
  const std::size_t kept = written / layout_.blockAlign * layout_.blockAlign;
  dataBytes_ += kept;
  if (kept != written) {
    // Shrinking needs no space; should it fail anyway, the data size below still counts
    // whole frames only and readers leave the bytes after the data chunk alone.
    [[maybe_unused]] const int ignored = ::ftruncate(fd_, static_cast<off_t>(layout_.dataStart + dataBytes_));
  }
  WriteSizes();
  errno = writeError;  // the caller reports why the write failed
  return kept;
}

bool WavDataFile::WriteSizes() noexcept {
  if (fd_ < 0) return false;
  unsigned char riff[4];
  unsigned char data[4];
  Put32(riff, layout_.dataStart + dataBytes_ - 8);
  Put32(data, dataBytes_);
  sizesWrittenAt_ = dataBytes_;
  const bool ok = WriteAt(fd_, 4, riff, 4) == 4;
  return WriteAt(fd_, layout_.dataSizeOffset, data, 4) == 4 && ok;
}

}  // namespace zv
