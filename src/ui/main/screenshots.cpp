#include "ui/main/screenshots.h"

#include <QDir>
#include <QEventLoop>
#include <QMenu>
#include <QPixmap>
#include <QTimer>

#include <cstdio>

#include "app/rx_control_model.h"
#include "controls/vers_button.h"
#include "dsp/modes.h"
#include "ui/main/main_form.h"
#include "ui/main/status_form.h"
#include "ui/rxctrl/rx_ctr_form.h"
#include "ui/rxex/rx_ctr_ex_form.h"
#include "ui/spectrum/sp1_form.h"
#include "vrx/rx_base.h"

namespace zv {

namespace {

void RunEventsFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

bool Save(QWidget& w, const QDir& dir, const QString& name) {
  const QString path = dir.filePath(name);
  if (w.grab().save(path, "PNG")) return true;
  std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
  return false;
}

}  // namespace

int SaveScreenshots(TMainForm& form, const QString& folder) {
  QDir dir(folder);
  if (!dir.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "cannot create %s\n", folder.toLocal8Bit().constData());
    return 1;
  }
  TRXCtrForm* rx = form.RxControl(0);
  TRXCtrExForm* ex = form.RxControlEx(0);
  rx->show();
  ex->show();
  // The AM station of the simulated band (the sound card shows whatever it hears there).
  rx->Model().PressMode(kModeAm);
  rx->Model().TuneTo(7080000.0);
  rx->SyncFromModel();
  form.StartStop();
  // The status window fills on the one-second tick while it is shown.
  form.StatusWindow()->show();
  // Long enough for the meters and labels to settle on the signal.
  RunEventsFor(1500);
  form.OneSecondTick();
  RunEventsFor(1100);
  form.OneSecondTick();
  bool ok = Save(form, dir, QStringLiteral("main.png"));
  ok = Save(*rx, dir, QStringLiteral("rx-control.png")) && ok;
  ok = Save(*ex, dir, QStringLiteral("rx-ex-control.png")) && ok;
  ok = Save(*form.StatusWindow(), dir, QStringLiteral("status.png")) && ok;

  // The options menu, then its audio output choices on their own (a submenu opens only
  // under a hovering mouse). Drawn without opening them: an open menu wants the keyboard,
  // which the offscreen platform complains it cannot give.
  const auto saveMenu = [&](QMenu& menu, const QString& file) {
    emit menu.aboutToShow();  // the items take their checks as when the menu opens
    menu.adjustSize();
    return Save(menu, dir, file);
  };
  ok = saveMenu(*form.OptionsMenu(), QStringLiteral("options-menu.png")) && ok;
  if (QMenu* audio = form.AudioOutputMenu()) ok = saveMenu(*audio, QStringLiteral("audio-output-menu.png")) && ok;

  // The main spectrum in each display mode. The waterfall fills at the fastest refresh so
  // that each picture shows a few seconds' worth of lines.
  TSP1Form* sp = form.MainSpectrum(0);
  sp->resize(1040, 600);
  sp->show();
  RXbase& vrx = rx->Model().Vrx();
  const RXbase::SpectrumRefresh refresh = vrx.MainSpectrumRefresh();
  vrx.SetMainSpectrumRefresh(200, false);
  const struct {
    const char* button;
    const char* file;
  } modes[] = {{"BSPWF2", "main-spectrum.png"},
               {"BSP2", "main-spectrum-sp.png"},
               {"BWF2", "main-spectrum-wf.png"},
               {"BCOMBO2", "main-spectrum-combo.png"}};
  for (const auto& m : modes) {
    if (auto* b = sp->findChild<TVersButton*>(QString::fromLatin1(m.button))) b->SetFPushed(true);
    RunEventsFor(3000);
    ok = Save(*sp, dir, QString::fromLatin1(m.file)) && ok;
  }
  vrx.SetMainSpectrumRefresh(refresh.position, refresh.slow);
  return ok ? 0 : 1;
}

}  // namespace zv
