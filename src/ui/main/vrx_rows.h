#pragma once

// The main window's list of receivers: one row of buttons per VRX, 20 pixels apart, in a
// scroll box. Rows only report clicks with their VRX index; the main window decides.

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace zv {

class TVersButton;
class TVersLabel;

// One VRX's row: its number, SP1 (main spectrum), SP2 (aux spectrum), RX (control
// window) and the enable toggle (red off, green on; VRX 0's cannot be changed).
class VRXctrlBRow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 178;
  static constexpr int kHeight = 15;

  VRXctrlBRow(int index, QWidget* parent);
  int Index() const noexcept { return index_; }
  TVersButton* SpectrumButton() const { return sp1_; }
  TVersButton* AuxSpectrumButton() const { return sp2_; }
  TVersButton* ControlButton() const { return rx_; }
  TVersButton* EnableButton() const { return enable_; }

 private:
  int index_;
  TVersLabel* number_;
  TVersButton* sp1_;
  TVersButton* sp2_;
  TVersButton* rx_;
  TVersButton* enable_;
};

// The rows, the count of VRXs (0 … 16) and the actions every row calls with its index.
class VRXctrlGroup : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kRowPitch = 20;
  static constexpr int kMaxRows = 16;

  struct Actions {
    std::function<void(int)> showControl;
    std::function<void(int)> showMainSpectrum;
    std::function<void(int, bool)> enableChanged;
  };

  VRXctrlGroup(Actions actions, QWidget* parent);
  ~VRXctrlGroup() override;

  // Adds the next row (enable toggle showing `enabled`); false at 16 rows.
  bool AddRow(bool enabled);
  // Removes the last row; false when there is none.
  bool RemoveRow();
  int Count() const noexcept { return static_cast<int>(rows_.size()); }
  VRXctrlBRow* Row(int index) const;

 private:
  Actions actions_;
  std::vector<VRXctrlBRow*> rows_;  // children of this widget
};

}  // namespace zv
