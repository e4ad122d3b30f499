// zelvar: the desktop receiver.
//   zelvar [-dae] [--screenshots DIR]
// -dae: start on the sound card even when a hardware driver is installed.
// --screenshots DIR: start, press START, save the windows as PNG files in DIR and quit;
//   messages go to stderr and the audio to no device (the sound system is not opened), so
//   it runs without a screen or a sound card.

#include <QMessageBox>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>

#include "app/instances.h"
#include "app/rx_settings_record.h"
#include "audio/jack_io.h"
#include "audio/portaudio_system.h"
#include "audio/sound_card_input.h"
#include "audio/sound_card_output.h"
#include "vrx/null_audio_sink.h"
#include "engine/input_engine.h"
#include "extio/extio_host.h"
#include "extio/extio_library.h"
#include "platform/notifier.h"
#include "platform/registry.h"
#include "platform/stop_signals.h"
#include "ui/main/main_form.h"
#include "ui/main/qt_notifier.h"
#include "ui/main/screenshots.h"
#include "ui/main/zelvar_application.h"

int main(int argc, char** argv) {
  using namespace zv;
  ZelvarApplication app(argc, argv);
  const QStringList args = app.arguments();
  const bool autoHardwareSelect = !args.contains(QStringLiteral("-dae"));
  QString screenshots;
  if (const qsizetype at = args.indexOf(QStringLiteral("--screenshots")); at >= 0) {
    if (at + 1 >= args.size()) {
      std::fputs("--screenshots needs a folder\n", stderr);
      return 2;
    }
    screenshots = args[at + 1];
  }

  // SIGTERM (kill, systemd, the session ending), SIGHUP and SIGINT end the event loop
  // instead of the process, so the shutdown after it saves the settings, stops the input
  // and gives up this copy's instance slot. Caught from here on: the settings store and
  // the slot are taken below. The handler only writes to a pipe; Qt hears it here.
  const StopSignals stop;
  std::optional<QSocketNotifier> stopNotifier;
  if (stop.ReadFd() >= 0) {
    stopNotifier.emplace(stop.ReadFd(), QSocketNotifier::Read);
    QObject::connect(&*stopNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
  }

  QtNotifier boxes;
  StderrNotifier lines;
  Notifier& notifier = screenshots.isEmpty() ? static_cast<Notifier&>(boxes) : lines;
  Registry registry(Registry::DefaultPath(), &notifier);
  AppInstance instance(registry, AppInstance::DefaultLockFolder());
  if (const InstanceResult r = instance.RegisterInstance(true); r != InstanceResult::kOk) {
    QMessageBox::critical(nullptr, QStringLiteral("Zelvar"), QString::fromStdString(InstanceErrorText(r)));
    return 1;
  }
  instance.MasterEvent(true);
  const int copy = instance.InstanceNumber();

  // The screenshots play into no device: the sound system is not woken for them.
  std::optional<PortAudioSystem> audio;
  if (screenshots.isEmpty()) audio.emplace();
  InputEngine engine(notifier);
  SoundCardInput soundCard(notifier);
  JackIo jack(notifier);
  ExtIoHost extio(engine, notifier);
  // The one driver beside the program (the simulated receiver in a fresh build).
  if (const std::string driver = ChooseExtIoLibrary(FindExtIoLibraries(ExtIoSearchFolders()), std::string());
      !driver.empty()) {
    extio.Load(driver);
  }
  // Each VRX plays on the sound card chosen in its settings.
  engine.SetOutputFactory([&registry, copy, silent = !screenshots.isEmpty()](RXbase& v) -> std::unique_ptr<AudioDevice> {
    if (silent) return std::make_unique<NullAudioSink>();
    RxSettingsRecord settings;
    settings.Load(registry, copy, v.Index());
    return std::make_unique<SoundCardOutput>(settings.outputDeviceIndex);
  });
  engine.SetLowLatencyDevice(&jack);

  MainWindowContext context;
  context.engine = &engine;
  context.registry = &registry;
  context.notifier = &notifier;
  context.instance = copy;
  context.appInstance = &instance;
  context.extio = &extio;
  context.soundCard = &soundCard;
  context.lowLatency = &jack;
  context.programFolder = QCoreApplication::applicationDirPath().toStdString();
  int code = 0;
  {
    TMainForm form(context);
    app.SetReverseWheel([&form] { return form.Settings().reverseMouseWheel; });
    form.show();
    form.Startup(autoHardwareSelect);
    if (copy != 0 && !instance.MasterAlive()) notifier.ShowError("Zelvar Main 0 not found!");
    code = screenshots.isEmpty() ? app.exec() : SaveScreenshots(form, screenshots);
    app.SetReverseWheel(nullptr);
    form.Shutdown();
  }
  extio.Shutdown();
  instance.MasterEvent(false);
  if (const InstanceResult r = instance.RegisterInstance(false); r != InstanceResult::kOk) {
    notifier.ShowError(InstanceErrorText(r));
  }
  return code;
}
