#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

namespace zv {

// Alignment of every signal vector: one cache line, and enough for AVX-512 loads.
inline constexpr std::size_t kVectorAlignment = 64;

// Zero-filled block of `bytes` bytes aligned to kVectorAlignment; nullptr for 0 bytes.
// Throws std::bad_alloc when memory is exhausted. Release with AlignedFree.
void* AlignedAlloc(std::size_t bytes);
void AlignedFree(void* p) noexcept;

// Fixed-size, zero-initialised, 64-byte aligned vector of trivially copyable elements.
// Made once by a stage's constructor or Setup(); never resized on the real-time path.
template <typename T>
class AlignedVector {
  static_assert(std::is_trivially_copyable_v<T>, "signal vectors hold plain samples");

 public:
  AlignedVector() = default;
  explicit AlignedVector(std::size_t n)
      : data_(static_cast<T*>(AlignedAlloc(n * sizeof(T)))), size_(n) {}
  ~AlignedVector() { AlignedFree(data_); }

  AlignedVector(const AlignedVector&) = delete;
  AlignedVector& operator=(const AlignedVector&) = delete;
  AlignedVector(AlignedVector&& o) noexcept : data_(o.data_), size_(o.size_) {
    o.data_ = nullptr;
    o.size_ = 0;
  }
  AlignedVector& operator=(AlignedVector&& o) noexcept {
    if (this != &o) {
      AlignedFree(data_);
      data_ = o.data_;
      size_ = o.size_;
      o.data_ = nullptr;
      o.size_ = 0;
    }
    return *this;
  }

  T* data() noexcept { return data_; }
  const T* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }
  T& operator[](std::size_t i) noexcept { return data_[i]; }
  const T& operator[](std::size_t i) const noexcept { return data_[i]; }
  T* begin() noexcept { return data_; }
  T* end() noexcept { return data_ + size_; }
  const T* begin() const noexcept { return data_; }
  const T* end() const noexcept { return data_ + size_; }
  std::span<T> span() noexcept { return {data_, size_}; }
  std::span<const T> span() const noexcept { return {data_, size_}; }

  // Sets every element to zero (all-zero bits are 0 for ints, floats and complex).
  void Zero() noexcept;

 private:
  T* data_ = nullptr;
  std::size_t size_ = 0;
};

void ZeroBytes(void* p, std::size_t bytes) noexcept;

template <typename T>
void AlignedVector<T>::Zero() noexcept {
  ZeroBytes(data_, size_ * sizeof(T));
}

}  // namespace zv
