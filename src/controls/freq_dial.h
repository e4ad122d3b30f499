#pragma once

// Digit-wheel frequency display: ten digit places, 1 GHz (place 0) down to 1 Hz (place 9),
// leading zeros blank, a dot after the GHz, MHz and kHz digits. A wheel notch over the digit
// under the pointer asks the owner for a change of ±10^(9 − place) Hz; the dial never changes
// its own value (the owner retunes and calls SetDialFreq).
//
// Size: 206 × 29 (digits of "DIGITB0".."DIGITB9", 16 × 25, at y = 2; 4 px between places,
// 6 px after places 0, 3 and 6).

#include <QtGlobal>

#include <QImage>
#include <array>

#include "controls/zv_control.h"

namespace zv {

// Highest frequency the dial shows; SetDialFreq clamps to it.
inline constexpr quint64 kMaxDialFreqHz = 2000000000;

class TFreqDial : public TZvControl {
  Q_OBJECT

 public:
  static constexpr int kPlaces = 10;

  explicit TFreqDial(QWidget* parent = nullptr);

  // 0 … kMaxDialFreqHz Hz.
  void SetDialFreq(quint64 hz);
  quint64 DialFreq() const { return freqHz_; }
  // Place under the pointer (0 = 1 GHz … 9 = 1 Hz), -1 when none.
  int MarkedPlace() const { return marked_; }
  // Hit rectangle of a place: its digit plus 2 px either side, full height.
  QRect PlaceRect(int place) const;

 signals:
  // Wheel over a marked place: deltaHz = −10^(9 − place) per notch away from the user, + per
  // notch towards; both negated, and `reversed` true, when RevWheel.
  void OnChange(bool reversed, qint64 deltaHz);
  // Left: start direct entry; right: step menu.
  void OnClick(Qt::MouseButton button);

 protected:
  void Render(QPainter& p) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  int PlaceAt(QPointF pointer) const;
  const QImage& Digit(int value, qreal dpr);

  quint64 freqHz_ = 0;
  int marked_ = -1;
  bool hover_ = false;
  std::array<int, kPlaces> placeX_{};  // left edge of each place's digit
  std::array<QImage, 10> digits_;      // tinted, at digitsDpr_
  qreal digitsDpr_ = 0;
};

}  // namespace zv
