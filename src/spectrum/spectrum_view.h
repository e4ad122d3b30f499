#pragma once

// The Qt-free part of a spectrum window: the display mapping and the waterfall, fed by the
// engine's passes on the spectrum thread. A Qt window adds the trace, grid and scales on top
// and blits the waterfall; the command-line spectrogram uses it as it is.

#include <atomic>

#include "spectrum/spectrum_display.h"
#include "spectrum/spectrum_engine.h"
#include "spectrum/waterfall.h"

namespace zv {

class SpectrumView final : public SpectrumPresenter {
 public:
  // maxWidth × maxHeight: the waterfall bitmap (1920 × 1024 main, 1040 × 406 aux).
  SpectrumView(SpectrumEngine& engine, int maxWidth, int maxHeight);

  // "WF Avg": the waterfall takes the averaged levels (else each pass's own).
  void SetWaterfallAveraged(bool on) noexcept { waterfallAveraged_.store(on, std::memory_order_relaxed); }
  // Off: passes neither scroll the waterfall nor write lines to it (a display without a
  // waterfall, or one whose waterfall is being resized by the user).
  void SetWaterfallWritten(bool on) noexcept { waterfallWritten_.store(on, std::memory_order_relaxed); }
  bool WaterfallWritten() const noexcept { return waterfallWritten_.load(std::memory_order_relaxed); }

  void ScrollWaterfall() override;
  void PresentSpectrum(const float* magnitudes, int n) override;

  SpectrumDisplay& Display() noexcept { return display_; }
  Waterfall& Lines() noexcept { return waterfall_; }

 private:
  SpectrumEngine& engine_;
  SpectrumDisplay display_;
  Waterfall waterfall_;
  std::atomic<bool> waterfallAveraged_{true};
  std::atomic<bool> waterfallWritten_{true};
};

}  // namespace zv
