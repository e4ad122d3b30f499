#include "dsp/half_rate_stage.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>

namespace zv {
namespace {

// First halves of the two symmetric low-pass prototypes; the second halves mirror them.
constexpr std::array<float, 17> kHalf34 = {
    -1.1691629e-05f, -8.61788649e-05f, -0.000302160071f, -0.000595268561f, -0.000440890813f,
    0.00118676643f,  0.00491092913f,   0.00915011857f,   0.00913603324f,   -0.000642261002f,
    -0.0201151073f,  -0.0377652571f,   -0.0324342363f,   0.0140078766f,    0.099869892f,
    0.196623921f,    0.261061698f};

constexpr std::array<float, 31> kHalf62 = {
    -1.04975224e-05f, -9.20309758e-05f, -0.00038714605f, -0.0010160862f,  -0.00177402876f,
    -0.00194052549f,  -0.000774505024f, 0.00134367775f,  0.00245691603f,  0.000716491719f,
    -0.00279812771f,  -0.00389430067f,  0.000189465107f, 0.00583742419f,  0.00533888861f,
    -0.00330675906f,  -0.0106541226f,   -0.00509586511f, 0.0103444075f,   0.0163954161f,
    0.000108743508f,  -0.0228654984f,   -0.0203115214f,  0.0146222878f,   0.0424183495f,
    0.0163756534f,    -0.050943397f,    -0.0762213618f,  0.0172337908f,   0.205011785f,
    0.359524638f};

template <std::size_t H>
constexpr std::array<float, 2 * H> Mirror(const std::array<float, H>& half) {
  std::array<float, 2 * H> full{};
  for (std::size_t k = 0; k < H; ++k) {
    full[k] = half[k];
    full[2 * H - 1 - k] = half[k];
  }
  return full;
}

constexpr std::array<float, 34> kTaps34 = Mirror(kHalf34);
constexpr std::array<float, 62> kTaps62 = Mirror(kHalf62);

// Outputs accumulated together: 8 complex = 16 floats, two AVX registers. Groups of 16 and 32
// outputs measured slower: their sums no longer stay in registers.
constexpr std::size_t kGroup = 8;
constexpr std::size_t kGroupFloats = 2 * kGroup;

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
// A second copy of the loop for AVX2/FMA processors, chosen once when the program loads;
// x86-64's baseline SSE2 copy serves the others. AVX2 measured 2.5 times faster here.
// Not under ThreadSanitizer: the loader runs the chooser before the sanitizer's runtime
// is up, and the instrumented chooser crashes.
#define ZV_SIMD_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define ZV_SIMD_CLONES
#endif

// The polyphase sum with the tap symmetry folded in. With P = L / 2 even-phase taps
// g[i] = h[2i], the even samples e[q] = x[2q] and the odd samples o[q] = x[2q + 1]:
//
//   y[j] = Σ_i g[i] e[j - i] + h[2i+1] o[j - i - 1] = Σ_i g[i] (e[j - i] + o[j - P + i]),
//
// because h[2i+1] = h[L-1-(2i+1)] = g[P-1-i] (L even). `even` and `odd` hold P history
// samples before sample q = 0, as interleaved re/im floats, so a complex index q is float
// offset 2q and the same real tap multiplies re and im alike: every line below is an
// element-wise float loop.
//   taps : [phaseTaps];  even, odd : [2 (phaseTaps + kGroup·groups)] floats
//   out  : [kGroupFloats·groups] floats
ZV_SIMD_CLONES
void SumPhases(const float* taps, std::size_t phaseTaps, const float* even, const float* odd,
               float* out, std::size_t groups) {
  for (std::size_t g = 0; g < groups; ++g) {
    float acc[kGroupFloats] = {};
    const std::size_t base = g * kGroupFloats;
    for (std::size_t i = 0; i < phaseTaps; ++i) {
      const float h = taps[i];
      const float* e = even + base + 2 * (phaseTaps - i);
      const float* o = odd + base + 2 * i;
      for (std::size_t f = 0; f < kGroupFloats; ++f) acc[f] += h * (e[f] + o[f]);
    }
    std::memcpy(out + base, acc, sizeof acc);
  }
}

}  // namespace

std::span<const float> HalfRateTaps(HalfRateFilter filter) noexcept {
  if (filter == HalfRateFilter::kTaps62) return {kTaps62.data(), kTaps62.size()};
  return {kTaps34.data(), kTaps34.size()};
}

HalfRateStage::HalfRateStage(HalfRateFilter filter)
    : filter_(filter),
      phaseTaps_(HalfRateTaps(filter).size() / 2),
      evenTaps_(phaseTaps_),
      even_(phaseTaps_ + kChunkOutputs),
      odd_(phaseTaps_ + kChunkOutputs),
      out_(kChunkOutputs) {
  const std::span<const float> taps = HalfRateTaps(filter);
  for (std::size_t i = 0; i < phaseTaps_; ++i) evenTaps_[i] = taps[2 * i];
}

std::size_t HalfRateStage::Process(cf32* inOut, std::size_t n) noexcept {
  assert(n % 2 == 0);
  const std::size_t p = phaseTaps_;
  std::size_t written = 0;
  // Each chunk's inputs are copied out before its outputs are written, and chunk c writes
  // outputs 256c … 256c + 255, below its own first input 512c: in place is safe.
  for (std::size_t done = 0; n - done >= 2;) {
    const std::size_t m = std::min(kChunkOutputs, (n - done) / 2);
    const cf32* src = inOut + done;
    cf32* e = even_.data() + p;
    cf32* o = odd_.data() + p;
    // Whole 8-byte samples: assigning std::complex copies re and im separately.
    for (std::size_t q = 0; q < m; ++q) {
      std::memcpy(e + q, src + 2 * q, sizeof(cf32));
      std::memcpy(o + q, src + 2 * q + 1, sizeof(cf32));
    }
    // Groups past m read stale samples of earlier chunks; their sums are not copied out.
    SumPhases(evenTaps_.data(), p, reinterpret_cast<const float*>(even_.data()),
              reinterpret_cast<const float*>(odd_.data()), reinterpret_cast<float*>(out_.data()),
              (m + kGroup - 1) / kGroup);
    std::memcpy(inOut + written, out_.data(), m * sizeof(cf32));
    std::memmove(even_.data(), even_.data() + m, p * sizeof(cf32));
    std::memmove(odd_.data(), odd_.data() + m, p * sizeof(cf32));
    done += 2 * m;
    written += m;
  }
  return written;
}

void HalfRateStage::Reset() noexcept {
  even_.Zero();
  odd_.Zero();
}

HalfRateStageReference::HalfRateStageReference(HalfRateFilter filter)
    : taps_(HalfRateTaps(filter)), line_(taps_.size() - 1 + kChunkInputs) {}

std::size_t HalfRateStageReference::Process(cf32* inOut, std::size_t n) noexcept {
  assert(n % 2 == 0);
  const std::size_t len = taps_.size();
  const std::size_t older = len - 1;
  std::size_t written = 0;
  for (std::size_t done = 0; n - done >= 2;) {
    const std::size_t count = std::min(kChunkInputs, (n - done) & ~std::size_t{1});
    std::memcpy(line_.data() + older, inOut + done, count * sizeof(cf32));
    for (std::size_t j = 0; j < count / 2; ++j) {
      // line_[older + i] is chunk input i, so x[2j - k] is line_[older + 2j - k].
      float re = 0.0f;
      float im = 0.0f;
      for (std::size_t k = 0; k < len; ++k) {
        const cf32 x = line_[older + 2 * j - k];
        re += taps_[k] * x.real();
        im += taps_[k] * x.imag();
      }
      inOut[written + j] = {re, im};
    }
    std::memmove(line_.data(), line_.data() + count, older * sizeof(cf32));
    done += count;
    written += count / 2;
  }
  return written;
}

void HalfRateStageReference::Reset() noexcept { line_.Zero(); }

}  // namespace zv
