#pragma once

// Base of the owner-drawn front-panel controls. Each control renders its whole face into a
// QImage of its own (device pixels = logical size × device pixel ratio, so it stays crisp at
// 200 %) and only copies that image to the screen on paint requests; setters of visual
// properties render at once. Colours are QRgb values 0xAARRGGBB.

#include <QImage>
#include <QRgb>
#include <QString>
#include <QWidget>

class QPainter;
class QWheelEvent;

namespace zv {

enum class HAlign { kNear, kCentre, kFar };

class TZvControl : public QWidget {
  Q_OBJECT

 public:
  explicit TZvControl(QWidget* parent = nullptr);

  // Fill under everything else (and the face when no background picture is used).
  void SetBackColor(QRgb c);
  QRgb BackColor() const { return backColor_; }
  // Paint the background picture (own or the window's cut-out) over the fill.
  void SetUseBackBmp(bool on);
  bool UseBackBmp() const { return useBackBmp_; }
  // Take the window-wide background picture (SendWindowBackground) as this control's own.
  void SetCommBackBmp(bool on);
  bool CommBackBmp() const { return commBackBmp_; }
  // This control's own background picture; drawn stretched over the control's rectangle.
  void SetBackBmp(const QImage& picture);

  void SetCaption(const QString& text);
  QString Caption() const { return caption_; }
  // Family falls back to "DejaVu Sans" where it is missing (no Verdana on Linux).
  void SetCapFont(const QString& family, double pointSize, bool bold = false);
  void SetCapColor(QRgb c);
  void SetHalign(HAlign a);
  // One-pixel rectangle round the control.
  void SetDoFrame(bool on);
  void SetFrameColor(QRgb c);
  void SetRevWheel(bool on);
  bool RevWheel() const { return revWheel_; }
  // Take the keyboard focus when the pointer enters.
  void SetAutoFocus(bool on);
  // Off: mouse and wheel input are ignored (passed on to the parent); painting goes on.
  void SetEnableInput(bool on);
  bool EnableInput() const { return enableInput_; }

  // What was last painted; its devicePixelRatio() is the widget's.
  const QImage& Image() const { return image_; }
  // Render the face now and schedule a copy to the screen.
  void Redraw();

 protected:
  // Draws the whole face in logical pixels; the painter has antialiasing on.
  virtual void Render(QPainter& p) = 0;
  // The window's background picture cut to this control's rectangle arrived.
  virtual void TakeWindowBackground(const QImage& cutOut);

  // BackColor, then the background picture when UseBackBmp and one is set.
  void DrawBackground(QPainter& p) const;
  // Caption aligned by Halign and centred vertically inside `rect`.
  void DrawCaption(QPainter& p, const QRectF& rect, QRgb colour) const;
  void DrawText(QPainter& p, const QRectF& rect, const QString& text, QRgb colour,
                Qt::Alignment align) const;
  Qt::Alignment HorizontalAlignment() const;
  // One-pixel FrameColor rectangle along the edge, when DoFrame.
  void DrawFrame(QPainter& p) const;
  QFont CaptionFont() const;
  QRgb CapColor() const { return capColor_; }

  // Whole wheel notches in this event, positive away from the user (angleDelta().y() > 0);
  // partial deltas of smooth wheels and touchpads add up until a notch is complete. RevWheel
  // is not applied here.
  int TakeWheelNotches(const QWheelEvent* e);

  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void enterEvent(QEnterEvent* e) override;

 private:
  friend void SendWindowBackground(QWidget* window, const QImage& picture);

  QImage image_;
  QImage backBmp_;
  QRgb backColor_ = 0xFF7F7F7F;
  bool useBackBmp_ = false;
  bool commBackBmp_ = false;
  QString caption_;
  QString capFamily_ = QStringLiteral("Verdana");
  double capPointSize_ = 8.0;
  bool capBold_ = false;
  QRgb capColor_ = 0xFFFFFFFF;
  HAlign halign_ = HAlign::kCentre;
  bool doFrame_ = false;
  QRgb frameColor_ = 0xFFFFFFFF;
  bool revWheel_ = false;
  bool autoFocus_ = false;
  bool enableInput_ = true;
  int wheelRemainder_ = 0;  // eighths of a degree not yet turned into a notch
};

// The window-wide background picture: every descendant control of `window` with CommBackBmp
// (buttons: CommOffBmp for their off face) and every TSDRScrollBox cuts its own rectangle out
// of `picture` (window coordinates, logical pixels; the picture's devicePixelRatio is honoured)
// and uses it as its background, so the controls blend into the window.
void SendWindowBackground(QWidget* window, const QImage& picture);

}  // namespace zv
