#pragma once

// Caption label: background picture or BackColor, the caption aligned by Halign (centred by
// default) and centred vertically in CapColor, the frame when DoFrame. Takes the window
// background by default.

#include "controls/zv_control.h"

namespace zv {

class TVersLabel : public TZvControl {
  Q_OBJECT

 public:
  explicit TVersLabel(QWidget* parent = nullptr);

 protected:
  void Render(QPainter& p) override;
};

}  // namespace zv
