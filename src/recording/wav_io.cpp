#include "recording/wav_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/notifier.h"

namespace zv {
namespace {

// Header layout of the files the writer makes (offsets from the start of the file).
constexpr std::uint64_t kStopTimeOffset = 60;
constexpr std::uint64_t kNextNameOffset = 112;
constexpr std::uint64_t kDataSizeOffset = 212;
// Offsets inside an "auxi" payload.
constexpr std::size_t kAuxiCentreFreq = 32;
constexpr std::size_t kAuxiNextName = 68;
constexpr std::size_t kNextNameBytes = 96;
constexpr std::size_t kAuxiShortBytes = 68;
constexpr std::size_t kAuxiLongBytes = 164;
constexpr std::size_t kRcvrBytes = 12;
// Full scale of a 24-bit sample.
constexpr std::int32_t k24Max = 8388607;
constexpr std::int32_t k24Min = -8388608;

std::uint16_t Le16(const std::uint8_t* p) noexcept {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t Le32(const std::uint8_t* p) noexcept {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void Put16(std::uint8_t* p, std::uint32_t v) noexcept {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

void Put24(std::uint8_t* p, std::uint32_t v) noexcept {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
}

void Put32(std::uint8_t* p, std::uint32_t v) noexcept {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

std::uint32_t Clamp32(std::uint64_t v) noexcept {
  return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
}

std::int32_t Saturate(std::int32_t v, std::int32_t lo, std::int32_t hi) noexcept {
  return v < lo ? lo : (v > hi ? hi : v);
}

// trunc(x * 8388607) within the 24-bit range; NaN gives 0.
std::int32_t FloatTo24(float x) noexcept {
  const double v = std::trunc(static_cast<double>(x) * 8388607.0);
  if (!(v == v)) return 0;
  if (v >= k24Max) return k24Max;
  if (v <= k24Min) return k24Min;
  return static_cast<std::int32_t>(v);
}

// Chunk names compare without regard to case: some writers use lower case.
bool TagIs(const std::uint8_t* p, const char* tag) noexcept {
  for (int k = 0; k < 4; ++k) {
    const unsigned char a = p[k];
    const unsigned char b = static_cast<unsigned char>(tag[k]);
    const auto lower = [](unsigned char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
    };
    if (lower(a) != lower(b)) return false;
  }
  return true;
}

SystemTime ReadSystemTime(const std::uint8_t* p) noexcept {
  SystemTime st;
  st.year = Le16(p);
  st.month = Le16(p + 2);
  st.dayOfWeek = Le16(p + 4);
  st.day = Le16(p + 6);
  st.hour = Le16(p + 8);
  st.minute = Le16(p + 10);
  st.second = Le16(p + 12);
  st.milliseconds = Le16(p + 14);
  return st;
}

void PutSystemTime(std::uint8_t* p, const SystemTime& st) noexcept {
  const int fields[8] = {st.year, st.month,  st.dayOfWeek, st.day,
                         st.hour, st.minute, st.second,    st.milliseconds};
  for (int k = 0; k < 8; ++k) Put16(p + 2 * k, static_cast<std::uint32_t>(fields[k]));
}

// Reads up to n bytes at offset off; fewer only at the end of the file or on an error.
std::size_t ReadAt(int fd, std::uint64_t off, void* buf, std::size_t n) noexcept {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t r =
        ::pread(fd, static_cast<char*>(buf) + done, n - done, static_cast<off_t>(off + done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += static_cast<std::size_t>(r);
  }
  return done;
}

bool WriteAt(int fd, std::uint64_t off, const void* buf, std::size_t n) noexcept {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t r = ::pwrite(fd, static_cast<const char*>(buf) + done, n - done,
                               static_cast<off_t>(off + done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += static_cast<std::size_t>(r);
  }
  return true;
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Folder part of path including its final '/', "" for a bare name.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Where the extension of a file name starts (its size when it has none).
std::size_t ExtensionStart(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name.size() : dot;
}

// The file an "auxi" next-name field may name: only its last path component (files
// written on Windows carry "C:\...\name.wav"), never "." or "..". "" when unusable.
std::string ChainFileName(const char* field) {
  std::string name(field, strnlen(field, kNextNameBytes));
  const std::size_t sep = name.find_last_of("/\\");
  if (sep != std::string::npos) name.erase(0, sep + 1);
  if (name.empty() || name == "." || name == "..") return {};
  return name;
}

// The three digits before the extension of a "rcvr" chain file name.
bool ParseSequence(const std::string& name, unsigned& sequence) {
  const std::size_t end = ExtensionStart(name);
  if (end < 3) return false;
  unsigned value = 0;
  for (std::size_t k = end - 3; k < end; ++k) {
    if (name[k] < '0' || name[k] > '9') return false;
    value = value * 10 + static_cast<unsigned>(name[k] - '0');
  }
  sequence = value;
  return true;
}

// path with "_n" before its extension.
std::string WithSuffix(const std::string& path, unsigned n) {
  const std::size_t baseStart = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
  const std::size_t ext = baseStart + ExtensionStart(path.substr(baseStart));
  return path.substr(0, ext) + "_" + std::to_string(n) + path.substr(ext);
}

// Creates a new file without ever replacing one: a recording finished a moment ago
// under the same name (REC/STOP/REC within a second, a quick rollover) must survive.
// -1 with errno set when no file could be made; EEXIST when every name was taken.
int CreateExclusive(const std::string& path, std::string& actual) {
  for (unsigned n = 0; n <= 999; ++n) {
    const std::string candidate = n == 0 ? path : WithSuffix(path, n);
    const int fd =
        ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd >= 0) {
      // Advisory: keeps our own and other programs' readers off the unfinished file.
      ::flock(fd, LOCK_EX | LOCK_NB);
      actual = candidate;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

// "Unable to create a new output WAV file <path>: <why>".
std::string CreateFailure(const std::string& path, const std::string& why) {
  return std::string(WavIO::kCreateFailedText) + " " + path + ": " + why;
}

std::string CreateFailure(const std::string& path, int error) {
  return CreateFailure(path, error == EEXIST ? "that name and every one from _1 to _999 are taken"
                                             : std::strerror(error));
}

std::uint32_t RcvrRateSps(std::uint32_t code) noexcept {
  switch (code) {
    case 1: return 250000;
    case 2: return 500000;
    case 3: return 1000000;
    case 4: return 2000000;
    default: return 125000;
  }
}

}  // namespace

std::uint64_t IqWavMaxDataBytes(std::int64_t maxLenMiB) noexcept {
  const std::int64_t mib = std::clamp<std::int64_t>(maxLenMiB, 64, 4096);
  return static_cast<std::uint64_t>(mib) * 1048576u - 16384u;
}

std::string RecordingFileName(const SystemTime& utc, double loFreqHz) {
  double kHz = std::trunc(loFreqHz / 1000.0 + 0.5);
  if (!(kHz >= 0.0)) kHz = 0.0;
  if (kHz > 1e15) kHz = 1e15;
  char name[96];
  std::snprintf(name, sizeof name, "Zelvar_%04d%02d%02d_%02d%02d%02dZ_%lldkHz.wav", utc.year,
                utc.month, utc.day, utc.hour, utc.minute, utc.second, static_cast<long long>(kHz));
  return name;
}

WavIO::WavIO() = default;

WavIO::~WavIO() { Close(); }

const char* WavIO::OpenErrorText(int code) noexcept {
  switch (code) {
    case kCannotOpen: return "Error opening file";
    case kNotWav: return "Not supported WAV file";
    case kNotPcm: return "Not uncompressed PCM file";
    case kBadSampleFormat: return "Unsupported sample format";
    default: return "";
  }
}

void WavIO::SetPlayback(PlaybackShared* shared, bool primary) noexcept {
  shared_ = shared;
  primary_ = primary && shared != nullptr;
}

std::mutex& WavIO::ClockMutex() const noexcept {
  return primary_ ? shared_->clockLock : ownClockLock_;
}

// ---------------------------------------------------------------------------------
// Reader

int WavIO::ParseHeader(int fd, std::uint64_t fileSize, Header& h) {
  h = Header{};
  std::uint8_t riff[12];
  if (ReadAt(fd, 0, riff, sizeof riff) != sizeof riff || !TagIs(riff, "RIFF") ||
      !TagIs(riff + 8, "WAVE")) {
    return kNotWav;
  }

  // Walk the chunks up to "data". Only the bytes a field uses are copied; sizes are
  // unsigned 32-bit and the walk moves forward by at least 8 bytes per chunk, so it
  // ends at the end of the file or after kMaxChunks headers whatever the sizes say.
  std::uint8_t fmt[16];
  std::uint8_t rcvr[kRcvrBytes];
  std::uint8_t auxi[kAuxiLongBytes];
  bool haveFmt = false;
  std::uint64_t off = 12;
  for (int chunk = 0;; ++chunk) {
    if (chunk == kMaxChunks || off > fileSize || fileSize - off < 8) return kNotWav;
    std::uint8_t head[8];
    if (ReadAt(fd, off, head, sizeof head) != sizeof head) return kNotWav;
    const std::uint32_t size = Le32(head + 4);
    const std::uint64_t payload = off + 8;
    if (TagIs(head, "data")) {
      // The stored size does not limit the data, which runs to the end of the file; it
      // is kept to tell a file cut short.
      h.dataStart = payload;
      h.dataSizeField = size;
      break;
    }
    if (TagIs(head, "fmt ")) {
      if (!haveFmt) {
        if (size < sizeof fmt || ReadAt(fd, payload, fmt, sizeof fmt) != sizeof fmt) return kNotWav;
        haveFmt = true;
      }
    } else if (TagIs(head, "rcvr")) {
      if (!h.hasRcvr && size >= kRcvrBytes)
        h.hasRcvr = ReadAt(fd, payload, rcvr, kRcvrBytes) == kRcvrBytes;
    } else if (TagIs(head, "auxi") && !h.hasAuxi68 && !h.hasAuxi164) {
      if (size == kAuxiShortBytes || size == kAuxiLongBytes) {
        if (ReadAt(fd, payload, auxi, size) == size) {
          h.hasAuxi68 = size == kAuxiShortBytes;
          h.hasAuxi164 = size == kAuxiLongBytes;
        }
      }
    }
    // Odd-sized chunks are followed by a pad byte.
    off = payload + size + (size & 1u);
  }
  if (!haveFmt) return kNotWav;

  h.formatTag = Le16(fmt);
  h.channels = Le16(fmt + 2);
  h.fmtRateSps = Le32(fmt + 4);
  h.blockAlign = Le16(fmt + 12);
  h.bitsPerSample = Le16(fmt + 14);
  if (h.formatTag != 1 && h.formatTag != 3) return kNotPcm;
  const int bits = h.bitsPerSample;
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return kBadSampleFormat;
  // Frames are located by block align, so it must be exactly what the samples take;
  // IEEE float comes only as 32 bits.
  if (h.channels == 0 || h.blockAlign != h.channels * bits / 8 || h.fmtRateSps == 0 ||
      (h.formatTag == 3 && bits != 32) ||
      static_cast<std::size_t>(h.blockAlign) > kReadBufferBytes) {
    return kBadSampleFormat;
  }

  h.dataLength = fileSize - h.dataStart;
  h.sampleRateSps = h.hasRcvr ? RcvrRateSps(Le32(rcvr + 4)) : h.fmtRateSps;
  if (h.hasRcvr) {
    h.hasCentreFreq = true;
    h.centreFreqHz = Le32(rcvr);
    h.hasStartTime = true;
    h.startTime = CalendarFromUnixSeconds(Le32(rcvr + 8));
  } else if (h.hasAuxi68 || h.hasAuxi164) {
    h.hasCentreFreq = true;
    h.centreFreqHz = Le32(auxi + kAuxiCentreFreq);
    const SystemTime st = ReadSystemTime(auxi);
    // A start time that is no real date is taken as none (the clock then counts the
    // elapsed time instead of showing a nonsense date).
    h.hasStartTime = IsValidSystemTime(st);
    if (h.hasStartTime) h.startTime = CalendarFromSystemTime(st);
  }
  if (h.hasAuxi164) std::memcpy(h.nextName, auxi + kAuxiNextName, kNextNameBytes);
  h.nextName[kNextNameBytes] = '\0';
  return kOk;
}

int WavIO::OpenFile(const std::string& path, int& fd, FileId& id, Header& h) {
  // O_NONBLOCK: opening a FIFO or a device named by a file must not hang the reader;
  // anything but a regular file is refused right after.
  fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return kCannotOpen;
  struct stat st {};
  // The shared lock keeps a writer (a recording in progress) and us apart.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_SH | LOCK_NB) != 0) {
    ::close(fd);
    fd = -1;
    return kCannotOpen;
  }
  id = FileId{st.st_dev, st.st_ino,
              static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
  const int code = ParseHeader(fd, static_cast<std::uint64_t>(st.st_size), h);
  if (code != kOk) {
    ::close(fd);
    fd = -1;
  }
  return code;
}

void WavIO::Adopt(int fd, const FileId& id, const Header& h, const std::string& path) {
  fd_ = fd;
  fileId_ = id;
  // Allocated by the first file read; forgotten at the next (a file rewritten in place may
  // keep its inode, size and, within a clock tick, its time stamp).
  ownFrames_.Prepare();
  mode_ = Mode::kReading;
  path_ = path;
  formatTag_ = h.formatTag;
  channels_ = h.channels;
  bitsPerSample_ = h.bitsPerSample;
  blockAlign_ = h.blockAlign;
  fmtRateSps_ = h.fmtRateSps;
  sampleRateSps_ = h.sampleRateSps;
  dataStart_ = h.dataStart;
  dataLength_.store(h.dataLength, std::memory_order_relaxed);
  dataSizeField_ = h.dataSizeField;
  position_.store(0, std::memory_order_relaxed);
  hasRcvr_ = h.hasRcvr;
  hasAuxi164_ = h.hasAuxi164;
  hasCentreFreq_ = h.hasCentreFreq;
  centreFreqHz_ = h.centreFreqHz;
  std::memcpy(nextName_, h.nextName, sizeof nextName_);
  hasStartTime_ = h.hasStartTime;
  startTime_ = h.startTime;
  sequence_ = 0;
  hasSequence_ = h.hasRcvr && ParseSequence(BaseName(path), sequence_);
  if (visitedCount_ < visited_.size()) visited_[visitedCount_++] = id;
  ++generation_;
}

void WavIO::CloseLocked() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  mode_ = Mode::kClosed;
  path_.clear();
  formatTag_ = channels_ = bitsPerSample_ = blockAlign_ = 0;
  fmtRateSps_ = sampleRateSps_ = 0;
  dataStart_ = 0;
  dataLength_.store(0, std::memory_order_relaxed);
  dataSizeField_ = 0;
  position_.store(0, std::memory_order_relaxed);
  hasRcvr_ = hasAuxi164_ = hasCentreFreq_ = hasSequence_ = hasStartTime_ = false;
  centreFreqHz_ = 0;
  nextName_[0] = '\0';
  sequence_ = 0;
  startTime_ = CalendarTime{};
}

int WavIO::Open(const std::string& path) {
  ClockUpdate update;
  {
    std::lock_guard io(ioLock_);
    if (mode_ == Mode::kWriting) {
      FinishLocked(std::string());
    } else {
      CloseLocked();
    }
    int fd = -1;
    FileId id;
    Header h;
    const int code = OpenFile(path, fd, id, h);
    if (code != kOk) return code;
    visitedCount_ = 0;
    Adopt(fd, id, h, path);
    update = CaptureClock();
  }
  ApplyClock(update, false);
  return kOk;
}

void WavIO::Close() {
  std::lock_guard io(ioLock_);
  if (mode_ == Mode::kWriting) {
    FinishLocked(std::string());
  } else {
    CloseLocked();
  }
}

WavIO::ClockUpdate WavIO::CaptureClock() const noexcept {
  ClockUpdate u;
  u.generation = generation_;
  u.hasStartTime = hasStartTime_;
  u.start = startTime_;
  // Whole seconds played: bytes from the first frame over the bytes per second.
  const std::uint64_t bytesPerSecond =
      static_cast<std::uint64_t>(fmtRateSps_) * static_cast<std::uint64_t>(blockAlign_);
  u.elapsedSeconds =
      bytesPerSecond ? position_.load(std::memory_order_relaxed) / bytesPerSecond : 0;
  return u;
}

void WavIO::ApplyClock(const ClockUpdate& u, bool advance) {
  std::lock_guard lock(ClockMutex());
  if (u.generation < clockGeneration_) return;  // a rewind or seek came in meanwhile
  bool changed = false;
  if (u.generation > clockGeneration_) {
    clockGeneration_ = u.generation;
    clock_.hasStartTime = u.hasStartTime;
    clock_.start = u.start;
    clock_.current = u.start;
    clock_.elapsedSeconds = 0;
    changed = true;
  }
  if (advance && u.elapsedSeconds > clock_.elapsedSeconds) {
    AddSeconds(clock_.current, u.elapsedSeconds - clock_.elapsedSeconds);
    clock_.elapsedSeconds = u.elapsedSeconds;
    changed = true;
  }
  if (changed && primary_) shared_->clockChanged.store(true, std::memory_order_release);
}

PlaybackClock WavIO::Clock() const {
  std::lock_guard lock(ClockMutex());
  return clock_;
}

std::string WavIO::ClockLabel() const { return zv::ClockLabel(Clock()); }

WavIO::ClockUpdate WavIO::SeekLocked(std::uint64_t offset) noexcept {
  const std::uint64_t length = dataLength_.load(std::memory_order_relaxed);
  const std::uint64_t align = static_cast<std::uint64_t>(blockAlign_);
  position_.store(std::min(offset, length) / align * align, std::memory_order_relaxed);
  ++generation_;
  return CaptureClock();
}

void WavIO::Rewind() {
  ClockUpdate update;
  {
    std::lock_guard io(ioLock_);
    if (mode_ != Mode::kReading) return;
    update = SeekLocked(0);
  }
  ApplyClock(update, false);
}

void WavIO::SeekFraction(double x) {
  if (!(x >= 0.0 && x < 1.0)) return;
  ClockUpdate update;
  {
    std::lock_guard io(ioLock_);
    if (mode_ != Mode::kReading) return;
    const double length = static_cast<double>(dataLength_.load(std::memory_order_relaxed));
    update = SeekLocked(static_cast<std::uint64_t>(std::trunc(x * length + 0.5)));
  }
  ApplyClock(update, false);
}

void WavIO::SeekBytes(std::uint64_t offset) {
  ClockUpdate update;
  {
    std::lock_guard io(ioLock_);
    if (mode_ != Mode::kReading) return;
    update = SeekLocked(offset);
  }
  ApplyClock(update, false);
}

void WavIO::ConvertFrames(const std::uint8_t* src, std::size_t frames, std::int32_t* i,
                          std::int32_t* q) const noexcept {
  const std::size_t step = static_cast<std::size_t>(blockAlign_);
  // A mono file plays the one channel as both I and Q.
  const std::size_t qOffset = channels_ >= 2 ? static_cast<std::size_t>(bitsPerSample_ / 8) : 0;
  const std::uint8_t* p = src;
  if (formatTag_ == 3) {
    for (std::size_t k = 0; k < frames; ++k, p += step) {
      i[k] = FloatTo24(std::bit_cast<float>(Le32(p)));
      q[k] = FloatTo24(std::bit_cast<float>(Le32(p + qOffset)));
    }
    return;
  }
  switch (bitsPerSample_) {
    case 8:  // unsigned, 128 = zero
      for (std::size_t k = 0; k < frames; ++k, p += step) {
        i[k] = (static_cast<std::int32_t>(p[0]) - 128) * 65536;
        q[k] = (static_cast<std::int32_t>(p[qOffset]) - 128) * 65536;
      }
      break;
    case 16:
      for (std::size_t k = 0; k < frames; ++k, p += step) {
        i[k] = static_cast<std::int16_t>(Le16(p)) * 256;
        q[k] = static_cast<std::int16_t>(Le16(p + qOffset)) * 256;
      }
      break;
    case 24: {
      const auto extend = [](const std::uint8_t* s) {
        const std::int32_t v = s[0] | (s[1] << 8) | (s[2] << 16);
        return (v ^ 0x800000) - 0x800000;
      };
      for (std::size_t k = 0; k < frames; ++k, p += step) {
        i[k] = extend(p);
        q[k] = extend(p + qOffset);
      }
      break;
    }
    default:  // 32-bit integers keep their top 24 bits
      for (std::size_t k = 0; k < frames; ++k, p += step) {
        i[k] = static_cast<std::int32_t>(Le32(p)) >> 8;
        q[k] = static_cast<std::int32_t>(Le32(p + qOffset)) >> 8;
      }
      break;
  }
}

std::size_t WavIO::ReadAvailable(std::int32_t* i, std::int32_t* q, std::size_t frames) {
  constexpr std::uint64_t kChunk = FrameCache::kChunkFrames;
  const std::uint64_t align = static_cast<std::uint64_t>(blockAlign_);
  const std::uint64_t length = dataLength_.load(std::memory_order_relaxed);
  std::uint64_t pos = position_.load(std::memory_order_relaxed);
  const std::uint64_t totalFrames = length / align;
  const std::uint64_t frame = pos / align;
  const std::size_t wanted =
      static_cast<std::size_t>(std::min<std::uint64_t>(frames, frame < totalFrames ? totalFrames - frame : 0));
  FrameCache& cache = shared_ != nullptr && shared_->frames.Ready() ? shared_->frames : ownFrames_;
  FrameCache::ChunkKey key{static_cast<std::uint64_t>(fileId_.device), static_cast<std::uint64_t>(fileId_.inode),
                           static_cast<std::uint64_t>(fileId_.modifiedNs), dataStart_, length, 0};
  std::size_t done = 0;
  while (done < wanted) {
    const std::uint64_t at = frame + done;
    key.chunk = at / kChunk;
    const std::size_t first = static_cast<std::size_t>(at % kChunk);
    const std::size_t n = std::min<std::size_t>(wanted - done, static_cast<std::size_t>(kChunk) - first);
    const std::size_t got = cache.Read(key, first, n, i + done, q + done, [&](std::int32_t* ci, std::int32_t* cq) {
      return ConvertChunk(key.chunk * kChunk, std::min<std::uint64_t>(kChunk, totalFrames - key.chunk * kChunk), ci, cq);
    });
    done += got;
    if (got < n) break;  // the file was cut short after it was opened
  }
  position_.store(pos + done * align, std::memory_order_relaxed);
  return done;
}

std::size_t WavIO::ConvertChunk(std::uint64_t firstFrame, std::uint64_t frames, std::int32_t* i,
                                std::int32_t* q) noexcept {
  const std::size_t align = static_cast<std::size_t>(blockAlign_);
  const std::size_t perRead = kReadBufferBytes / align;
  std::size_t done = 0;
  while (done < frames) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(perRead, frames - done));
    const std::uint64_t offset = dataStart_ + (firstFrame + done) * align;
    const std::size_t got = ReadAt(fd_, offset, readBuffer_.data(), want * align) / align;
    ConvertFrames(readBuffer_.data(), got, i + done, q + done);
    done += got;
    if (got < want) break;
  }
  return done;
}

WavIO::ChainResult WavIO::FollowChain() {
  std::string name;
  if (hasAuxi164_ && nextName_[0] != '\0') {
    name = ChainFileName(nextName_);
    if (name.empty()) return ChainResult::kFailed;
  } else if (hasRcvr_) {
    // The sequence continues while the name ends in three digits, up to 999.
    if (!hasSequence_ || sequence_ >= 999) return ChainResult::kFailed;
    name = BaseName(path_);
    char digits[4];
    std::snprintf(digits, sizeof digits, "%03u", sequence_ + 1);
    name.replace(ExtensionStart(name) - 3, 3, digits);
  } else {
    return ChainResult::kNone;
  }
  if (visitedCount_ >= visited_.size()) return ChainResult::kFailed;

  const std::string next = FolderOf(path_) + name;
  int fd = -1;
  FileId id;
  Header h;
  if (OpenFile(next, fd, id, h) != kOk) return ChainResult::kFailed;
  // A file seen before closes a loop of names (a -> b -> a, or a file naming itself).
  for (std::size_t k = 0; k < visitedCount_; ++k) {
    if (visited_[k].device == id.device && visited_[k].inode == id.inode) {
      ::close(fd);
      return ChainResult::kFailed;
    }
  }
  ::close(fd_);
  Adopt(fd, id, h, next);
  if (primary_) {
    shared_->displayedFileName = name;
    shared_->inputFilePath = next;
    shared_->fileChanged.store(true, std::memory_order_release);
  }
  return ChainResult::kMoved;
}

std::size_t WavIO::ReadFrames(std::int32_t* i, std::int32_t* q, std::size_t frames) {
  ClockUpdate update;
  std::size_t done = 0;
  {
    std::unique_lock<std::mutex> fileGuard;
    if (primary_) fileGuard = std::unique_lock(shared_->fileLock);
    std::lock_guard io(ioLock_);
    if (mode_ != Mode::kReading) return 0;
    done = ReadAvailable(i, q, frames);
    const bool loop = shared_ != nullptr && shared_->loop.load(std::memory_order_relaxed);
    while (done < frames && !loop) {
      const ChainResult r = FollowChain();
      if (r == ChainResult::kNone) break;
      if (r == ChainResult::kFailed) {
        SeekLocked(0);
        break;
      }
      done += ReadAvailable(i + done, q + done, frames - done);
    }
    update = CaptureClock();
  }
  ApplyClock(update, primary_);
  return done;
}

// ---------------------------------------------------------------------------------
// Writer

bool WavIO::WriteHeader(int fd, const WavWriterSetup& setup, const SystemTime& start) {
  std::uint8_t h[kWriterHeaderBytes] = {};
  const std::uint32_t blockAlign = static_cast<std::uint32_t>(setup.bitsPerSample) * 2 / 8;
  double freq = std::trunc(setup.centreFreqHz);
  if (!(freq >= 0.0)) freq = 0.0;
  if (freq > 4294967295.0) freq = 4294967295.0;
  std::memcpy(h, "RIFF", 4);  // sizes stay 0 until the data grows (WavDataFile)
  std::memcpy(h + 8, "WAVE", 4);
  std::memcpy(h + 12, "fmt ", 4);
  Put32(h + 16, 16);
  Put16(h + 20, 1);
  Put16(h + 22, 2);
  Put32(h + 24, setup.rateSps);
  Put32(h + 28, Clamp32(static_cast<std::uint64_t>(setup.rateSps) * blockAlign));
  Put16(h + 32, blockAlign);
  Put16(h + 34, static_cast<std::uint32_t>(setup.bitsPerSample));
  std::memcpy(h + 36, "auxi", 4);
  Put32(h + 40, kAuxiLongBytes);
  PutSystemTime(h + 44, start);
  Put32(h + 44 + kAuxiCentreFreq, static_cast<std::uint32_t>(freq));
  std::memcpy(h + 208, "data", 4);
  return WriteAt(fd, 0, h, sizeof h);
}

bool WavIO::Create(const std::string& path, const WavWriterSetup& setup) {
  std::lock_guard io(ioLock_);
  if (mode_ == Mode::kWriting) {
    FinishLocked(std::string());
  } else {
    CloseLocked();
  }
  if ((setup.bitsPerSample != 16 && setup.bitsPerSample != 24) || setup.rateSps == 0 ||
      setup.maxDataBytes == 0 || setup.utcNow == nullptr) {
    createError_ = CreateFailure(path, "recordings hold 16- or 24-bit samples, not " +
                                           std::to_string(setup.bitsPerSample) + "-bit");
    return false;
  }
  std::string actual;
  const int fd = CreateExclusive(path, actual);
  if (fd < 0) {
    createError_ = CreateFailure(path, errno);
    return false;
  }
  if (!WriteHeader(fd, setup, setup.utcNow())) {
    createError_ = CreateFailure(actual, errno);
    ::close(fd);
    ::unlink(actual.c_str());
    return false;
  }
  setup_ = setup;
  AdoptWriting(fd, actual);
  return true;
}

bool WavIO::WriteFrames(const std::int32_t* i, const std::int32_t* q, std::size_t n) {
  std::lock_guard io(ioLock_);
  if (mode_ != Mode::kWriting) return false;
  const bool wide = setup_.bitsPerSample == 24;
  std::size_t done = 0;
  while (done < n) {
    const std::size_t m = std::min(n - done, kWriteBlockFrames);
    std::uint8_t* p = writeBuffer_.data();
    if (wide) {
      for (std::size_t k = done; k < done + m; ++k, p += 6) {
        Put24(p, static_cast<std::uint32_t>(Saturate(i[k], k24Min, k24Max)));
        Put24(p + 3, static_cast<std::uint32_t>(Saturate(q[k], k24Min, k24Max)));
      }
    } else {
      for (std::size_t k = done; k < done + m; ++k, p += 4) {
        Put16(p, static_cast<std::uint32_t>(Saturate(i[k] >> 8, -32768, 32767)));
        Put16(p + 2, static_cast<std::uint32_t>(Saturate(q[k] >> 8, -32768, 32767)));
      }
    }
    const std::size_t bytes = static_cast<std::size_t>(p - writeBuffer_.data());
    const std::size_t written = data_.Append(writeBuffer_.data(), bytes);
    recordedBytes_.fetch_add(written, std::memory_order_relaxed);
    if (written != bytes) return false;
    done += m;
  }
  if (data_.DataBytes() > setup_.maxDataBytes) return RollOver();
  return true;
}

bool WavIO::RollOver() {
  // The next file is made first, so the finished one can name it exactly (a name taken
  // by an earlier file gets a suffix) and so a failure leaves the current file intact.
  const SystemTime now = setup_.utcNow();
  std::string actual;
  const std::string next = FolderOf(path_) + RecordingFileName(now, setup_.centreFreqHz);
  int fd = CreateExclusive(next, actual);
  if (fd < 0) createError_ = CreateFailure(next, errno);
  if (fd >= 0 && !WriteHeader(fd, setup_, now)) {
    createError_ = CreateFailure(actual, errno);
    ::close(fd);
    ::unlink(actual.c_str());
    fd = -1;
  }
  if (fd < 0) {
    if (setup_.notifier != nullptr) setup_.notifier->ShowError(createError_);
    return false;
  }
  const bool finished = FinishLocked(BaseName(actual));
  AdoptWriting(fd, actual);
  return finished;
}

void WavIO::AdoptWriting(int fd, const std::string& path) {
  fd_ = fd;
  path_ = path;
  mode_ = Mode::kWriting;
  const std::uint32_t blockAlign = static_cast<std::uint32_t>(setup_.bitsPerSample) * 2 / 8;
  data_.Attach(fd, WavDataFile::Layout{kDataSizeOffset, kWriterHeaderBytes, blockAlign});
}

bool WavIO::FinishLocked(const std::string& nextFileName) {
  if (mode_ != Mode::kWriting) return false;
  std::uint8_t stop[16];
  char next[kNextNameBytes] = {};
  PutSystemTime(stop, setup_.utcNow());
  // Only the base name: the reader looks beside this file, and a full Linux path
  // may not fit the field. A name that does not fit is left out rather than cut.
  const std::string base = BaseName(nextFileName);
  if (base.size() < kNextNameBytes) std::memcpy(next, base.data(), base.size());
  bool ok = WriteAt(fd_, kStopTimeOffset, stop, 16) && WriteAt(fd_, kNextNameOffset, next, kNextNameBytes) &&
            data_.WriteSizes();
  data_.Detach();
  ok = ::close(fd_) == 0 && ok;
  fd_ = -1;
  mode_ = Mode::kClosed;
  path_.clear();
  return ok;
}

bool WavIO::Finish(const std::string& nextFileName) {
  std::lock_guard io(ioLock_);
  return FinishLocked(nextFileName);
}

}  // namespace zv

