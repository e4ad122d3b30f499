#pragma once

// A window of the front panel: its brushed background is drawn once per size and scale into
// a picture (with whatever the window adds: group titles, engraved labels), painted under
// everything and handed to the controls so they blend in. A frameless one is moved by
// dragging its background, and may carry the panel's title row (LED number, title plate lit
// while the window is active, minimise and close buttons).

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

namespace zv {

class TLedLabel;
class TSpPlate;
class TVersButton;

class PanelWindow : public QWidget {
  Q_OBJECT

 public:
  explicit PanelWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
  const QImage& Background() const { return background_; }
  // Keys this window does not use, and every key release (the main window tracks Shift
  // from presses and releases alike), go on to `target`; null: nowhere.
  void SetKeyForwardTarget(QWidget* target) { keyForward_ = target; }

 protected:
  // Where the title row's pieces go, logical pixels.
  struct HeaderLayout {
    QRect led{};
    int ledDigits = 2;
    QPoint plate{};            // top left of the 170 × 18 plate
    double plateFontPt = 8.0;  // the caption field is 71 pixels wide
    int buttonsY = 6;          // the 18 × 16 minimise and close buttons end 8 pixels from the right
  };
  struct Header {
    TLedLabel* led = nullptr;
    TSpPlate* plate = nullptr;
    TVersButton* minimise = nullptr;
    TVersButton* close = nullptr;
  };
  // Makes the title row with `caption` on the plate, once the window has its size. The window
  // names the pieces, sets the LED's number and colour, and connects the buttons to what they
  // do for it; the plate is lit while the window is active.
  Header BuildHeader(const QString& caption, const HeaderLayout& layout);

  // Draws on the fresh background (logical pixels); the default draws nothing.
  virtual void DecorateBackground(QPainter& p);
  // Rebuilds the background and hands it to the controls again. A window whose controls
  // must blend in before it is first shown calls this once they are made.
  void RebuildBackground();

  QWidget* KeyForwardTarget() const { return keyForward_; }
  // Passes a key event on to the key-forward target; false (nothing done) without one.
  bool ForwardKey(QKeyEvent* e);
  void keyReleaseEvent(QKeyEvent* e) override;

  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  QImage background_;
  QPointer<QWidget> keyForward_;
  TSpPlate* plate_ = nullptr;
  bool dragging_ = false;
  QPoint dragOffset_;  // pointer position inside the window when the drag began
};

}  // namespace zv
