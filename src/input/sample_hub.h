#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "input/iq_fifo.h"
#include "platform/event.h"

namespace zv {

// Where the IQ stream comes from, as the processing threads need to know it.
enum class IqSourceKind : std::uint8_t {
  kNone,       // nothing runs: the threads keep waiting
  kSoundCard,  // input thread writes 24-bit values in int32 into a TIQFifo32
  kExtIo,      // a driver plugin writes its own blocks from its callback thread
  kWavFile,    // each playing VRX reads the file itself (no FIFO)
  kLowLatency, // low-latency audio server (JACK) feeding VRX 0 through rings (no FIFO)
};

// Layout of one I/Q pair in a FIFO block, and how it becomes a 24-bit value in int32.
enum class IqSampleFormat : std::uint8_t {
  kInt24In32,  // sound card: copied
  kInt16,      // ExtIO types 1 and 3: shifted left by 8
  kPacked24,   // ExtIO type 5: 6 bytes a pair, sign-extended from bit 23
  kInt32,      // ExtIO type 6: arithmetic shift right by 6
  kFloat32,    // ExtIO type 7: IEEE floats, bits passed on unchanged
  kUnroutable, // ExtIO types 2 and 4 deliver through the sound card, never a FIFO
};

// Sample format of an ExtIO driver's "hardware type" code; kUnroutable for 2, 4 and
// unknown codes.
IqSampleFormat FormatOfExtIoType(int extIoType) noexcept;

struct IqSource {
  IqSourceKind kind = IqSourceKind::kNone;
  int extIoType = 0;  // driver's type code for kExtIo, else 0
  IqSampleFormat format = IqSampleFormat::kInt24In32;
  unsigned blockSize = 0;  // I/Q pairs per FIFO block (a multiple of 512)
  double rateSps = 0.0;    // Fin: I/Q pairs per second
};

// The block a reader has taken: its address inside the FIFO and its layout. Valid
// until the reader calls SampleHub::Release.
struct IqBlockRef {
  const unsigned char* data = nullptr;
  IqSourceKind kind = IqSourceKind::kNone;
  IqSampleFormat format = IqSampleFormat::kInt24In32;
  unsigned blockSize = 0;
};

// Owner of the sample FIFO lock and of the one FIFO in use. The FIFO is created,
// published and destroyed under the lock, and every reader and writer call checks
// under the same lock that a FIFO exists, so a driver callback or a VRX thread racing
// a start or stop never touches freed memory. After writing a block the hub sets the
// data event of every attached reader.
class SampleHub {
 public:
  // Block sizes the processing threads can split into whole 512-pair sub-blocks.
  static constexpr unsigned kSubBlock = 512;

  // Creates the FIFO for `source` (kSoundCard or kExtIo; the other kinds only record
  // the source) with `blockCount` blocks. Throws std::invalid_argument for a block
  // size that is not a positive multiple of 512 or a format that cannot be routed.
  void Open(const IqSource& source, unsigned blockCount);
  // Destroys the FIFO and forgets the source. Blocks taken by address die with it:
  // call this only after the processing threads have stopped.
  void Close();

  // Writer side: copies one block in and wakes the readers. False when no FIFO is
  // open or the write was dropped (see IqBlockFifo).
  bool Write(const void* block);

  // Reader side (reader = VRX index 0..15).
  void AttachReader(int reader, AutoResetEvent* dataEvent);
  void DetachReader(int reader);
  unsigned Pending(int reader);
  void Resync(int reader);
  // Takes the reader's next block; false when none is pending or no FIFO is open.
  bool TakeBlock(int reader, IqBlockRef& out);
  void Release(int reader);
  std::uint64_t Overruns(int reader);
  std::uint64_t DroppedWrites();

  // Read once per wake-up by the processing threads; written by the input engine.
  IqSource Source() const;

 private:
  mutable std::mutex mutex_;  // the sample FIFO lock
  IqSource source_;
  std::unique_ptr<IqBlockFifo> fifo_;
  AutoResetEvent* dataEvents_[kFifoReaders] = {};
};

}  // namespace zv
