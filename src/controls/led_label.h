#pragma once

// Small seven-segment LED number (program instance, VRX number): `digits` cells filling the
// control, the number right-aligned with blank leading cells, lit segments in CapColor, unlit
// ones faintly visible.

#include "controls/zv_control.h"

namespace zv {

class TLedLabel : public TZvControl {
  Q_OBJECT

 public:
  explicit TLedLabel(QWidget* parent = nullptr);

  // Negative numbers show as 0; numbers too long for the cells show their low digits.
  void SetNumber(int n);
  int Number() const { return number_; }
  // 1 … 9 cells.
  void SetDigits(int count);

 protected:
  void Render(QPainter& p) override;

 private:
  int number_ = 0;
  int digits_ = 1;
};

}  // namespace zv
