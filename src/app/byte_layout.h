#pragma once

// Fixed little-endian layouts of the stored records: fields at byte offsets, read from and
// written into a record of known size. Offsets are checked against the record's size, so a
// layout mistake fails loudly in the tests instead of writing past the record.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace zv {

class ByteLayout {
 public:
  // A record of `size` bytes, all zero.
  explicit ByteLayout(std::size_t size) : bytes_(size, 0) {}
  // A stored record (any size; reads past its end throw std::out_of_range).
  explicit ByteLayout(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  std::size_t Size() const noexcept { return bytes_.size(); }
  const std::vector<std::uint8_t>& Bytes() const noexcept { return bytes_; }

  // Integers and IEEE floats, little-endian.
  template <typename T>
  T Get(std::size_t offset) const {
    static_assert(std::is_arithmetic_v<T>);
    Check(offset, sizeof(T));
    std::array<std::uint8_t, sizeof(T)> raw;
    std::memcpy(raw.data(), bytes_.data() + offset, sizeof(T));
    if constexpr (std::endian::native == std::endian::big) std::reverse(raw.begin(), raw.end());
    T v;
    std::memcpy(&v, raw.data(), sizeof(T));
    return v;
  }
  template <typename T>
  void Put(std::size_t offset, T value) {
    static_assert(std::is_arithmetic_v<T>);
    Check(offset, sizeof(T));
    std::array<std::uint8_t, sizeof(T)> raw;
    std::memcpy(raw.data(), &value, sizeof(T));
    if constexpr (std::endian::native == std::endian::big) std::reverse(raw.begin(), raw.end());
    std::memcpy(bytes_.data() + offset, raw.data(), sizeof(T));
  }

  // A zero-terminated text in a field of `size` bytes: read up to the first zero (or the
  // field's end); written cut to size − 1 bytes and zero-filled, so it is always terminated.
  std::string GetText(std::size_t offset, std::size_t size) const {
    Check(offset, size);
    const char* p = reinterpret_cast<const char*>(bytes_.data() + offset);
    return std::string(p, strnlen(p, size));
  }
  void PutText(std::size_t offset, std::size_t size, std::string_view text) {
    Check(offset, size);
    std::memset(bytes_.data() + offset, 0, size);
    // An empty view may have no data pointer at all: copy only when there is something.
    const std::size_t n = std::min(text.size(), size - 1);
    if (n > 0) std::memcpy(bytes_.data() + offset, text.data(), n);
  }

 private:
  void Check(std::size_t offset, std::size_t n) const {
    if (offset > bytes_.size() || n > bytes_.size() - offset) throw std::out_of_range("record field past its end");
  }
  std::vector<std::uint8_t> bytes_;
};

}  // namespace zv
