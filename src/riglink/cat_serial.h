#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "dsp/ring.h"
#include "platform/serial_port.h"

namespace zv {

// Byte transport for a CAT protocol on a serial port (a real one, a USB adapter, or a
// pseudo-terminal created for logging and decoding programs). A port thread moves bytes
// between the port and two byte rings: received bytes go to the input ring and
// InputArrived() tells the protocol decoder; replies queued with QueueOutput() are sent
// in chunks of at most kChunk bytes.
class CATserial {
 public:
  // Capacity of each byte ring; it holds kRingBytes - 1 bytes.
  static constexpr int kRingBytes = 8192;
  // Largest piece read from or written to the port in one go, in bytes.
  static constexpr std::size_t kChunk = 256;

  CATserial();
  virtual ~CATserial();  // Close()

  CATserial(const CATserial&) = delete;
  CATserial& operator=(const CATserial&) = delete;

  // The user's device name: "COM10", "ttyUSB0", "pty" or a path (see SerialDevicePath;
  // the Windows form "\\.\COM10" is accepted too). Default "COM1". Takes effect at the
  // next Open().
  void SetDevicePath(std::string deviceName);
  // For "pty": file name of the stable symlink to the slave made in
  // $XDG_RUNTIME_DIR/zelvar/ while connected, e.g. "cat-vrx0"; empty (default): none.
  // Takes effect at the next Open().
  void SetPtyLinkName(std::string name);
  // Line speed in bit/s, 1200 … 115200 (also 14400 and 128000); default 57600. Takes
  // effect at the next Open().
  void SetBaudRate(int baud);

  // Opens the port and starts the port thread. On failure returns false with one of the
  // port's error texts in `error`. Opening while connected closes the old port first.
  bool Open(std::string& error);
  // Stops the port thread (within about one read time-out, 100 ms, plus one write) and
  // closes the port; both rings are emptied. False when not connected. Not to be called
  // from InputArrived() (the port thread cannot wait for itself).
  bool Close();
  bool Connected() const;
  // The device opened (for a pseudo-terminal: the slave path clients connect to); empty
  // when not connected.
  const std::string& PortPath() const;
  // For "pty": the stable link made to the slave (see SerialPort::SetPtyLinkName: its name
  // is the one given, or that name numbered when another open port holds it); empty when
  // there is none.
  const std::string& LinkPath() const;

  // Queues one whole reply (its n bytes) for sending; if it does not fit, the reply is
  // dropped whole, counted, and false returned — queued bytes are never overwritten.
  // Safe to call from any thread.
  bool QueueOutput(const std::uint8_t* bytes, std::size_t n);
  // Replies dropped by QueueOutput since construction.
  std::uint64_t DroppedReplies() const;
  // Received bytes dropped since construction because the input ring was full (the decoder
  // fell behind by more than kRingBytes - 1 bytes).
  std::uint64_t DroppedInputBytes() const;
  // One received byte; false when none is waiting. Call from one consumer thread (normally
  // InputArrived() on the port thread).
  bool TakeInput(std::uint8_t& byte);

 protected:
  // Called on the port thread after new bytes were queued in the input ring. The port
  // thread runs until Close(), so a derived class must call Close() in its own destructor:
  // by the time ~CATserial runs, the derived part is gone.
  virtual void InputArrived() = 0;
  // For tests of derived classes without a port: queue bytes as if received, then call
  // InputArrived() on the calling thread; and take what was queued for output. Do not use
  // while connected.
  void InjectInput(const std::uint8_t* bytes, std::size_t n);
  std::size_t TakeOutput(std::uint8_t* out, std::size_t n);

 private:
  void PortLoop();
  void StopThread();
  // Queues received bytes in the input ring; what does not fit is dropped and counted.
  void StoreInput(const std::uint8_t* bytes, std::size_t n);

  std::string deviceName_ = "COM1";
  std::string ptyLinkName_;
  int baudRate_ = 57600;
  std::string portPath_;

  SerialPort port_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> connected_{false};

  TVRing input_;
  TVRing output_;
  std::mutex outputWriteMutex_;  // QueueOutput may be called from several threads
  std::atomic<std::uint64_t> droppedReplies_{0};
  std::atomic<std::uint64_t> droppedInputBytes_{0};
};

}  // namespace zv
