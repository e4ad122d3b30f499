#pragma once

// The small status window: input and output queue lengths, latencies and the process's
// memory figures, written by the main window's idle pass while the window is visible.

#include <QString>

#include <array>

#include "app/main_window_model.h"
#include "ui/panel/panel_window.h"

namespace zv {

class TVersLabel;

class TFStatus : public PanelWindow {
  Q_OBJECT

 public:
  explicit TFStatus(QWidget* parent = nullptr);
  void Show(const MainStatusFigures& figures);
  QString FieldText(int row) const;  // 0 … 7 in the order of MainStatusFigures

 signals:
  void Closed();

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  static constexpr int kRows = 8;
  std::array<TVersLabel*, kRows> values_{};
};

}  // namespace zv
