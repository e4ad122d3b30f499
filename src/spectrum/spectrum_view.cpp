/*
 * Hands each engine pass to the display mapping and, while the waterfall is written, scrolls it
 * one row and writes the display's new or averaged levels, with the bitmap lock held for each
 * change.
 */
#include "spectrum/spectrum_view.h"

#include <mutex>

namespace zv {

SpectrumView::SpectrumView(SpectrumEngine& engine, int maxWidth, int maxHeight)
    : engine_(engine), waterfall_(maxWidth, maxHeight) {}

void SpectrumView::ScrollWaterfall() {
  if (!WaterfallWritten()) return;
  std::lock_guard lock(waterfall_.BitmapLock());
  waterfall_.Scroll();
}

void SpectrumView::PresentSpectrum(const float* magnitudes, int) {
  display_.Present(magnitudes, engine_.Geometry());
  if (!WaterfallWritten()) return;
  std::lock_guard lock(waterfall_.BitmapLock());
  // The floor range is 0 to the display's width, so the noise floor is taken from every point of
  // the line.
  waterfall_.WriteLine(waterfallAveraged_.load(std::memory_order_relaxed) ? display_.AveragedLevels() : display_.NewLevels(), 0, display_.Width());
}

}  // namespace zv
