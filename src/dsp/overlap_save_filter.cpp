#include "dsp/overlap_save_filter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "dsp/fir_design.h"
#include "dsp/vec_kernels.h"

namespace zv {

OverlapSaveFilter::OverlapSaveFilter() = default;

void OverlapSaveFilter::Process(const cf32* src, cf32* dst) noexcept {
  cf32* h = history_.data();
  std::memmove(h, h + kBlock, (kFftSize - kBlock) * sizeof(cf32));
  std::memcpy(h + kFftSize - kBlock, src, kBlock * sizeof(cf32));
  fft_.Forward(h, work_.data());
  ComplexMultiply(work_.data(), response_.data(), work_.data(), kFftSize);
  fft_.Inverse(work_.data());
  std::memcpy(dst, work_.data() + kFftSize - kBlock, kBlock * sizeof(cf32));
}

void OverlapSaveFilter::Reset() noexcept { history_.Zero(); }

ChannelResponseDesigner::ChannelResponseDesigner() = default;

void ChannelResponseDesigner::Design(double lo, double hi, int taps, cf32* response) noexcept {
  constexpr double kEdgeLimit = 0.49999;
  lo = std::clamp(lo, -kEdgeLimit, kEdgeLimit);
  hi = std::clamp(hi, -kEdgeLimit, kEdgeLimit);
  const std::size_t n = static_cast<std::size_t>(std::clamp(taps, 1, kMaxTaps));
  const double centre = 2.0 * std::numbers::pi * (lo + hi) / 2.0;  // radians per sample
  // A zero-width band (lo = hi) still gets a sliver of pass band rather than an invalid
  // design: the filter then passes almost nothing, which is what the edges ask for.
  const double halfWidth = std::max(std::abs(hi - lo) / 2.0, 1e-6);
  DesignFirLowPass(halfWidth, lowPass_.data(), n);
  const double mid = (static_cast<double>(n) - 1.0) / 2.0;
  for (std::size_t k = 0; k < n; ++k) {
    const double phase = centre * (static_cast<double>(k) - mid);
    response[k] = cf32(static_cast<float>(lowPass_[k] * std::cos(phase)),
                       static_cast<float>(lowPass_[k] * std::sin(phase)));
  }
  std::fill(response + n, response + OverlapSaveFilter::kFftSize, cf32(0.0f, 0.0f));
  fft_.Forward(response);
}

}  // namespace zv
