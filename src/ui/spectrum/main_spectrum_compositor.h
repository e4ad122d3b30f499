#pragma once

// Composes the main spectrum window's picture: the spectrum area (background layer with the
// dB grid, passband shading, scale and meter frame; the trace; the read-outs and lines) and
// the waterfall beside it.
//
// The spectrum thread composes each pass into one of two images and then, under the
// waterfall's bitmap lock, makes it the image shown; the GUI thread only copies the image
// shown (and the waterfall) to the screen under the same lock, so it never sees a half-drawn
// frame and never waits for a whole composition. What to draw comes from the window's model
// as a MainSpectrumFrame, handed over under the state lock; the spectrum thread never reads
// the model. A frame allocates nothing: the images, their painters, the trace's points and
// the texts' pictures are made when the size, the settings or a text change (GUI thread).
//
// Locks: the state lock (frame, layers, painters), then the bitmap lock (the image shown,
// the waterfall); never the other way round.

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "app/main_spectrum_model.h"
#include "controls/f_dial.h"
#include "spectrum/spectrum_engine.h"

namespace zv {

class RXbase;
class SpectrumView;

// The VRX's background picture of the spectrum area (index 0 … 5: blue, dark blue, green,
// dark green, amber, dark amber), logical size × dpr.
QImage SpectrumBackdrop(int index, QSize logical, qreal dpr);

class MainSpectrumCompositor final : public SpectrumPresenter {
 public:
  // The view and the VRX must outlive the compositor. Register it as the engine's presenter
  // (the model's engine), while the VRX is stopped.
  MainSpectrumCompositor(SpectrumView& view, RXbase& vrx);
  ~MainSpectrumCompositor() override;

  // GUI thread: the next frames draw `frame` at `dpr` (the window's device pixel ratio).
  // Makes the images again when the spectrum area's size or the ratio changed.
  void SetFrame(const MainSpectrumFrame& frame, qreal dpr);
  // Called after each composition, on the thread that composed (set before the VRX runs).
  void SetFrameReady(std::function<void()> ready) { frameReady_ = std::move(ready); }
  // Composes again from the levels in hand, without a new pass (the VRX is stopped).
  void Redraw();
  // The frequency read-out (thread-safe; the window sets its frequency and hover place).
  FDial& Dial() noexcept { return dial_; }

  // GUI thread, inside a paint event: the spectrum area and the waterfall at their places
  // (window coordinates).
  void Paint(QPainter& p);
  // A copy of the spectrum image shown (tests, benchmarks).
  QImage ShownImage() const;
  // Compositions made so far.
  std::uint64_t Frames() const noexcept { return frames_.load(std::memory_order_relaxed); }

  // SpectrumPresenter, on the spectrum thread.
  void ScrollWaterfall() override;
  void PresentSpectrum(const float* magnitudes, int n) override;
  void FinishPresentation() override;

 private:
  // Under stateLock_.
  void Compose();
  void EnsureImages(QSize area, qreal dpr);
  void DrawBackground();
  void DrawScale(QPainter& p);
  // The trace on `image`, which `p` paints on.
  void DrawTrace(QPainter& p, QImage& image);
  void FillUnderTrace(QImage& image, int points);
  void DrawCombinedWaterfall(QPainter& p);
  // GUI thread, bitmap lock held: the labels of the time marks over the waterfall rows.
  void DrawTimeMarkLabels(QPainter& p, QPoint rowZero) const;
  // A text drawn once into a picture (GUI thread), drawn per frame as an image.
  static QImage TextPicture(const QString& text, const QFont& font, QRgb ink, QRgb back, qreal dpr);

  SpectrumView& view_;
  RXbase& vrx_;
  FDial dial_;
  std::function<void()> frameReady_;
  std::atomic<std::uint64_t> frames_{0};

  mutable std::mutex stateLock_;
  MainSpectrumFrame frame_;
  qreal dpr_ = 1.0;
  QSize area_;  // logical size of the spectrum area the images are made for
  QFont scaleFont_;
  QImage picture_;     // the backdrop stretched over the area
  QImage background_;  // picture (or the combined mode's tint), grid, shading, scale
  std::uint64_t backgroundBuilt_ = 0;
  int pictureBuilt_ = -1;
  std::array<QImage, 2> images_;  // composed in turn; images_[shown_] is on screen
  std::array<std::unique_ptr<QPainter>, 2> painters_;
  int shown_ = 0;  // guarded by the waterfall's bitmap lock
  std::vector<QPointF> trace_;
  // Made once: a pen or brush made in a frame would allocate.
  QPen tracePen_, cursorPen_, tuningPen_;
  // "SP Fill": the colour of each device row, and the first row under the trace in each
  // device column.
  std::vector<QRgb> fillRows_;
  std::vector<int> fillTop_;
  const QImage waterfallImage_;  // read under the bitmap lock
  QImage infoPicture_;
  QImage cursorPicture_;

  // What Paint needs of the frame (GUI thread only).
  MainSpectrumLayout paintLayout_;
  bool paintCombined_ = false;
  bool paintSpectrumOnly_ = false;
};

}  // namespace zv
