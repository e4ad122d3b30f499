#pragma once

// Scroll box that paints the background picture it receives (its own or the window's cut-out
// via SendWindowBackground) and a BackColor wash over it instead of erasing, so the content
// widget shows the window's face.

#include <QImage>
#include <QRgb>
#include <QScrollArea>

namespace zv {

class TSDRScrollBox : public QScrollArea {
  Q_OBJECT

 public:
  explicit TSDRScrollBox(QWidget* parent = nullptr);

  // Drawn stretched over the viewport.
  void SetBackBmp(const QImage& picture);
  // Default ARGB 50, 0, 0, 0: a light darkening of the picture.
  void SetBackColor(QRgb c);

 protected:
  bool viewportEvent(QEvent* e) override;

 private:
  QImage backBmp_;
  QRgb backColor_ = 0x32000000;
};

}  // namespace zv
