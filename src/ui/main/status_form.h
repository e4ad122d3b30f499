#pragma once

// The small status window: input and output queue lengths, latencies and the process's
// memory figures, then what was lost since processing started (the input's dropped blocks
// and each receiver's), written by the main window's idle pass while the window is visible.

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
  // Loss line `row` (0: the input, then one per receiver): caption and value; empty when
  // that line is not shown.
  QString LossCaption(int row) const;
  QString LossText(int row) const;

 signals:
  void Closed();

 protected:
  void DecorateBackground(QPainter& p) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  static constexpr int kRows = 8;
  static constexpr int kLossRows = 17;  // the input and 16 receivers
  std::array<TVersLabel*, kRows> values_{};
  std::array<TVersLabel*, kLossRows> lossCaptions_{};
  std::array<TVersLabel*, kLossRows> lossValues_{};
  int lossRowsShown_ = -1;
};

}  // namespace zv
