#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstddef>
#include <span>

namespace zv::test {

// Checks |a - e| <= absTol + relTol * |e| element by element and reports the first
// failing index only, so a wrong filter does not flood the log with thousands of lines.
template <typename A, typename E>
::testing::AssertionResult AllNear(std::span<const A> actual, std::span<const E> expected,
                                   double absTol, double relTol = 0.0) {
  if (actual.size() != expected.size()) {
    return ::testing::AssertionFailure()
           << "size " << actual.size() << " != expected size " << expected.size();
  }
  for (std::size_t i = 0; i < actual.size(); ++i) {
    const double err = std::abs(std::complex<double>(actual[i]) - std::complex<double>(expected[i]));
    const double tol = absTol + relTol * std::abs(std::complex<double>(expected[i]));
    if (!(err <= tol)) {
      return ::testing::AssertionFailure()
             << "first mismatch at index " << i << ": actual " << actual[i] << ", expected "
             << expected[i] << ", error " << err << " > tolerance " << tol;
    }
  }
  return ::testing::AssertionSuccess();
}

template <typename A, typename E>
void ExpectNear(std::span<const A> actual, std::span<const E> expected, double absTol,
                double relTol = 0.0) {
  EXPECT_TRUE(AllNear(actual, expected, absTol, relTol));
}

}  // namespace zv::test
