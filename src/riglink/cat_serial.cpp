#include "riglink/cat_serial.h"

#include <algorithm>
#include <utility>

namespace zv {

CATserial::CATserial() : input_(kRingBytes, 1), output_(kRingBytes, 1) {}

CATserial::~CATserial() { Close(); }

void CATserial::SetDevicePath(std::string deviceName) { deviceName_ = std::move(deviceName); }

void CATserial::SetPtyLinkName(std::string name) { ptyLinkName_ = std::move(name); }

void CATserial::SetBaudRate(int baud) { baudRate_ = baud; }

bool CATserial::Open(std::string& error) {
  if (connected_.load(std::memory_order_acquire)) Close();
  port_.SetPtyLinkName(ptyLinkName_);
  if (!port_.Open(deviceName_, baudRate_, error)) return false;
  portPath_ = port_.SlavePath().empty() ? SerialDevicePath(deviceName_) : port_.SlavePath();
  stop_.store(false, std::memory_order_release);
  connected_.store(true, std::memory_order_release);
  thread_ = std::thread(&CATserial::PortLoop, this);
  return true;
}

bool CATserial::Close() {
  if (!connected_.exchange(false, std::memory_order_acq_rel)) return false;
  StopThread();
  port_.Close();
  portPath_.clear();
  // The thread is gone, so this is the only reader of both rings.
  input_.Discard();
  output_.Discard();
  return true;
}

void CATserial::StopThread() {
  stop_.store(true, std::memory_order_release);
  if (thread_.joinable()) thread_.join();
}

bool CATserial::Connected() const { return connected_.load(std::memory_order_acquire); }

const std::string& CATserial::PortPath() const { return portPath_; }

const std::string& CATserial::LinkPath() const { return port_.LinkPath(); }

bool CATserial::QueueOutput(const std::uint8_t* bytes, std::size_t n) {
  if (n == 0) return true;
  bool queued = false;
  if (n < static_cast<std::size_t>(kRingBytes)) {
    std::lock_guard<std::mutex> lock(outputWriteMutex_);
    queued = output_.Write(bytes, static_cast<int>(n));
  }
  if (!queued) droppedReplies_.fetch_add(1, std::memory_order_relaxed);
  return queued;
}

std::uint64_t CATserial::DroppedReplies() const { return droppedReplies_.load(std::memory_order_relaxed); }

std::uint64_t CATserial::DroppedInputBytes() const { return droppedInputBytes_.load(std::memory_order_relaxed); }

bool CATserial::TakeInput(std::uint8_t& byte) { return input_.ReadByte(byte); }

void CATserial::StoreInput(const std::uint8_t* bytes, std::size_t n) {
  const int room = input_.Room();
  const std::size_t take = std::min<std::size_t>(n, static_cast<std::size_t>(std::max(room, 0)));
  if (take > 0) input_.Write(bytes, static_cast<int>(take));
  if (take < n) droppedInputBytes_.fetch_add(n - take, std::memory_order_relaxed);
}

void CATserial::InjectInput(const std::uint8_t* bytes, std::size_t n) {
  StoreInput(bytes, n);
  InputArrived();
}

std::size_t CATserial::TakeOutput(std::uint8_t* out, std::size_t n) {
  const int take = static_cast<int>(std::min<std::size_t>(n, static_cast<std::size_t>(output_.Count())));
  if (take > 0) output_.Read(out, take);
  return static_cast<std::size_t>(take);
}

void CATserial::PortLoop() {
  std::uint8_t readBuf[kChunk];
  std::uint8_t writeBuf[kChunk];
  // True when the port took less than offered last pass: its driver queue is full, so the
  // read may wait its full time-out while the line drains.
  bool portFull = false;
  while (!stop_.load(std::memory_order_acquire)) {
    // With output waiting and the port accepting it, only take what has already arrived,
    // so a long reply goes out at line speed instead of one chunk per read time-out.
    const bool sendPending = output_.Count() > 0 && !portFull;
    const std::size_t got = port_.Read(readBuf, kChunk, sendPending ? 0 : SerialPort::kReadTimeoutMs);
    if (got > 0) {
      // The decoder empties the input ring on every call, so it seldom fills; when it does,
      // the bytes that do not fit are lost (and counted) rather than blocking the port.
      StoreInput(readBuf, got);
      InputArrived();
    }

    const int pending = output_.Count();
    portFull = false;
    if (pending > 0) {
      const int chunk = std::min(pending, static_cast<int>(kChunk));
      output_.Peek(writeBuf, chunk);
      const std::size_t written = port_.Write(writeBuf, static_cast<std::size_t>(chunk));
      // Only what the port took leaves the ring; the rest goes out on a later pass.
      if (written > 0) output_.Skip(static_cast<int>(written));
      portFull = written < static_cast<std::size_t>(chunk);
    }
    std::this_thread::yield();
  }
}

}  // namespace zv
