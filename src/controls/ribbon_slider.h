#pragma once

// Colour-ramp slider. Position is in pixels, 0 … Limit() with Limit() = the control's length
// − 2 (width horizontally, height vertically). The filled part runs from pixel 1 (left, or
// bottom when vertical) to Position with a ramp from MinColor at pixel 1 to MaxColor at the
// limit, interpolated in linear light when GammaCorr.

#include "controls/zv_control.h"

namespace zv {

class TRibbonSlider : public TZvControl {
  Q_OBJECT

 public:
  enum Orientation { isHoriz, isVert };

  explicit TRibbonSlider(QWidget* parent = nullptr);

  void SetOrient(Orientation o);
  Orientation Orient() const { return orient_; }
  // Limited to 0 … Limit(); redraws, no OnChange.
  void SetPosition(int p);
  int Position() const { return position_; }
  int Limit() const;
  void SetMinColor(QRgb c);
  void SetMaxColor(QRgb c);
  void SetGammaCorr(bool on);

 signals:
  void OnChange(int position);

 protected:
  void Render(QPainter& p) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  int PositionAt(QPointF pointer) const;
  // Stores the limited position and redraws; true when it changed.
  bool Move(int p);
  QRgb RampColour(int pixel) const;

  Orientation orient_ = isHoriz;
  int position_ = 0;
  QRgb minColor_ = 0xFFC80000;
  QRgb maxColor_ = 0xFFC80000;
  bool gammaCorr_ = true;
  bool dragging_ = false;
};

}  // namespace zv
