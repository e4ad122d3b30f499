#pragma once

// Support for the Qt test programs (built into each of them by zv_add_qt_tests): one
// QApplication per program, made before the first test and destroyed after the last (run
// alone, outside CTest, the program still renders offscreen with a private
// XDG_RUNTIME_DIR); a shown top-level window to put widgets in; events QTest has no helper
// for; pixel measures of painted images.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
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

// A wheel event at `pos` (widget coordinates), delivered as one from the window system: it
// goes on to the parents while nobody accepts it, as a real wheel's does. angleY > 0 is a
// notch away from the user (120 a notch). Returns whether anyone accepted it.
bool SendWheel(QWidget* widget, QPoint pos, int angleY, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// A pointer move to `pos` with `buttons` held.
void SendMouseMove(QWidget* widget, QPoint pos, Qt::MouseButtons buttons = Qt::NoButton);

// Pixels of `area` (logical pixels of `image`) brighter than `threshold` in their brightest
// channel.
int LitPixels(const QImage& image, const QRect& area, int threshold = 96);

// The colour at a logical pixel, opaque.
QRgb PixelAt(const QImage& image, int x, int y);

}  // namespace zv::test
