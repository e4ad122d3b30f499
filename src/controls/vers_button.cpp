/*
 * Button whose state lives in pushed_. Clicks and SetFPushed(true) both go through Press, which
 * applies the push, toggle or interlock rule, releases the interlock group and re-renders. The
 * mouse release pops a push button back up, and disabling pops it up too. Render chooses the face
 * from pushed_: a named picture, the window cut-out kept by TakeWindowBackground, or a plain
 * colour fill.
 */
#include "controls/vers_button.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include "controls/pictures.h"

namespace zv {

// Renders the first face at the initial size, before any setter runs.
TVersButton::TVersButton(QWidget* parent) : TZvControl(parent) { Redraw(); }

// No redraw here: the type only changes how later presses behave.
void TVersButton::SetButtonType(ButtonType t) { type_ = t; }

// Only an interlock button that is already down returns false. A push button returns true even
// when it was already down, so each click emits OnChange.
bool TVersButton::Press() {
  switch (type_) {
    case BT_PushButt:
      pushed_ = true;  // every click is an action, even over a button held down by code
      break;
    case BT_ToggleButt:
      pushed_ = !pushed_;
      break;
    case BT_Interlock:
      if (pushed_) return false;
      pushed_ = true;
      ReleaseGroup();
      break;
  }
  Redraw();
  return true;
}

// Searches only the parent's direct children. It skips other types and other groups, and redraws
// only the buttons that were down.
void TVersButton::ReleaseGroup() {
  QWidget* parent = parentWidget();
  if (parent == nullptr) return;
  for (TVersButton* other : parent->findChildren<TVersButton*>(Qt::FindDirectChildrenOnly)) {
    if (other == this || other->type_ != BT_Interlock || other->group_ != group_) continue;
    if (other->pushed_) {
      other->pushed_ = false;
      other->Redraw();
    }
  }
}

void TVersButton::SetFPushed(bool pushed) {
  // An unchanged state emits nothing. A differing state makes Press succeed, so OnChange below
  // always follows a real change.
  if (pushed == pushed_) return;
  if (pushed) {
    Press();
  } else {
    pushed_ = false;
    Redraw();
  }
  emit OnChange();
}

void TVersButton::SetOffColor(QRgb c) {
  offColor_ = c;
  Redraw();
}

void TVersButton::SetOnColor(QRgb c) {
  onColor_ = c;
  Redraw();
}

void TVersButton::SetCapOffColor(QRgb c) {
  capOffColor_ = c;
  Redraw();
}

void TVersButton::SetCapOnColor(QRgb c) {
  capOnColor_ = c;
  Redraw();
}

void TVersButton::SetCapOnShift(int px) {
  capOnShift_ = px;
  Redraw();
}

void TVersButton::SetDoCaption(bool on) {
  doCaption_ = on;
  Redraw();
}

void TVersButton::SetCommOffBmp(bool on) { commOffBmp_ = on; }

void TVersButton::SetResOffBmp(const QString& pictureName) {
  offName_ = pictureName;
  Redraw();
}

void TVersButton::SetResOnBmp(const QString& pictureName) {
  onName_ = pictureName;
  Redraw();
}

// The base class stores the cut-out as the background picture when CommBackBmp is set. This
// override keeps it as the off face as well.
void TVersButton::TakeWindowBackground(const QImage& cutOut) {
  TZvControl::TakeWindowBackground(cutOut);
  if (commOffBmp_) {
    commOffFace_ = cutOut;
    Redraw();
  }
}

void TVersButton::Render(QPainter& p) {
  if (UseBackBmp()) DrawBackground(p);
  const qreal dpr = p.device()->devicePixelRatioF();
  QImage face;
  if (pushed_) {
    face = Picture(onName_, dpr);
  } else {
    // The cut-out takes priority over the named off picture, but only once it has arrived.
    face = commOffBmp_ && !commOffFace_.isNull() ? commOffFace_ : Picture(offName_, dpr);
  }
  if (face.isNull()) {
    p.fillRect(rect(), QColor::fromRgba(pushed_ ? onColor_ : offColor_));
  } else {
    p.drawImage(QRectF(rect()), face);
  }
  if (doCaption_) {
    // Shifting the text rectangle down by capOnShift_ pixels makes the caption look pressed in.
    const QRectF area = pushed_ ? QRectF(rect()).translated(0, capOnShift_) : QRectF(rect());
    DrawText(p, area, Caption(), pushed_ ? capOnColor_ : capOffColor_, Qt::AlignCenter);
  }
  DrawFrame(p);
}

void TVersButton::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  if (Press()) emit OnChange();
}

void TVersButton::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // A push button pops up wherever the pointer is released. OnChange is not emitted for this.
  if (type_ == BT_PushButt && pushed_) {
    pushed_ = false;
    Redraw();
  }
  if (rect().contains(e->position().toPoint())) emit MouseUp();
}

void TVersButton::changeEvent(QEvent* e) {
  // A disabled widget receives no mouse release, so without this a push button held down would
  // stay drawn down.
  if (e->type() == QEvent::EnabledChange && !isEnabled() && type_ == BT_PushButt && pushed_) {
    pushed_ = false;
    Redraw();
  }
  TZvControl::changeEvent(e);
}

}  // namespace zv
