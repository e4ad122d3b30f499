#pragma once

// The RX control window of one receiver: its front panel (mode, FM submode, selectivity
// presets, AGC, noise blanker, notches, CW aids, squelch, mute, AF level, S-meter, VFOs and
// quick memory, band keys doubling as a keypad for direct frequency entry, the tuning-step
// menu and the frequency display). A thin view over RxControlModel: every click, key and
// wheel notch goes to the model, and the controls are redrawn from the model afterwards and
// on the 40 ms timer (which also applies the receiver's posted requests).

#include <QTimer>
#include <array>

#include "app/rx_control_model.h"
#include "ui/panel/panel_window.h"

class QMenu;

namespace zv {

class InputEngine;
class TAnSmeter;
class TFreqDial;
class TRibbonSlider;
class TVersButton;
class TVersLabel;
struct RxCtrlRecord;

class TRXCtrForm : public PanelWindow {
  Q_OBJECT

 public:
  // The panel of VRX `vrxIndex` of `engine` in program instance `instance`, showing the
  // receiver as it is (LoadSettings then puts the stored state in). The engine and `shared`
  // must outlive the window.
  TRXCtrForm(InputEngine& engine, int vrxIndex, RxControlShared& shared, int instance, QWidget* parent = nullptr);
  ~TRXCtrForm() override;

  RxControlModel& Model() { return model_; }
  // Puts the stored state into the receiver, pressing the buttons it stands for.
  void LoadSettings(const RxCtrlRecord& record);
  // Gathers this window's fields into `record`; the other windows' fields stay.
  void SaveSettings(RxCtrlRecord& record) const;
  // Redraws every control that differs from the model (cheap when nothing changed).
  void SyncFromModel();
  // A wheel turned over this window or over the main spectrum window (angleDelta in eighths
  // of a degree, as Qt reports it); hoveredDigit: the spectrum's frequency digit under the
  // pointer (its place sets the step), or -1.
  void TuneByWheel(int angleDelta, int hoveredDigit);

 signals:
  void ShowSettingsRequested(int vrx);
  void ShowExRequested(int vrx);
  void ShowRdsRequested(int vrx);
  // Ctrl+S: store this receiver into the memory panel.
  void StoreToMemoryRequested(int vrx);
  // Minimised or restored by the user (not by code), for minimise/restore-all.
  void WindowStateChangedByUser(Qt::WindowStates state);
  void ActivatedWindow(int vrx);

 protected:
  // The group titles.
  void DecorateBackground(QPainter& p) override;
  void paintEvent(QPaintEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void BuildControls();
  void BuildStepMenu();
  // Runs a model action from a control, then redraws from the model (not while syncing).
  template <typename Action>
  void Connect(TVersButton* b, Action action);
  void ShowStepMenu();
  void SyncButtons();
  void SyncDisplay();

  RxControlModel model_;
  bool syncing_ = false;
  QTimer timer1_;
  int wheelRemainder_ = 0;  // eighths of a degree not yet a whole notch
  bool squelchClosedShown_ = false;
  bool entryFrameShown_ = false;  // the dial's frame is drawn in the direct-entry colour

  TFreqDial* dial_ = nullptr;
  TAnSmeter* meter_ = nullptr;
  TVersButton* meterMode_ = nullptr;  // BSMETER
  TRibbonSlider* af_ = nullptr;
  TRibbonSlider* squelch_ = nullptr;
  TVersLabel* squelchDb_ = nullptr;
  TVersLabel* dbm_ = nullptr;
  TVersLabel* samOffset_ = nullptr;
  TVersLabel* stereo_ = nullptr;
  TVersLabel* rds_ = nullptr;
  TVersLabel* step_ = nullptr;
  TVersLabel* stepLock_ = nullptr;
  TVersLabel* rfMute_ = nullptr;
  TVersLabel* fmDeemph_ = nullptr;
  TVersLabel* fmBpf_ = nullptr;
  TVersLabel* fmAfc_ = nullptr;
  TVersLabel* amSoft_ = nullptr;
  std::array<TVersButton*, kModeUser + 1> modes_{};  // by mode number
  std::array<TVersButton*, 4> fmSubModes_{};
  std::array<TVersButton*, 4> presets_{};
  std::array<TVersButton*, 4> agc_{};
  std::array<TVersButton*, 4> nb_{};
  std::array<TVersButton*, 4> notches_{};
  TVersButton* notchLock_ = nullptr;
  TVersButton* nr_ = nullptr;
  TVersButton* cwPeak_ = nullptr;
  TVersButton* squelchOn_ = nullptr;
  TVersButton* mute_ = nullptr;
  std::array<TVersButton*, 2> vfos_{};
  TVersButton* memoryControl_ = nullptr;
  QMenu* stepMenu_ = nullptr;
};

}  // namespace zv
