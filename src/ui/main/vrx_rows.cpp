/*
 * Builds one row of panel buttons per VRX and stacks the rows in a group widget, kRowPitch pixels
 * apart. AddRow creates the next row with index Count() and connects its SP1, RX and enable
 * buttons to the group's Actions. Each action is called with that row's index and is skipped when
 * empty. RemoveRow deletes only the last row, so a row's index always equals its position. The
 * group's height follows the row count, never less than one pitch.
 */
#include "ui/main/vrx_rows.h"

#include <algorithm>
#include <utility>

#include "controls/vers_button.h"
#include "controls/vers_label.h"
#include "ui/panel/panel_style.h"

namespace zv {

namespace {
constexpr QRgb kEnabledGreen = 0xFF2FB45A;
constexpr QRgb kDisabledRed = 0xFFC0392B;
}  // namespace

// The controls sit at x = 0, 28, 73, 118 and 163 with 5-pixel gaps; the 15-pixel toggle ends at
// 178, the row width.
VRXctrlBRow::VRXctrlBRow(int index, QWidget* parent) : QWidget(parent), index_(index) {
  setFixedSize(kWidth, kHeight);
  number_ = MakePanelLabel(this, {0, 0, 23, 15}, QString::number(index), {.align = HAlign::kCentre});
  // Inside the scroll box the window's picture does not line up: a plain dark plate.
  number_->SetCommBackBmp(false);
  number_->SetUseBackBmp(false);
  number_->SetBackColor(kPanelButtonOff);
  number_->SetDoFrame(true);
  number_->SetFrameColor(kPanelFrame);
  sp1_ = MakePanelButton(this, {28, 0, 40, 15}, QStringLiteral("SP1"),
                         {.hint = QStringLiteral("Show VRX Main Spectrum window")});
  sp2_ = MakePanelButton(this, {73, 0, 40, 15}, QStringLiteral("SP2"),
                         {.hint = QStringLiteral("Show VRX Aux Spectrum window")});
  rx_ = MakePanelButton(this, {118, 0, 40, 15}, QStringLiteral("RX"),
                        {.hint = QStringLiteral("Show VRX Control window")});
  // The aux spectrum window comes later; until then its button keeps its place, dimmed.
  SetAvailable(sp2_, false);
  enable_ = MakePanelButton(this, {163, 0, 15, 15}, QString(),
                            {.type = TVersButton::BT_ToggleButt, .hint = QStringLiteral("Enable/disable VRX")});
  enable_->SetDoCaption(false);
  enable_->SetOffColor(kDisabledRed);
  enable_->SetOnColor(kEnabledGreen);
  // VRX 0 always runs: its toggle shows on and cannot be changed.
  if (index == 0) enable_->SetEnableInput(false);
}

VRXctrlGroup::VRXctrlGroup(Actions actions, QWidget* parent) : QWidget(parent), actions_(std::move(actions)) {
  // Sized for all 16 rows (320 pixels) until the first AddRow or RemoveRow sets the height to the
  // actual count.
  setFixedSize(VRXctrlBRow::kWidth, kRowPitch * kMaxRows);
}

VRXctrlGroup::~VRXctrlGroup() = default;

bool VRXctrlGroup::AddRow(bool enabled) {
  if (Count() >= kMaxRows) return false;
  const int index = Count();
  auto* row = new VRXctrlBRow(index, this);
  row->move(0, index * kRowPitch);
  // VRX 0's toggle is pushed whatever `enabled` says.
  row->EnableButton()->SetFPushed(index == 0 || enabled);
  connect(row->SpectrumButton(), &TVersButton::OnChange, this, [this, index] {
    if (actions_.showMainSpectrum) actions_.showMainSpectrum(index);
  });
  connect(row->ControlButton(), &TVersButton::OnChange, this, [this, index] {
    if (actions_.showControl) actions_.showControl(index);
  });
  // Reads the toggle's state after the change. The connection ends when the row, its sender's
  // parent, is deleted, so the captured row is not used after RemoveRow.
  connect(row->EnableButton(), &TVersButton::OnChange, this, [this, row, index] {
    if (actions_.enableChanged) actions_.enableChanged(index, row->EnableButton()->FPushed());
  });
  row->show();
  rows_.push_back(row);
  // Examples: 3 rows give 60 pixels, and no rows still give 20.
  setFixedHeight(std::max(1, Count()) * kRowPitch);
  return true;
}

bool VRXctrlGroup::RemoveRow() {
  if (rows_.empty()) return false;
  delete rows_.back();
  rows_.pop_back();
  setFixedHeight(std::max(1, Count()) * kRowPitch);
  return true;
}

VRXctrlBRow* VRXctrlGroup::Row(int index) const {
  // nullptr for an index outside 0 … Count() − 1.
  return index >= 0 && index < Count() ? rows_[static_cast<std::size_t>(index)] : nullptr;
}

}  // namespace zv
