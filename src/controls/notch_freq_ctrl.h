#pragma once

// Value field stepped with the mouse and the wheel (notch frequencies, offsets). Left button
// subtracts, right button adds StepMBt (StepMBtCtl with Ctrl, StepMBtSft with Shift; Shift
// wins); a notch away from the user subtracts StepWheel (…Ctl, …Sft likewise), towards adds,
// inverted by RevWheel. A step that would leave [MinVal, MaxVal] is not taken.

#include "controls/zv_control.h"

namespace zv {

class TNotchFreqCtrl : public TZvControl {
  Q_OBJECT

 public:
  explicit TNotchFreqCtrl(QWidget* parent = nullptr);

  // Clamps into [MinVal, MaxVal], raises OnChange with the clamped value, redraws.
  void SetValue(float x);
  float Value() const { return value_; }
  // A range that no longer holds Value clamps it (with OnChange).
  void SetMinVal(float v);
  void SetMaxVal(float v);
  float MinVal() const { return minVal_; }
  float MaxVal() const { return maxVal_; }
  void SetStepWheel(float s) { stepWheel_ = s; }
  void SetStepWheelSft(float s) { stepWheelSft_ = s; }
  void SetStepWheelCtl(float s) { stepWheelCtl_ = s; }
  void SetStepMBt(float s) { stepMBt_ = s; }
  void SetStepMBtSft(float s) { stepMBtSft_ = s; }
  void SetStepMBtCtl(float s) { stepMBtCtl_ = s; }
  // One decimal ("-12.5") or none ("-13").
  void SetShowDec(bool on);
  // Fill ARGB 60, 250, 124, 249 while the pointer is over the field.
  void SetHighLite(bool on);
  // Text shown for `value`.
  QString ValueText(float value) const;

 signals:
  void OnChange(float value);

 protected:
  void Render(QPainter& p) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  // Takes value_ + delta when it stays in range; true when taken (OnChange raised).
  bool Step(float delta);
  void Clamp();

  float value_ = 0.0f;
  float minVal_ = -5000.0f;
  float maxVal_ = 5000.0f;
  float stepWheel_ = 1.0f;
  float stepWheelSft_ = 10.0f;
  float stepWheelCtl_ = 0.1f;
  float stepMBt_ = 100.0f;
  float stepMBtSft_ = 1000.0f;
  float stepMBtCtl_ = 10000.0f;
  bool showDec_ = true;
  bool highLite_ = true;
  bool hovered_ = false;
};

}  // namespace zv
