#pragma once

// The main spectrum's frequency read-out: ten digit places like TFreqDial, drawn into the
// spectrum picture by the spectrum thread (a painter, not a widget; every method locks its own
// mutex, so any thread may call them).
//
// Layout (logical pixels from the top-left corner): digits "DIGIT0".."DIGIT9" (12 × 19) at
// y = 3 with a pitch of 18; the hovered digit's underline at y = 1; size 174 × 23.

#include <QtGlobal>

#include <QImage>
#include <QPoint>
#include <QSize>
#include <array>
#include <mutex>

class QPainter;

namespace zv {

class FDial {
 public:
  static constexpr int kPlaces = 10;

  FDial();

  // Clamped to kMaxDialFreqHz.
  void SetFreq(quint64 hz);
  QSize Size() const;
  // Draws at `topLeft`; the digits follow the painter's device pixel ratio.
  void Draw(QPainter& p, QPoint topLeft);
  // Digit place (0 = 1 GHz … 9 = 1 Hz) holding the point, or -1.
  int HitTest(QPoint pointRelativeToTopLeft) const;
  // -1: none.
  void SetHover(int place);

 private:
  mutable std::mutex mutex_;
  quint64 freqHz_ = 0;
  int hover_ = -1;
  QSize digitSize_;
  std::array<QImage, 10> digits_;  // tinted, at digitsDpr_
  qreal digitsDpr_ = 0;
};

}  // namespace zv
