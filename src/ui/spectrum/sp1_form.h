#pragma once

// The main spectrum window of one VRX: the whole input band as a spectrum over a waterfall,
// with the frequency scale, zoom, panning and tuning by mouse. A thin view over
// MainSpectrumModel: mouse, keys and buttons go to the model, the compositor draws the
// model's frame on the spectrum thread, and this window only copies the finished picture
// to the screen.
//
// Borderless and resizable from a 5-pixel band along every edge (528 … 1920 × 200 … 1024),
// moved by dragging its background. Keys and the wheel go on to the VRX's RX control window.

#include <QTimer>

#include <array>
#include <atomic>
#include <ctime>

#include "app/main_spectrum_model.h"
#include "ui/panel/panel_window.h"
#include "ui/spectrum/main_spectrum_compositor.h"

class QMenu;

namespace zv {

class InputEngine;
class TRXCtrForm;
class TVersButton;
struct WindowPlacement;

class TSP1Form : public PanelWindow {
  Q_OBJECT

 public:
  // The window of the VRX `control` shows, in program copy `instance`. The engine and the
  // control window must outlive this window; make it while the VRX is stopped.
  TSP1Form(InputEngine& engine, TRXCtrForm& control, int instance, QWidget* parent = nullptr);
  ~TSP1Form() override;

  MainSpectrumModel& Model() noexcept { return model_; }
  MainSpectrumCompositor& Compositor() noexcept { return compositor_; }

  // Stored settings and the place in the current workspace.
  void LoadSettings(const SpectrumSettingsRecord& settings, const WindowPlacement& place);
  void SaveSettings(SpectrumSettingsRecord& settings, WindowPlacement& place) const;

  // The main window's clock message (about once a second): time marks.
  void ClockTick(std::time_t now, bool utc);
  // Follows the receiver now (the refresh timer does it every 40 ms while shown).
  void Refresh();

 signals:
  void WindowStateChangedByUser(Qt::WindowStates state);

 protected:
  void DecorateBackground(QPainter& p) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  void BuildControls();
  void PlaceControls();
  // Hands the model's frame to the compositor and has the window repainted; redraws at
  // once when the VRX is stopped (no passes will come).
  void PushFrame();
  void SyncButtons();
  void ShowCursor(SpectrumCursor cursor);
  // The edges of the resize band under a point, none when inside.
  Qt::Edges EdgesAt(QPoint p) const;
  bool InDrawingArea(QPoint p) const;
  void ShowWidthMenu();

  TRXCtrForm& control_;
  MainSpectrumModel model_;
  MainSpectrumCompositor compositor_;
  QTimer refresh_;
  std::uint64_t pushedSerial_ = 0;
  std::int64_t dialHz_ = -1;  // the frequency the read-out shows
  std::atomic<bool> updatePending_{false};
  bool mouseOnModel_ = false;  // a press went to the model: moves and the release follow it

  // A resize from an edge where the window system cannot do it.
  Qt::Edges resizeEdges_;
  QPoint resizeStart_;
  QRect resizeGeometry_;

  Header header_;
  std::array<TVersButton*, 4> modes_{};     // SP+WF, SP, WF, COMBO by display mode
  std::array<TVersButton*, 3> segments_{};  // TIME, MIX, FREQ.
  TVersButton* zoomOut_ = nullptr;
  TVersButton* zoomIn_ = nullptr;
  TVersButton* info_ = nullptr;
  TVersButton* settings_ = nullptr;
  TVersButton* size_ = nullptr;
  QMenu* widthMenu_ = nullptr;
};

}  // namespace zv
