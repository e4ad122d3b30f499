#pragma once

// The spectrum engines behind a VRX's two spectrum displays: the main spectrum (the whole
// input band around the local oscillator) and the aux spectrum (the VRX's own baseband).
//
// One pass: snapshot the newest L = N × segments samples of the history the chain feeds,
// multiply by the chosen window, fold the L samples into N by adding the segments (time-
// domain aliasing: a window segments × N long analysed by one N-point FFT, which narrows every
// bin's response), N-point FFT, magnitudes × the window's compensation factor k. A full-scale
// complex tone centred on a bin then has magnitude N, which the display maps to 0 dB.
//
// The FFT size N follows the width of the drawing area and the zoom level (ApplyZoom): N is a
// power of two from 512 to 32768; when the width is not one of those, the smallest N that
// covers it is resampled onto the width ("fit" mode).
//
// Qt-free: a window (or the command-line spectrogram) owns an engine, gives it the width of
// its drawing area and receives each pass's magnitudes through SpectrumPresenter.
//
// Names kept from the receiver's original design: SP1block is the main spectrum's engine
// (MainSpectrumEngine), SP2block the aux one's (AuxSpectrumEngine); TProcessFF1/TProcessFF2
// are the threads that run their passes (vrx/process_ff.h).

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string_view>

#include "dsp/aligned_vector.h"
#include "dsp/fft.h"
#include "dsp/sample_types.h"
#include "vrx/process_ff.h"

namespace zv {

class RXbase;
class SpectrumHistory;

enum class SpectrumKind { kMain, kAux };

// FFT sizes by zoom level.
inline constexpr int kSpectrumZoomLevels = 7;
inline constexpr int kSpectrumFftSizes[kSpectrumZoomLevels] = {512, 1024, 2048, 4096, 8192, 16384, 32768};
inline constexpr int kSpectrumMaxFft = 32768;
inline constexpr int kSpectrumMaxSegments = 4;
inline constexpr int kSpectrumMaxWidth = 2048;  // display points of a drawing area

// Windows, in the order of their list: "Hann", "Blackman", "Hamming", "Sin^3", "Sin^5",
// "Nuttall", "Flat Top P401", "Rectangular".
inline constexpr int kSpectrumWindowCount = 8;
const char* SpectrumWindowName(int index) noexcept;
int SpectrumWindowIndex(std::string_view name) noexcept;  // -1 when unknown

// w(n), n = 0 … L − 1, of window `index` over L points, x = n / (L − 1):
//   Hann, Blackman, Hamming: the cosine sums of dsp/windows.h; sin³: sin(πx)³; sin⁵: sin(πx)⁵;
//   Nuttall: 0.355768 − 0.487396 cos 2πx + 0.144232 cos 4πx − 0.012604 cos 6πx;
//   flat top: 1 − 1.937740463 cos 2πx + 1.32530735 cos 4πx − 0.432069759 cos 6πx
//             + 0.0435913585 cos 8πx − 0.000151755802 cos 10πx;   rectangular: 1.
//   window : [L] written;  L >= 1
void BuildSpectrumWindow(int index, std::size_t length, float* window);

// Compensation factor k of a window for 1, 2 or 4 segments: 1 / (segments × the window's
// mean value), so that a bin-centred tone, windowed and folded, reads N. The flat top's mean
// is 1 (its peak is 4.6: a tone reads right anywhere between bins, at the price of the widest
// main lobe). Other segment counts: 0.
float SpectrumCompensation(int window, int segments) noexcept;

// Zoom level, fit mode and FFT size of a display, and the zoom buttons' states.
struct ZoomState {
  int zoom = 0;        // index into kSpectrumFftSizes; -1 in fit mode below the first size
  bool fit = false;    // N bins resampled onto the width
  int fftSize = 1024;  // N
  int points = 1024;   // display points spanning the sample rate (N, or the width in fit mode)
  bool zoomInEnabled = true;
  bool zoomOutEnabled = true;
  bool operator==(const ZoomState&) const = default;
};

// The zoom rules for a drawing area of widthPx (1 … 2048) pixels. zoomRequest: the zoom
// level in `state` was just changed by ±1 with a zoom button; otherwise the width or the
// input's channel mode changed. realInput (main spectrum of a real, not I/Q, input): the
// largest level is 5 instead of 6, and N and the points are doubled (only the positive half
// of the band is shown, at the resolution of the I/Q case).
ZoomState ApplyZoom(ZoomState state, bool zoomRequest, int widthPx, SpectrumKind kind, bool realInput) noexcept;

// What the display gets from each pass. Implemented by the spectrum windows and by the
// command-line spectrogram; called on the spectrum thread.
class SpectrumPresenter {
 public:
  virtual ~SpectrumPresenter() = default;
  // Moves the waterfall one row before each pass.
  virtual void ScrollWaterfall() = 0;
  // n = N magnitudes in FFT order (bin 0 = DC, then the positive, then the negative
  // frequencies), a full-scale bin-centred tone reading N.
  virtual void PresentSpectrum(const float* magnitudes, int n) = 0;
  // The spectrum thread ends: the window copies its waterfall into its back buffer.
  virtual void FinishPresentation() {}
};

// Geometry of a display after a zoom or pan: what the scales and the display mapping need.
struct SpectrumGeometry {
  ZoomState zoom;
  int widthPx = 1024;     // W
  double rateSps = 0.0;   // the history's sample rate
  bool realInput = false; // main spectrum of a real input: positive frequencies only
  double hzPerPoint = 0;  // rate / points
  double spanHz = 0;      // W × Hz per point
  double leftEdgeHz = 0;  // frequency of the leftmost point, relative to the LO (main) or to
                          // the VRX tuning (aux)
  bool operator==(const SpectrumGeometry&) const = default;
};

// The engine of one display. Settings are written by the GUI thread and read by the spectrum
// thread; geometry changes and the plan rebuilds share the state lock, so a pass never sees a
// half-changed size. Run() and ComputeSpectrum() never allocate except to rebuild the plan when
// N changes.
class SpectrumEngine : public SpectrumPass {
 public:
  SpectrumEngine(RXbase& vrx, SpectrumKind kind);
  ~SpectrumEngine() override;

  SpectrumKind Kind() const noexcept { return kind_; }
  void SetPresenter(SpectrumPresenter* presenter) noexcept { presenter_ = presenter; }

  // Window index 0 … 7 ("FFT Window"); segments 1, 2 or 4 (the TIME / MIX / FREQ buttons).
  void SetWindow(int index) noexcept;
  int Window() const noexcept { return window_.load(std::memory_order_relaxed); }
  void SetSegments(int segments) noexcept;
  int Segments() const noexcept { return segments_.load(std::memory_order_relaxed); }
  // The window is hidden and "FFT off when closed" is set: passes do nothing.
  void SetSuspended(bool suspended) noexcept { suspended_.store(suspended, std::memory_order_relaxed); }

  // Width of the drawing area (creation, resize, channel-mode change): ApplyZoom(false).
  SpectrumGeometry SetWidth(int widthPx);
  // A zoom button: the level by +1 or −1, then ApplyZoom(true). The left edge keeps the
  // frequency at the centre of the display where the new span allows.
  SpectrumGeometry Zoom(int step);
  // Pans: the left edge, clamped to the band (I/Q: −rate/2 … rate/2 − span; real: 0 … rate/2
  // − span).
  SpectrumGeometry SetLeftEdge(double leftEdgeHz);
  SpectrumGeometry Geometry() const;

  // One pass: ScrollWaterfall, then ComputeSpectrum (what the spectrum thread runs).
  void Run() override;
  void Finish() override;
  // One spectrum: snapshot, window, fold, FFT, magnitudes, PresentSpectrum. Returns false when
  // nothing was computed (suspended, or no sample rate yet).
  bool ComputeSpectrum();

  // The history fed by the chain and its sample rate now (the input rate; the VRX rate, or
  // 192000 in WFM/SWFM, for the aux spectrum).
  SpectrumHistory& History() const noexcept;
  double RateSps() const noexcept;
  bool RealInput() const noexcept;

 private:
  void Recompute(ZoomState zoom);  // under stateLock_
  void Rebuild(int fftSize, int segments, int window);  // under stateLock_

  RXbase& vrx_;
  const SpectrumKind kind_;
  SpectrumPresenter* presenter_ = nullptr;
  std::atomic<int> window_{0};
  std::atomic<int> segments_{2};
  std::atomic<bool> suspended_{false};

  mutable std::mutex stateLock_;
  SpectrumGeometry geometry_;  // guarded by stateLock_

  // What the plan and the window table were made for (0: nothing yet).
  int builtFft_ = 0;
  int builtSegments_ = 0;
  int builtWindow_ = -1;
  std::unique_ptr<ComplexFft> fft_;
  AlignedVector<float> windowTable_{static_cast<std::size_t>(kSpectrumMaxFft) * kSpectrumMaxSegments};
  AlignedVector<cf32> snapshot_{static_cast<std::size_t>(kSpectrumMaxFft) * kSpectrumMaxSegments};
  AlignedVector<cf32> folded_{kSpectrumMaxFft};
  AlignedVector<cf32> spectrum_{kSpectrumMaxFft};
  AlignedVector<float> magnitudes_{kSpectrumMaxFft};
};

// The main (whole band) and aux (VRX baseband) engines.
class MainSpectrumEngine final : public SpectrumEngine {
 public:
  explicit MainSpectrumEngine(RXbase& vrx) : SpectrumEngine(vrx, SpectrumKind::kMain) {}
};
class AuxSpectrumEngine final : public SpectrumEngine {
 public:
  explicit AuxSpectrumEngine(RXbase& vrx) : SpectrumEngine(vrx, SpectrumKind::kAux) {}
};
// The names the receiver's original design gives them.
using SP1block = MainSpectrumEngine;
using SP2block = AuxSpectrumEngine;

}  // namespace zv
