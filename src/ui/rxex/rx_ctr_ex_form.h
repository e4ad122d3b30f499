#pragma once

// The extended control window of one receiver ("RX Ex Control"): AGC ceiling, noise blanker
// threshold, noise reduction strength, CW peak sharpness and FM SNR sliders, the FM options
// (AFC, mono, SNR reduction, post-detection band-pass and its edges, de-emphasis), the AM soft
// filter and the four notches' frequencies and widths. A frameless window moved by dragging
// its background; a thin view over RxExControlModel: every control calls the model and the
// controls are redrawn from the model afterwards and on a 40 ms timer while shown (the notch
// lock moves the notches, a new receiver rate widens or narrows their range).

#include <QTimer>
#include <array>

#include "app/rx_ex_control_model.h"
#include "ui/panel/panel_window.h"

namespace zv {

class InputEngine;
class TNotchFreqCtrl;
class TRibbonSlider;
class TVersButton;
class TVersLabel;
struct RxCtrlRecord;

class TRXCtrExForm : public PanelWindow {
  Q_OBJECT

 public:
  // The panel of VRX `vrxIndex` of `engine` in program instance `instance`; the engine must
  // outlive the window.
  TRXCtrExForm(InputEngine& engine, int vrxIndex, int instance, QWidget* parent = nullptr);

  RxExControlModel& Model() { return model_; }
  // Puts the stored extended settings into the receiver and shows them.
  void LoadSettings(const RxCtrlRecord& record);
  // Writes this window's fields into `record`; the other fields stay.
  void SaveSettings(RxCtrlRecord& record) const;
  // Redraws every control that differs from the model (cheap when nothing changed).
  void SyncFromModel();

 signals:
  // Minimised or restored (by the minimise button or the window system), for
  // minimise/restore-all.
  void WindowStateChangedByUser(Qt::WindowStates state);

 protected:
  // The engraved row labels and group titles.
  void DecorateBackground(QPainter& p) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void changeEvent(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  // A slider with its value label and the model's setter.
  struct SliderRow {
    ExSlider slider;
    void (RxExControlModel::*set)(int);
    TRibbonSlider* control = nullptr;
    TVersLabel* value = nullptr;
  };

  void BuildControls();
  TNotchFreqCtrl* AddField(const char* name, const QRect& area, float step, bool decimals);
  void AddSlider(SliderRow& row, const char* name, int x, int y);
  // Runs a model action from a control, then shows the model (not while syncing).
  template <typename Action>
  void Act(Action action);
  void SyncField(TNotchFreqCtrl* field, float minHz, float maxHz, float valueHz);

  RxExControlModel model_;
  int instance_;
  bool syncing_ = false;
  QTimer timer_;

  std::array<SliderRow, kExSliders> sliders_;
  TVersButton* fmAfc_ = nullptr;
  TVersButton* fmMono_ = nullptr;
  TVersButton* fmSnr_ = nullptr;
  TVersButton* pdbpf_ = nullptr;
  TVersButton* deemph_ = nullptr;
  TVersButton* amSoft_ = nullptr;
  std::array<TVersButton*, 3> deemphModes_{};  // OFF, 50 µs, 75 µs
  TNotchFreqCtrl* pdbpfLow_ = nullptr;
  TNotchFreqCtrl* pdbpfHigh_ = nullptr;
  TNotchFreqCtrl* amSoftCutoff_ = nullptr;
  std::array<TNotchFreqCtrl*, kExNotches> notchFreq_{};
  std::array<TNotchFreqCtrl*, kExNotches> notchWidth_{};
};

}  // namespace zv
