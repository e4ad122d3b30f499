/*
 * Routes the IQ stream through the one FIFO that SampleHub owns. Open builds a FIFO sized for the
 * source's sample layout before taking the lock, then swaps it in together with the source.
 * Writes, reads, takes and releases all lock the same mutex and check for a FIFO first. An old
 * FIFO is freed only after the lock is released.
 */
#include "input/sample_hub.h"

#include <stdexcept>

namespace zv {

// Maps a driver's hardware type code to a pair layout, for example type 5 to 6-byte packed pairs;
// any code not listed is unroutable.
IqSampleFormat FormatOfExtIoType(int extIoType) noexcept {
  switch (extIoType) {
    case 1:
    case 3: return IqSampleFormat::kInt16;
    case 5: return IqSampleFormat::kPacked24;
    case 6: return IqSampleFormat::kInt32;
    case 7: return IqSampleFormat::kFloat32;
    default: return IqSampleFormat::kUnroutable;
  }
}

void SampleHub::Open(const IqSource& source, unsigned blockCount) {
  std::unique_ptr<IqBlockFifo> fifo;
  // Other kinds leave `fifo` null, so after the swap the hub has no FIFO and Write and TakeBlock
  // return false.
  if (source.kind == IqSourceKind::kSoundCard || source.kind == IqSourceKind::kExtIo) {
    // For example, 1536 (3 × 512) passes and 1000 is rejected.
    if (source.blockSize == 0 || source.blockSize % kSubBlock != 0) {
      throw std::invalid_argument("IQ block size must be a positive multiple of 512 pairs");
    }
    switch (source.format) {
      case IqSampleFormat::kInt16: fifo = std::make_unique<TIQFifo>(blockCount, source.blockSize); break;
      case IqSampleFormat::kPacked24: fifo = std::make_unique<TIQFifo24>(blockCount, source.blockSize); break;
      case IqSampleFormat::kInt24In32:
      case IqSampleFormat::kInt32:
      case IqSampleFormat::kFloat32: fifo = std::make_unique<TIQFifo32>(blockCount, source.blockSize); break;
      case IqSampleFormat::kUnroutable:
        throw std::invalid_argument("this sample format is not delivered through a FIFO");
    }
  }
  // The old FIFO, if any, is freed here, outside the lock but after it was unpublished.
  std::lock_guard lock(mutex_);
  source_ = source;
  fifo_.swap(fifo);
}

void SampleHub::Close() {
  // `old` is declared before the lock guard, so it is destroyed after the mutex is released and
  // the FIFO is freed outside the lock.
  std::unique_ptr<IqBlockFifo> old;
  std::lock_guard lock(mutex_);
  source_ = IqSource{};
  old.swap(fifo_);
}

bool SampleHub::Write(const void* block) {
  std::lock_guard lock(mutex_);
  if (!fifo_ || !fifo_->Write(block)) return false;
  // Readers are woken only after a successful write; a dropped write wakes nobody.
  for (AutoResetEvent* e : dataEvents_) {
    if (e != nullptr) e->Set();
  }
  return true;
}

void SampleHub::AttachReader(int reader, AutoResetEvent* dataEvent) {
  std::lock_guard lock(mutex_);
  dataEvents_[reader] = dataEvent;
}

void SampleHub::DetachReader(int reader) {
  std::lock_guard lock(mutex_);
  dataEvents_[reader] = nullptr;
  // Releasing the detached reader's block keeps a departed reader from blocking writes to its
  // slot.
  if (fifo_) fifo_->Release(reader);
}

unsigned SampleHub::Pending(int reader) {
  std::lock_guard lock(mutex_);
  return fifo_ ? fifo_->Pending(reader) : 0;
}

void SampleHub::Resync(int reader) {
  std::lock_guard lock(mutex_);
  if (fifo_) fifo_->Resync(reader);
}

bool SampleHub::TakeBlock(int reader, IqBlockRef& out) {
  std::lock_guard lock(mutex_);
  if (!fifo_) return false;
  const unsigned char* p = fifo_->GetBlock(reader);
  if (p == nullptr) return false;
  // The layout fields are copied from source_ under the same lock, so they match the FIFO the
  // block came from.
  out = IqBlockRef{p, source_.kind, source_.format, source_.blockSize};
  return true;
}

void SampleHub::Release(int reader) {
  std::lock_guard lock(mutex_);
  if (fifo_) fifo_->Release(reader);
}

std::uint64_t SampleHub::Overruns(int reader) {
  std::lock_guard lock(mutex_);
  return fifo_ ? fifo_->Overruns(reader) : 0;
}

std::uint64_t SampleHub::DroppedWrites() {
  std::lock_guard lock(mutex_);
  return fifo_ ? fifo_->DroppedWrites() : 0;
}

IqSource SampleHub::Source() const {
  std::lock_guard lock(mutex_);
  return source_;
}

}  // namespace zv
