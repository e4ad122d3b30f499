/*
 * Tests the single-rate FirFilter and the rational-rate FirMultirate against a double-precision
 * reference. The reference zero-stuffs by U, convolves directly and keeps every D-th sample. Typed
 * suites repeat each test for float samples with float taps, complex samples with float taps, and
 * complex samples with complex taps. Inputs come from fixed seeds, so failures repeat. Accuracy
 * against the reference is judged with DotTolerance. Chunked, in-place, retuned and reset runs
 * must match a one-call or fresh-filter run bit for bit through memcmp.
 */
#include "dsp/fir_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstring>
#include <random>
#include <span>
#include <stdexcept>
#include <vector>

#include "dsp/sample_types.h"
#include "support/expect_near.h"

namespace zv {
namespace {

using cd = std::complex<double>;

// 2^-24 is the unit roundoff of float under round-to-nearest, the per-operation relative error
// used by DotTolerance.
constexpr double kEps = 1.0 / (1 << 24);

template <typename T>
T RandomValue(std::mt19937& rng) {
  // Values are drawn as float, so the float filter and the double reference start from identical
  // inputs and differ only by the filter's own rounding.
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  if constexpr (std::is_same_v<T, float>) {
    return uniform(rng);
  } else {
    // The real part is drawn in its own statement because the order in which function arguments
    // are evaluated is unspecified, and that order would decide which draw becomes the real part.
    const float re = uniform(rng);
    return T(re, uniform(rng));
  }
}

template <typename T>
std::vector<T> RandomVector(std::size_t n, unsigned seed) {
  // A given seed always yields the same vector, so every test input can be rebuilt exactly.
  std::mt19937 rng(seed);
  std::vector<T> v(n);
  for (T& x : v) x = RandomValue<T>(rng);
  return v;
}

// Plain rational-rate reference: build the zero-stuffed stream, convolve it in double,
// keep every D-th sample. U = D = 1 is the single-rate filter. `tapsAt(n)` gives the taps
// used for the output at upsampled index n (tap replacement mid-stream).
template <typename Sample, typename TapsAt>
std::vector<cd> Reference(const std::vector<Sample>& x, TapsAt tapsAt, std::size_t up,
                          std::size_t upPhase, std::size_t down, std::size_t downPhase) {
  // Input m lands at index m * up + upPhase and every other slot stays zero; with up 3 and upPhase
  // 1, x[0] sits at 1 and x[1] at 4.
  std::vector<cd> u(x.size() * up, 0.0);
  for (std::size_t m = 0; m < x.size(); ++m) u[m * up + upPhase] = cd(x[m]);
  std::vector<cd> y;
  // Output count is ceil((u.size() - downPhase) / down), or zero when u is no longer than
  // downPhase; for 7 upsampled samples with down 2 and phase 1, indices 1, 3 and 5 give 3 outputs.
  for (std::size_t n = downPhase; n < u.size(); n += down) {
    const auto& h = tapsAt(n);
    cd sum = 0.0;
    // Stopping at k <= n treats samples before the stream as zeros, the state a new or reset
    // filter is expected to start from.
    for (std::size_t k = 0; k < h.size() && k <= n; ++k) sum += cd(h[k]) * u[n - k];
    y.push_back(sum);
  }
  return y;
}

// Error model: each output is a float dot product of at most L terms, each |h x| <= |h|
// |x| with |x| <= sqrt(2); its rounding error is below (L + 2) eps sum|h| |x|max (the +2
// and a factor 2 for complex products' own rounding).
template <typename Tap>
double DotTolerance(const std::vector<Tap>& taps) {
  double sumAbs = 0.0;
  for (const Tap& h : taps) sumAbs += std::abs(h);
  // For example, 34 taps with sum|h| = 17 give 2 · 36 · 2^-24 · 17 · 1.414 ≈ 1.0e-4.
  return 2.0 * (taps.size() + 2) * kEps * sumAbs * std::sqrt(2.0);
}

template <typename S, typename T>
struct Kind {
  using Sample = S;
  using Tap = T;
};
using Kinds = ::testing::Types<Kind<float, float>, Kind<cf32, float>, Kind<cf32, cf32>>;

// Tap count 1 is the degenerate one-term filter, and the counts 1 and 2 fall below most up factors
// below. Length 0 checks that an empty call writes nothing and fails nothing.
const std::size_t kTapCounts[] = {1, 2, 7, 34, 63};
const std::size_t kLengths[] = {0, 1, 5, 100, 1001};

// ---------------------------------------------------------------------------------------

template <typename K>
class FirFilterSingleRate : public ::testing::Test {};
TYPED_TEST_SUITE(FirFilterSingleRate, Kinds);

TYPED_TEST(FirFilterSingleRate, MatchesDirectConvolutionOverTapsAndLengths) {
  using Sample = typename TypeParam::Sample;
  using Tap = typename TypeParam::Tap;
  for (std::size_t tapCount : kTapCounts) {
    // The seed depends only on tapCount, so one set of taps is reused across all lengths.
    const std::vector<Tap> taps = RandomVector<Tap>(tapCount, 1 + tapCount);
    for (std::size_t length : kLengths) {
      SCOPED_TRACE(::testing::Message() << tapCount << " taps, " << length << " samples");
      const std::vector<Sample> x = RandomVector<Sample>(length, 100 + length);
      // A new filter for each length keeps the delay line zeroed, matching the reference's zero
      // history.
      FirFilter<Sample, Tap> fir(taps);
      EXPECT_EQ(fir.TapCount(), tapCount);
      std::vector<Sample> y(length);
      fir.Filter(x.data(), y.data(), length);
      // With up = down = 1 and both phases 0, the reference reduces to plain convolution with one
      // set of taps.
      const auto expected = Reference(
          x, [&](std::size_t) -> const auto& { return taps; }, 1, 0, 1, 0);
      EXPECT_TRUE(test::AllNear(std::span<const Sample>(y), std::span<const cd>(expected),
                                DotTolerance(taps)));
    }
  }
}

// The delay line must carry exactly across block boundaries: bit-identical output.
TYPED_TEST(FirFilterSingleRate, RandomChunksAndInPlaceGiveTheOneCallOutputExactly) {
  using Sample = typename TypeParam::Sample;
  using Tap = typename TypeParam::Tap;
  const std::size_t length = 3000;
  const std::vector<Sample> x = RandomVector<Sample>(length, 5);
  for (std::size_t tapCount : kTapCounts) {
    SCOPED_TRACE(tapCount);
    const std::vector<Tap> taps = RandomVector<Tap>(tapCount, 9 + tapCount);
    FirFilter<Sample, Tap> whole(taps);
    std::vector<Sample> expected(length);
    whole.Filter(x.data(), expected.data(), length);

    // Chunk sizes from 0 to 150 include empty calls and sizes that split the history across many
    // calls.
    FirFilter<Sample, Tap> chunked(taps);
    std::vector<Sample> inPlace = x;
    std::mt19937 rng(tapCount);
    std::uniform_int_distribution<std::size_t> chunkSize(0, 150);
    for (std::size_t done = 0; done < length;) {
      const std::size_t n = std::min(chunkSize(rng), length - done);
      chunked.Filter(inPlace.data() + done, n);
      done += n;
    }
    // memcmp demands identical bits, so splitting into chunks may not change the order or grouping
    // of the arithmetic.
    EXPECT_EQ(std::memcmp(inPlace.data(), expected.data(), length * sizeof(Sample)), 0);
  }
}

// Same-length replacement (a retuned filter) continues on the old samples; a new length
// rebuilds, and Reset forgets the past.
TYPED_TEST(FirFilterSingleRate, SetTapsKeepsTheDelayLineAndResetClearsIt) {
  using Sample = typename TypeParam::Sample;
  using Tap = typename TypeParam::Tap;
  const std::size_t length = 400;
  const std::size_t split = 137;
  const std::vector<Sample> x = RandomVector<Sample>(length, 21);
  const std::vector<Tap> first = RandomVector<Tap>(31, 22);
  const std::vector<Tap> second = RandomVector<Tap>(31, 23);

  FirFilter<Sample, Tap> fir(first);
  std::vector<Sample> y(length);
  fir.Filter(x.data(), y.data(), split);
  // Equal length (31 and 31), so the delay line survives. Outputs from index split on use the
  // second taps over samples that include ones filtered before the switch.
  fir.SetTaps(second);
  fir.Filter(x.data() + split, y.data() + split, length - split);
  const auto expected = Reference(
      x, [&](std::size_t n) -> const auto& { return n < split ? first : second; }, 1, 0, 1, 0);
  EXPECT_TRUE(test::AllNear(std::span<const Sample>(y), std::span<const cd>(expected),
                            DotTolerance(first)));

  // Another length: state rebuilt from zero, so equal to a fresh filter on the rest.
  const std::vector<Tap> longer = RandomVector<Tap>(40, 24);
  // 40 taps differ from 31, so the state is rebuilt from zero and must equal a fresh filter given
  // the same input from its start.
  fir.SetTaps(longer);
  EXPECT_EQ(fir.TapCount(), 40u);
  FirFilter<Sample, Tap> fresh(longer);
  std::vector<Sample> a(split);
  std::vector<Sample> b(split);
  fir.Filter(x.data(), a.data(), split);
  fresh.Filter(x.data(), b.data(), split);
  EXPECT_EQ(std::memcmp(a.data(), b.data(), split * sizeof(Sample)), 0);

  // After Reset, filtering the remaining samples must give what a new filter with the same taps
  // gives.
  fir.Reset();
  FirFilter<Sample, Tap> fresh2(longer);
  fir.Filter(x.data() + split, a.data(), split);
  fresh2.Filter(x.data() + split, b.data(), split);
  EXPECT_EQ(std::memcmp(a.data(), b.data(), split * sizeof(Sample)), 0);

  // Empty taps are rejected both on replacement and on construction.
  EXPECT_THROW(fir.SetTaps({}), std::invalid_argument);
  EXPECT_THROW((FirFilter<Sample, Tap>(std::span<const Tap>())), std::invalid_argument);
}

// ---------------------------------------------------------------------------------------

struct Factors {
  std::size_t up;
  std::size_t down;
};
// The pairs cover pure decimation, pure interpolation, both together, and 4/4, where the two
// factors share a common factor.
const Factors kFactors[] = {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {3, 1}, {2, 3}, {3, 2}, {4, 4}, {5, 1}};

template <typename K>
class FirFilterMultirate : public ::testing::Test {};
TYPED_TEST_SUITE(FirFilterMultirate, Kinds);

TYPED_TEST(FirFilterMultirate, MatchesZeroStuffFilterDecimateOverFactorsAndPhases) {
  using Sample = typename TypeParam::Sample;
  using Tap = typename TypeParam::Tap;
  for (const Factors& f : kFactors) {
    for (std::size_t upPhase = 0; upPhase < f.up; ++upPhase) {
      for (std::size_t downPhase = 0; downPhase < f.down; ++downPhase) {
        // Tap counts below, at and above the up factor (empty polyphase branches included).
        for (std::size_t tapCount : kTapCounts) {
          const std::vector<Tap> taps = RandomVector<Tap>(tapCount, 31 + tapCount);
          for (std::size_t length : kLengths) {
            SCOPED_TRACE(::testing::Message() << "up " << f.up << " phase " << upPhase << ", down "
                                              << f.down << " phase " << downPhase << ", "
                                              << tapCount << " taps, " << length << " samples");
            const std::vector<Sample> x = RandomVector<Sample>(length, 200 + length);
            // Factors and phases go in as int; each phase must lie in [0, factor), as the throws
            // at the end of the multirate tests check.
            FirMultirate<Sample, Tap> fir(taps, int(f.up), int(upPhase), int(f.down),
                                          int(downPhase));
            const auto expected = Reference(
                x, [&](std::size_t) -> const auto& { return taps; }, f.up, upPhase, f.down,
                downPhase);
            // NextOutputCount must predict exactly what the next Filter returns. MaxOutputCount
            // only bounds it and is used to size buffers.
            EXPECT_EQ(fir.NextOutputCount(length), expected.size());
            std::vector<Sample> y(fir.MaxOutputCount(length));
            const std::size_t produced = fir.Filter(x.data(), y.data(), length);
            // ASSERT stops this iteration on a count mismatch, before resize and the comparison
            // would run on wrong sizes.
            ASSERT_EQ(produced, expected.size());
            y.resize(produced);
            EXPECT_TRUE(test::AllNear(std::span<const Sample>(y), std::span<const cd>(expected),
                                      DotTolerance(taps)));
          }
        }
      }
    }
  }
}

// Random chunk sizes (including 0 and sizes that are not multiples of D) must give the
// one-call output bit for bit, with each call returning exactly its announced count; in
// place must equal out of place wherever the output cannot overtake the input (U <= D).
TYPED_TEST(FirFilterMultirate, RandomChunksAndInPlaceGiveTheOneCallOutputExactly) {
  using Sample = typename TypeParam::Sample;
  using Tap = typename TypeParam::Tap;
  const std::size_t length = 2000;
  const std::vector<Sample> x = RandomVector<Sample>(length, 41);
  for (const Factors& f : kFactors) {
    for (std::size_t tapCount : {std::size_t{3}, std::size_t{34}}) {
      // Last up phase and middle down phase give non-zero phases for most factor pairs.
      const int upPhase = int(f.up) - 1;
      const int downPhase = int(f.down) / 2;
      SCOPED_TRACE(::testing::Message()
                   << "up " << f.up << ", down " << f.down << ", " << tapCount << " taps");
      const std::vector<Tap> taps = RandomVector<Tap>(tapCount, 43);
      FirMultirate<Sample, Tap> whole(taps, int(f.up), upPhase, int(f.down), downPhase);
      std::vector<Sample> expected(whole.MaxOutputCount(length));
      expected.resize(whole.Filter(x.data(), expected.data(), length));

      FirMultirate<Sample, Tap> chunked(taps, int(f.up), upPhase, int(f.down), downPhase);
      std::vector<Sample> joined;
      // Sized for the largest possible chunk, so any call fits.
      std::vector<Sample> block(chunked.MaxOutputCount(150));
      std::mt19937 rng(unsigned(f.up * 10 + f.down));
      std::uniform_int_distribution<std::size_t> chunkSize(0, 150);
      for (std::size_t done = 0; done < length;) {
        const std::size_t n = std::min(chunkSize(rng), length - done);
        // The count is asked for before Filter because Filter advances the phase state the
        // prediction depends on.
        const std::size_t announced = chunked.NextOutputCount(n);
        const std::size_t produced = chunked.Filter(x.data() + done, block.data(), n);
        ASSERT_EQ(produced, announced);
        ASSERT_LE(produced, chunked.MaxOutputCount(n));
        joined.insert(joined.end(), block.begin(), block.begin() + produced);
        done += n;
      }
      ASSERT_EQ(joined.size(), expected.size());
      EXPECT_EQ(std::memcmp(joined.data(), expected.data(), joined.size() * sizeof(Sample)), 0);

      // With U <= D a call yields at most about one output per input, so writing back over the
      // input never overtakes unread samples; with U > D it could.
      if (f.up <= f.down) {
        FirMultirate<Sample, Tap> inPlace(taps, int(f.up), upPhase, int(f.down), downPhase);
        std::vector<Sample> buffer = x;
        std::size_t written = 0;
        for (std::size_t done = 0; done < length; done += 512) {
          // Each block filtered onto itself, outputs gathered at the front.
          const std::size_t n = std::min<std::size_t>(512, length - done);
          const std::size_t produced = inPlace.Filter(buffer.data() + done, n);
          // Source and destination may overlap, so memmove is needed; since written never exceeds
          // done, earlier outputs are not clobbered.
          std::memmove(buffer.data() + written, buffer.data() + done, produced * sizeof(Sample));
          written += produced;
        }
        ASSERT_EQ(written, expected.size());
        EXPECT_EQ(std::memcmp(buffer.data(), expected.data(), written * sizeof(Sample)), 0);
      }
    }
  }
}

TYPED_TEST(FirFilterMultirate, SetTapsKeepsTheDelayLineAndResetRestartsThePhases) {
  using Sample = typename TypeParam::Sample;
  using Tap = typename TypeParam::Tap;
  const std::size_t up = 3;
  const std::size_t down = 2;
  const std::size_t length = 301;
  // These 100 inputs fill upsampled indices 0 through 299, the range the reference assigns to the
  // first taps.
  const std::size_t split = 100;  // inputs before the replacement
  const std::vector<Sample> x = RandomVector<Sample>(length, 51);
  const std::vector<Tap> first = RandomVector<Tap>(20, 52);
  const std::vector<Tap> second = RandomVector<Tap>(20, 53);

  FirMultirate<Sample, Tap> fir(first, int(up), 1, int(down), 1);
  // The sum of the two per-call bounds covers both calls.
  std::vector<Sample> y(fir.MaxOutputCount(split) + fir.MaxOutputCount(length - split));
  std::size_t produced = fir.Filter(x.data(), y.data(), split);
  fir.SetTaps(second);
  produced += fir.Filter(x.data() + split, y.data() + produced, length - split);
  y.resize(produced);
  // Outputs up to upsampled index split * up - 1 were produced with the first taps.
  const auto expected = Reference(
      x, [&](std::size_t n) -> const auto& { return n < split * up ? first : second; }, up, 1, down,
      1);
  EXPECT_TRUE(test::AllNear(std::span<const Sample>(y), std::span<const cd>(expected),
                            DotTolerance(first)));

  fir.Reset();
  FirMultirate<Sample, Tap> fresh(second, int(up), 1, int(down), 1);
  // Both buffers start zeroed, so any entries beyond the produced count compare equal in the
  // memcmp below.
  std::vector<Sample> a(fir.MaxOutputCount(77));
  std::vector<Sample> b(fir.MaxOutputCount(77));
  // Reset must restore the constructor's phases, so both filters return the same count for the
  // same input.
  ASSERT_EQ(fir.Filter(x.data(), a.data(), 77), fresh.Filter(x.data(), b.data(), 77));
  EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(Sample)), 0);

  // Rejected in turn: a zero up factor, an up phase equal to its factor, a negative down phase,
  // and empty taps.
  EXPECT_THROW((FirMultirate<Sample, Tap>(first, 0, 0, 1, 0)), std::invalid_argument);
  EXPECT_THROW((FirMultirate<Sample, Tap>(first, 2, 2, 1, 0)), std::invalid_argument);
  EXPECT_THROW((FirMultirate<Sample, Tap>(first, 1, 0, 2, -1)), std::invalid_argument);
  EXPECT_THROW((FirMultirate<Sample, Tap>(std::span<const Tap>(), 1, 0, 2, 0)),
               std::invalid_argument);
}

}  // namespace
}  // namespace zv
