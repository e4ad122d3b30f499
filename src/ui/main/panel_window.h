#pragma once

// A window of the front panel: its brushed background is drawn once per size into a
// picture (with whatever the window adds: group titles, engraved labels), painted under
// everything and handed to the controls so they blend in. A frameless one is moved by
// dragging its background.

#include <QImage>
#include <QPoint>
#include <QWidget>

namespace zv {

class PanelWindow : public QWidget {
  Q_OBJECT

 public:
  explicit PanelWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
  const QImage& Background() const { return background_; }

 protected:
  // Draws on the fresh background (logical pixels); the default draws nothing.
  virtual void DecorateBackground(QPainter& p);
  // Rebuilds the background and hands it to the controls again.
  void RebuildBackground();

  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  QImage background_;
  bool dragging_ = false;
  QPoint dragOffset_;  // pointer position inside the window when the drag began
};

}  // namespace zv
