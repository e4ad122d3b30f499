#pragma once

// Checks of stored records: fields written byte by byte at their offsets independently of
// the code under test, and field-by-field comparisons of their descriptions.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace zv::test {

// A 16-, 32- or 64-bit little-endian field.
template <typename T>
void PutLe(std::vector<std::uint8_t>& bytes, std::size_t offset, T value) {
  using U = std::conditional_t<sizeof(T) == 8, std::uint64_t,
                               std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint16_t>>;
  const U raw = std::bit_cast<U>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i) bytes.at(offset + i) = static_cast<std::uint8_t>(raw >> (8 * i));
}

using FieldLines = std::vector<std::pair<std::string, std::string>>;

// Equal descriptions, or the lines that differ (a whole description is too long to read in
// a failure).
inline ::testing::AssertionResult SameFields(const FieldLines& actual, const FieldLines& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  if (actual.size() != expected.size()) failure << actual.size() << " lines, expected " << expected.size() << "\n";
  for (std::size_t i = 0; i < std::min(actual.size(), expected.size()); ++i) {
    if (actual[i] != expected[i]) {
      failure << actual[i].first << " = " << actual[i].second << ", expected " << expected[i].first << " = "
              << expected[i].second << "\n";
    }
  }
  return failure;
}

}  // namespace zv::test
