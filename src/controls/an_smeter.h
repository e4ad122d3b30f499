#pragma once

// Analogue needle meter with two faces: the S-meter ("SMETERBACK", needle at
// x = 20·SMValue + 121.5, one pixel per dB) and the FM tuning meter ("TMETERBACK", needle at
// x = TMValue + 62). Takes the face's size (125 × 40). A left click raises OnClick.

#include "controls/zv_control.h"

namespace zv {

class TAnSmeter : public TZvControl {
  Q_OBJECT

 public:
  explicit TAnSmeter(QWidget* parent = nullptr);

  // Level in log10 units; redraws only when it changed and the S-meter face is shown.
  void SetSMValue(double v);
  double SMValue() const { return smValue_; }
  // Tuning offset in needle pixels from the centre; redraws only when it changed and the
  // tuning face is shown.
  void SetTMValue(double v);
  double TMValue() const { return tmValue_; }
  // false: S-meter face; true: tuning-meter face.
  void SetSMmode(bool tuningFace);
  bool SMmode() const { return tuningFace_; }
  // x of the needle's left edge on the shown face, logical pixels.
  double NeedleX() const;

 signals:
  void OnClick();

 protected:
  void Render(QPainter& p) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  double smValue_ = -10.0;
  double tmValue_ = 0.0;
  bool tuningFace_ = false;
};

}  // namespace zv
