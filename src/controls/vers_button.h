#pragma once

// Button with push, toggle and interlock behaviour.
//
// Interlock: pressing a BT_Interlock button releases every other BT_Interlock button with the
// same IlockGroup among the same parent's direct children, so exactly one of a group stays
// down; pressing the pushed one again changes nothing. Disabling a push button releases it.

#include <QString>

#include "controls/zv_control.h"

namespace zv {

class TVersButton : public TZvControl {
  Q_OBJECT

 public:
  enum ButtonType { BT_PushButt, BT_ToggleButt, BT_Interlock };

  explicit TVersButton(QWidget* parent = nullptr);

  void SetButtonType(ButtonType t);
  ButtonType Type() const { return type_; }
  void SetIlockGroup(int g) { group_ = g; }
  int IlockGroup() const { return group_; }
  bool FPushed() const { return pushed_; }
  // Same rules as a click: an interlock button that is already pushed ignores it, otherwise
  // its group is released. Raises OnChange when the state changes.
  void SetFPushed(bool pushed);

  void SetOffColor(QRgb c);
  void SetOnColor(QRgb c);
  void SetCapOffColor(QRgb c);
  void SetCapOnColor(QRgb c);
  // Pixels the caption moves down while pushed.
  void SetCapOnShift(int px);
  void SetDoCaption(bool on);
  // Take the window background's cut-out (SendWindowBackground) as the off face.
  void SetCommOffBmp(bool on);
  // Faces by picture name (see pictures.h); a missing face is a fill with OffColor / OnColor.
  void SetResOffBmp(const QString& pictureName);
  void SetResOnBmp(const QString& pictureName);

 signals:
  void OnChange();  // after a press, a toggle or SetFPushed
  void MouseUp();   // left button released over the button

 protected:
  void Render(QPainter& p) override;
  void TakeWindowBackground(const QImage& cutOut) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  // Applies a press (click or SetFPushed(true)); false when nothing changed.
  bool Press();
  void ReleaseGroup();

  ButtonType type_ = BT_PushButt;
  int group_ = 0;
  bool pushed_ = false;
  QRgb offColor_ = 0xFF7F7F7F;
  QRgb onColor_ = 0xFFFFFFFF;
  QRgb capOffColor_ = 0xFFFFFFFF;
  QRgb capOnColor_ = 0xFFE98C1D;
  int capOnShift_ = 1;
  bool doCaption_ = true;
  bool commOffBmp_ = false;
  QImage commOffFace_;
  QString offName_;
  QString onName_;
};

}  // namespace zv
