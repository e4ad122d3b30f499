#pragma once

// The main window: processing START/STOP, the input, options and sample-rate menus, the
// LO lock, the list of receivers with ADD VRX / DEL VRX and their enable toggles, the
// clock and the CPU meters. Two periodic activities hang off it: the one-second timer and
// the idle pass, which turns what worker threads and drivers flagged into actions on the
// GUI thread. Every VRX gets its RX control and extended control windows here. What each
// of these does is MainWindowModel's; the window draws its state and forwards.

#include <QTimer>

#include <memory>
#include <vector>

#include "app/common_settings.h"
#include "app/main_window_model.h"
#include "app/rx_control_model.h"
#include "ui/panel/panel_window.h"

class QAction;
class QMenu;

namespace zv {

class TFStatus;
class TRibbonSlider;
class TRXCtrExForm;
class TRXCtrForm;
class TSP1Form;
class TSDRScrollBox;
class TVersButton;
class TVersLabel;
class VRXctrlGroup;

class TMainForm : public PanelWindow, private MainWindowView {
  Q_OBJECT

 public:
  explicit TMainForm(MainWindowContext context, QWidget* parent = nullptr);
  ~TMainForm() override;

  // The model's start-up sequence, then the timers.
  void Startup(bool autoHardwareSelect);
  // The model's shutdown sequence (the timers stop, the status window goes). Safe to call
  // twice.
  void Shutdown();

  // START/STOP, ADD VRX / DEL VRX, the one-second timer and the idle pass, as the model
  // rules them (public for tests and the screenshot tool).
  void StartStop();
  bool AddVrx();
  bool DeleteVrx();
  void OneSecondTick();
  void IdlePass();
  // Minimise or restore every window of the program together when MA is down.
  void MinMaxAll(Qt::WindowStates state);

  MainWindowModel& Model() { return model_; }
  CommonSettings& Settings() { return model_.Settings(); }
  RxControlShared& Shared() { return model_.Shared(); }
  TRXCtrForm* RxControl(int vrx) const;
  TRXCtrExForm* RxControlEx(int vrx) const;
  TSP1Form* MainSpectrum(int vrx) const;
  VRXctrlGroup* Rows() const { return rows_; }
  TVersButton* StartStopButton() const { return bStartStop_; }
  TVersButton* AddVrxButton() const { return bAddRx_; }
  TVersButton* DelVrxButton() const { return bDelRx_; }
  TVersButton* LoLockButton() const { return bLoLock_; }
  TVersLabel* ClockLabel() const { return clock_; }
  TVersLabel* LossLamp() const { return lossLamp_; }
  TRibbonSlider* SystemCpuBar() const { return cpuSystem_; }
  TRibbonSlider* ProgramCpuBar() const { return cpuProgram_; }
  QMenu* OptionsMenu() const { return optionsMenu_; }
  QMenu* RateMenu() const { return rateMenu_; }
  QMenu* AudioOutputMenu() const { return audioOutputMenu_; }  // null when not offered
  TFStatus* StatusWindow() const { return status_.get(); }

 protected:
  void DecorateBackground(QPainter& p) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void changeEvent(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  struct VrxWindows {
    std::unique_ptr<TRXCtrForm> control;
    std::unique_ptr<TRXCtrExForm> extended;
    std::unique_ptr<TSP1Form> spectrum;  // goes before the control window it forwards to
  };

  void BuildControls();
  void BuildMenus();
  // MainWindowView
  void CreateVrxWindows(int vrx, const VrxStoredWindows& stored) override;
  void SaveVrxWindows(int vrx, VrxStoredWindows& stored) override;
  void DestroyVrxWindows(int vrx) override;

  void EnableChanged(int vrx, bool on);
  void ShowRxControl(int vrx);
  void ShowMainSpectrum(int vrx);
  void SelectSoundCard();
  void SelectHardware();
  void ShowRateMenu();
  void ShowStatusClick();
  void RefreshState();
  std::vector<QWidget*> ProgramWindows() const;

  MainWindowModel model_;
  std::vector<VrxWindows> vrxWindows_;  // destroyed before the model, whose VRXs they show
  bool applyingMinMax_ = false;

  TVersButton* bStartStop_ = nullptr;
  TVersButton* bLoLock_ = nullptr;
  TVersButton* bMa_ = nullptr;
  TVersButton* bSampleRate_ = nullptr;
  TVersButton* bOptions_ = nullptr;
  TVersButton* bSett_ = nullptr;
  TVersButton* bRecPan_ = nullptr;
  TVersButton* bMemPan_ = nullptr;
  TVersButton* bAddRx_ = nullptr;
  TVersButton* bDelRx_ = nullptr;
  TVersLabel* lsr_ = nullptr;
  TVersLabel* wsName_ = nullptr;
  TVersLabel* clock_ = nullptr;
  TVersLabel* lossLamp_ = nullptr;  // shown while receivers are losing input or audio
  TVersLabel* lcpuSystem_ = nullptr;
  TVersLabel* lcpuProgram_ = nullptr;
  TRibbonSlider* cpuSystem_ = nullptr;
  TRibbonSlider* cpuProgram_ = nullptr;
  TSDRScrollBox* scroll_ = nullptr;
  VRXctrlGroup* rows_ = nullptr;
  QMenu* optionsMenu_ = nullptr;
  QMenu* rateMenu_ = nullptr;
  QMenu* audioOutputMenu_ = nullptr;
  QAction* soundCardAction_ = nullptr;
  QAction* hardwareAction_ = nullptr;
  QAction* showStatusAction_ = nullptr;
  std::unique_ptr<TFStatus> status_;
  QTimer hourTimer_;  // the one-second timer
  QTimer idleTimer_;  // the idle pass
};

}  // namespace zv
