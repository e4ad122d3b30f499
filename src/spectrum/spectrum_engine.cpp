/*
 * Turns the shared sample history into scaled FFT magnitudes for the main or the aux spectrum. The
 * geometry (zoom state, rate, Hz per point, span, left edge) lives in geometry_ under stateLock_;
 * SetWidth, Zoom and SetLeftEdge each pass it through ApplyZoom or Recompute and return a copy.
 * ComputeSpectrum, called from Run, first remakes the geometry if the rate or input kind changed.
 * Rebuild then keeps the FFT and window table matched to the size, segment count and window.
 * Finally the snapshot is windowed, folded to one FFT length, transformed and scaled. When a
 * presenter is set, it scrolls the waterfall before each pass and receives the magnitudes.
 */
#include "spectrum/spectrum_engine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/iq_input_converter.h"
#include "dsp/modes.h"
#include "dsp/vec_kernels.h"
#include "dsp/vec_ops.h"
#include "vrx/rx_base.h"
#include "dsp/windows.h"
#include "input/sample_hub.h"

namespace zv {
namespace {

// The position here is the window index used by BuildSpectrumWindow's switch, by the rows of
// kCompensation and by SpectrumWindowIndex.
constexpr const char* kWindowNames[kSpectrumWindowCount] = {
    "Hann", "Blackman", "Hamming", "Sin^3", "Sin^5", "Nuttall", "Flat Top P401", "Rectangular"};

// k by window, for 1, 2 and 4 segments.
constexpr float kCompensation[kSpectrumWindowCount][3] = {
    {2.0f, 1.0f, 0.5f},
    {2.38095f, 1.19048f, 0.59524f},
    {1.85185f, 0.92593f, 0.46296f},
    {2.35627f, 1.17813f, 0.58907f},
    {2.94551f, 1.47275f, 0.73638f},
    {2.81136f, 1.40568f, 0.70284f},
    {1.0f, 0.5f, 0.25f},
    {1.0f, 0.5f, 0.25f},
};

// These are the highest zoom levels allowed. For the main window with real input the cap is one
// lower, and ApplyZoom then doubles its FFT size and point count.
constexpr int kLargestZoomIq = 6;
constexpr int kLargestZoomReal = 5;

// The cosine sum Σ a_k cos(2π k x) with alternating signs, as the Nuttall and flat-top
// windows are written.
double CosineSum(const double* a, int terms, double x) {
  double w = 0.0;
  double sign = 1.0;
  for (int k = 0; k < terms; ++k) {
    // The sign flips each term, giving a0 − a1 cos(2πx) + a2 cos(4πx) − ….
    w += sign * a[k] * std::cos(2.0 * std::numbers::pi * k * x);
    sign = -sign;
  }
  return w;
}

constexpr double kNuttall[4] = {0.355768, 0.487396, 0.144232, 0.012604};
constexpr double kFlatTop[6] = {1.0, 1.937740463, 1.32530735, 0.432069759, 0.0435913585, 0.000151755802};

}  // namespace

const char* SpectrumWindowName(int index) noexcept {
  return index >= 0 && index < kSpectrumWindowCount ? kWindowNames[index] : "";
}

int SpectrumWindowIndex(std::string_view name) noexcept {
  for (int i = 0; i < kSpectrumWindowCount; ++i) {
    if (name == kWindowNames[i]) return i;
  }
  return -1;
}

void BuildSpectrumWindow(int index, std::size_t length, float* window) {
  // With one sample, last is 1, so x is 0 instead of 0/0.
  const double last = length > 1 ? static_cast<double>(length - 1) : 1.0;
  for (std::size_t n = 0; n < length; ++n) {
    const double x = static_cast<double>(n) / last;
    double w = 1.0;
    switch (index) {
      case 0: w = WindowValue(WindowKind::kHann, n, length); break;
      case 1: w = WindowValue(WindowKind::kBlackman, n, length); break;
      case 2: w = WindowValue(WindowKind::kHamming, n, length); break;
      case 3: w = std::pow(std::sin(std::numbers::pi * x), 3); break;
      case 4: w = std::pow(std::sin(std::numbers::pi * x), 5); break;
      case 5: w = CosineSum(kNuttall, 4, x); break;
      case 6: w = CosineSum(kFlatTop, 6, x); break;
      // Index 7 (Rectangular) and any unknown index keep w = 1.
      default: break;
    }
    window[n] = static_cast<float>(w);
  }
}

float SpectrumCompensation(int window, int segments) noexcept {
  // An unknown window, or any segment count other than 1, 2 or 4, gives 0. That factor would zero
  // every magnitude.
  if (window < 0 || window >= kSpectrumWindowCount) return 0.0f;
  switch (segments) {
    case 1: return kCompensation[window][0];
    case 2: return kCompensation[window][1];
    case 4: return kCompensation[window][2];
    default: return 0.0f;
  }
}

ZoomState ApplyZoom(ZoomState s, bool zoomRequest, int widthPx, SpectrumKind kind, bool realInput) noexcept {
  widthPx = std::clamp(widthPx, 1, kSpectrumMaxWidth);
  // d: the first size that covers the width; exact when it equals the width.
  int d = 0;
  while (kSpectrumFftSizes[d] < widthPx) ++d;
  const bool exact = kSpectrumFftSizes[d] == widthPx;

  // A request lands either below d or at or above it. Below d, it becomes fit at d − 1 (an FFT of
  // size d resampled onto the width) when the width is inexact, or plain level d when exact.
  // Zoom-out stays enabled only while a smaller view remains: above d, or at d with an inexact
  // width, where a further step leads into fit.
  if (zoomRequest) {
    if (s.zoom < d) {
      s.fit = !exact;
      s.zoom = exact ? d : d - 1;
      s.zoomOutEnabled = false;
    } else if (s.zoom == d) {
      s.fit = false;
      s.zoomOutEnabled = !exact;
    } else {
      s.fit = false;
      s.zoomOutEnabled = true;
    }
  } else {
    // Without a request, the state is brought back in line with a new width or input. These checks
    // run in sequence on the updated state: fit stays at d − 1 while the width is inexact and
    // yields to plain d once it is exact. A plain level below d turns into fit or into d, and a
    // level above d is kept with zoom-out enabled.
    if (s.fit && !exact) {
      s.zoom = d - 1;
      s.zoomOutEnabled = false;
    }
    if (s.fit && exact) {
      s.zoom = d;
      s.fit = false;
      s.zoomOutEnabled = false;
    }
    if (!s.fit && !exact) {
      if (s.zoom < d) {
        s.zoom = d - 1;
        s.fit = true;
        s.zoomOutEnabled = false;
      } else {
        s.zoomOutEnabled = true;
      }
    }
    if (!s.fit && exact) {
      // A level below d would show fewer bins than the width has points: it becomes d.
      if (s.zoom > d) {
        s.zoomOutEnabled = true;
      } else {
        s.zoom = d;
        s.zoomOutEnabled = false;
      }
    }
  }

  // The cap applies after both branches, so a request beyond it simply stays at the cap with
  // zoom-in disabled.
  const int largest = kind == SpectrumKind::kMain && realInput ? kLargestZoomReal : kLargestZoomIq;
  if (s.zoom > largest) {
    s.zoom = largest;
    s.zoomInEnabled = false;
  } else {
    s.zoomInEnabled = true;
  }
  // In fit mode the FFT is one size above the zoom level, i.e. the first size covering the width,
  // and its bins are resampled onto widthPx points.
  s.fftSize = s.fit ? kSpectrumFftSizes[s.zoom + 1] : kSpectrumFftSizes[s.zoom];
  s.points = s.fit ? widthPx : s.fftSize;
  if (kind == SpectrumKind::kMain && realInput) {
    // Real input yields only N/2 + 1 distinct bins, and the doubled size with doubled points keeps
    // the same number of shown points per Hz.
    s.fftSize *= 2;
    s.points *= 2;
  }
  return s;
}

SpectrumEngine::SpectrumEngine(RXbase& vrx, SpectrumKind kind) : vrx_(vrx), kind_(kind) {
  std::lock_guard lock(stateLock_);
  // Builds an initial geometry from a default ZoomState and the default width, so Geometry() is
  // valid before the first SetWidth.
  Recompute(ApplyZoom(ZoomState{}, false, geometry_.widthPx, kind_, RealInput()));
}

SpectrumEngine::~SpectrumEngine() = default;

SpectrumHistory& SpectrumEngine::History() const noexcept {
  return kind_ == SpectrumKind::kMain ? vrx_.MainSpectrum() : vrx_.AuxSpectrum();
}

double SpectrumEngine::RateSps() const noexcept {
  // The input rate the engine announced: known before the source opens, so a stopped
  // receiver's window already shows its band.
  if (kind_ == SpectrumKind::kMain) return vrx_.InputRateSps();
  if (IsBroadcastFm(vrx_.Mode(), vrx_.FmSubMode())) {
    return 192000.0;
  }
  return vrx_.VrxRateSps();
}

bool SpectrumEngine::RealInput() const noexcept {
  // Only the main spectrum can be real, and it is real whenever the channel mode is anything other
  // than IQ.
  return kind_ == SpectrumKind::kMain &&
         vrx_.Settings().ChannelMode.load(std::memory_order_relaxed) != static_cast<int>(IqChannelMode::kIq);
}

void SpectrumEngine::SetWindow(int index) noexcept {
  // Clamping keeps the index valid for BuildSpectrumWindow and for SpectrumCompensation, which
  // would otherwise return 0.
  window_.store(std::clamp(index, 0, kSpectrumWindowCount - 1), std::memory_order_relaxed);
}

void SpectrumEngine::SetSegments(int segments) noexcept {
  // Any other count is ignored, so SpectrumCompensation always finds a column for it.
  if (segments == 1 || segments == 2 || segments == 4) segments_.store(segments, std::memory_order_relaxed);
}

void SpectrumEngine::Recompute(ZoomState zoom) {
  SpectrumGeometry& g = geometry_;
  g.zoom = zoom;
  g.rateSps = RateSps();
  g.realInput = RealInput();
  // IQ at 48000 S/s with 1024 points and a width of 512 gives 46.875 Hz per point and a 24000 Hz
  // span. The left edge then lies in [−24000, 0].
  g.hzPerPoint = g.rateSps / zoom.points;
  g.spanHz = g.widthPx * g.hzPerPoint;
  const double low = g.realInput ? 0.0 : -g.rateSps / 2;
  const double high = g.rateSps / 2 - g.spanHz;
  // The max is applied last, so if the span exceeds the band, the low end wins.
  g.leftEdgeHz = std::max(std::min(g.leftEdgeHz, high), low);
}

SpectrumGeometry SpectrumEngine::SetWidth(int widthPx) {
  std::lock_guard lock(stateLock_);
  geometry_.widthPx = std::clamp(widthPx, 1, kSpectrumMaxWidth);
  Recompute(ApplyZoom(geometry_.zoom, false, geometry_.widthPx, kind_, RealInput()));
  return geometry_;
}

SpectrumGeometry SpectrumEngine::Zoom(int step) {
  std::lock_guard lock(stateLock_);
  // The centre is kept across the zoom. The first Recompute yields the new span, the edge is then
  // placed around the old centre, and the second Recompute clamps it into the band.
  const double centreHz = geometry_.leftEdgeHz + geometry_.spanHz / 2;
  ZoomState z = geometry_.zoom;
  z.zoom += step > 0 ? 1 : -1;
  Recompute(ApplyZoom(z, true, geometry_.widthPx, kind_, RealInput()));
  geometry_.leftEdgeHz = centreHz - geometry_.spanHz / 2;
  Recompute(geometry_.zoom);  // clamps the edge
  return geometry_;
}

SpectrumGeometry SpectrumEngine::SetLeftEdge(double leftEdgeHz) {
  std::lock_guard lock(stateLock_);
  geometry_.leftEdgeHz = leftEdgeHz;
  Recompute(geometry_.zoom);
  return geometry_;
}

SpectrumGeometry SpectrumEngine::Geometry() const {
  std::lock_guard lock(stateLock_);
  return geometry_;
}

void SpectrumEngine::Rebuild(int fftSize, int segments, int window) {
  const std::size_t length = static_cast<std::size_t>(fftSize) * segments;
  // The FFT size and the segment count both set the window length, and either one invalidates the
  // history stream and the window table.
  if (fftSize != builtFft_ || segments != builtSegments_) {
    // A history of another length is not the stream the new size expects: start afresh,
    // the display fills up again within one window length.
    History().Clear();
    // The FFT object takes the transform order, log2 of the size, and is rebuilt only when the
    // size changes.
    if (fftSize != builtFft_) fft_ = std::make_unique<ComplexFft>(static_cast<int>(std::lround(std::log2(fftSize))));
    builtFft_ = fftSize;
    builtSegments_ = segments;
    // Forces the window table to be rebuilt at its new length below, even when the window index is
    // unchanged.
    builtWindow_ = -1;
  }
  if (window != builtWindow_) {
    BuildSpectrumWindow(window, length, windowTable_.data());
    builtWindow_ = window;
  }
}

void SpectrumEngine::Run() {
  if (suspended_.load(std::memory_order_relaxed)) return;
  // The waterfall scrolls before the new line is computed, and this happens even when that
  // computation returns early.
  if (presenter_ != nullptr) presenter_->ScrollWaterfall();
  ComputeSpectrum();
}

void SpectrumEngine::Finish() {
  if (presenter_ != nullptr) presenter_->FinishPresentation();
}

bool SpectrumEngine::ComputeSpectrum() {
  if (suspended_.load(std::memory_order_relaxed)) return false;
  int n = 0;
  float k = 0.0f;
  {
    std::lock_guard lock(stateLock_);
    // The negated test also catches a NaN rate. A rate of 0 or a change in rate or input kind
    // remakes the zoom and geometry before any buffers are sized from them.
    if (!(geometry_.rateSps > 0.0) || geometry_.rateSps != RateSps() || geometry_.realInput != RealInput()) {
      // The input or the VRX rate changed since the geometry was made.
      Recompute(ApplyZoom(geometry_.zoom, false, geometry_.widthPx, kind_, RealInput()));
      // With no usable rate nothing is computed, and the presenter is not called.
      if (!(geometry_.rateSps > 0.0)) return false;
    }
    n = geometry_.zoom.fftSize;
    const int segments = segments_.load(std::memory_order_relaxed);
    const int window = window_.load(std::memory_order_relaxed);
    // Rebuild runs under the lock so the FFT, window table and history match the n used for this
    // pass.
    Rebuild(n, segments, window);
    const std::size_t length = static_cast<std::size_t>(n) * segments;
    History().Snapshot(snapshot_.data(), length);
    // Each of the n·segments samples is scaled by the matching entry of the window table, in
    // place.
    ComplexMultiplyReal(snapshot_.data(), windowTable_.data(), snapshot_.data(), length);
    // Fold the segments into one transform length.
    Copy(snapshot_.data(), folded_.data(), static_cast<std::size_t>(n));
    for (int s = 1; s < segments; ++s) {
      // Sample j of every segment is added onto sample j of the first, so the transform sees one
      // length-n block whatever the segment count.
      AddInPlace(snapshot_.data() + static_cast<std::size_t>(s) * n, folded_.data(), static_cast<std::size_t>(n));
    }
    fft_->Forward(folded_.data(), spectrum_.data());
    // k is read for the same window and segments used in this pass, while the lock is still held.
    k = SpectrumCompensation(window, segments);
  }
  // The aux scale is applied outside the lock, on top of the window compensation.
  if (kind_ == SpectrumKind::kAux) k *= vrx_.AuxSpecScale();
  Magnitude(spectrum_.data(), magnitudes_.data(), static_cast<std::size_t>(n));
  MulConstInPlace(k, magnitudes_.data(), static_cast<std::size_t>(n));
  // The presenter receives n magnitudes in FFT order, scaled by k.
  if (presenter_ != nullptr) presenter_->PresentSpectrum(magnitudes_.data(), n);
  return true;
}

}  // namespace zv
