#pragma once

// Helpers for the control tests: a shown top-level window to put controls in, wheel events
// (QTest has none), and pixel measures of a control's painted image.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

namespace zv::test {

// A top-level window of `size`, shown and exposed on the offscreen platform.
class ShownWindow {
 public:
  explicit ShownWindow(QSize size = QSize(400, 200));
  QWidget* operator->() { return &window_; }
  QWidget* get() { return &window_; }

 private:
  QWidget window_;
};

// Sends a wheel event at `pos` (widget coordinates); angleY > 0 is a notch away from the user
// (120 a notch). Returns whether the widget accepted it.
bool SendWheel(QWidget* widget, QPoint pos, int angleY,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Pixels of `area` (logical pixels of `image`) brighter than `threshold` in their brightest
// channel.
int LitPixels(const QImage& image, const QRect& area, int threshold = 96);

// The colour at a logical pixel, opaque.
QRgb PixelAt(const QImage& image, int x, int y);

}  // namespace zv::test
