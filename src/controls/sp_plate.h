#pragma once

// Title plate: face "PLATEON" or "PLATEOFF" (170 × 18) with the caption centred in bold
// 8-point black between x = 49 and x = 120. Caption via SetCaption.

#include "controls/zv_control.h"

namespace zv {

class TSpPlate : public TZvControl {
  Q_OBJECT

 public:
  explicit TSpPlate(QWidget* parent = nullptr);

  void SetFState(bool on);
  bool FState() const { return on_; }

 protected:
  void Render(QPainter& p) override;

 private:
  bool on_ = false;
};

}  // namespace zv
