// zelvar: the desktop receiver.
//   zelvar [-dae] [--screenshots DIR]
// -dae: start on the sound card even when a hardware driver is installed.
// --screenshots DIR: start, press START, save the windows as PNG files in DIR and quit;
//   messages go to stderr and the audio to no device (the sound system is not opened), so
//   it runs without a screen (offscreen when no display is set) or a sound card.
// --help, --version: print and exit.
// Exit status: 0 after a normal end with the settings saved; 1 when the program could not
// start, or when settings were lost (the store could not be opened or a save failed);
// 2 for a bad command line or no display to show the windows on.

#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/audio_output_choice.h"
#include "app/copy_hub.h"
#include "app/fft_wisdom_file.h"
#include "app/instances.h"
#include "app/rx_settings_record.h"
#include "audio/jack_io.h"
#include "audio/portaudio_system.h"
#include "audio/sound_card_input.h"
#include "vrx/null_audio_sink.h"
#include "engine/input_engine.h"
#include "extio/extio_host.h"
#include "extio/extio_library.h"
#include "platform/copy_channel.h"
#include "platform/notifier.h"
#include "platform/registry.h"
#include "platform/stop_signals.h"
#include "ui/main/main_form.h"
#include "ui/main/qt_notifier.h"
#include "ui/main/screenshots.h"
#include "ui/main/zelvar_application.h"

namespace {

// The store cannot be opened: the user may go on with the default settings, knowing that
// nothing will be saved. A run without a user (the screenshots) stops instead.
bool MayRunWithoutSaving(const std::string& problem, bool interactive) {
  if (!interactive) {
    std::fprintf(stderr, "zelvar: %s Nothing could be saved: stopping.\n", problem.c_str());
    return false;
  }
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Zelvar"),
                  QString::fromStdString(problem) +
                      QStringLiteral("\n\nZelvar can start with its default settings, but "
                                     "nothing you change will be saved."));
  QPushButton* run = box.addButton(QStringLiteral("Start without saving"), QMessageBox::AcceptRole);
  box.addButton(QStringLiteral("Quit"), QMessageBox::RejectRole);
  box.setDefaultButton(run);
  box.exec();
  return box.clickedButton() == run;
}

constexpr char kUsage[] =
    "Usage: zelvar [-dae] [--screenshots DIR]\n"
    "The Zelvar desktop receiver.\n"
    "  -dae              start on the sound card even when a hardware driver is installed\n"
    "  --screenshots DIR start, save the windows as PNG files in DIR and quit (no sound\n"
    "                    device, no screen needed)\n"
    "  --version         show the version and exit\n"
    "  --help            show this help and exit\n"
    "Without windows (files, sound cards, drivers from the command line): zelvar-rx --help\n";

// What the command line asks for, read before Qt starts (which would take options of its
// own, or abort without a display).
struct DesktopOptions {
  bool help = false;
  bool version = false;
  bool autoHardwareSelect = true;
  std::string screenshots;
  std::string error;
};

DesktopOptions ParseDesktopOptions(int argc, char** argv) {
  DesktopOptions o;
  for (int k = 1; k < argc; ++k) {
    const std::string word = argv[k];
    if (word == "--help" || word == "-h") {
      o.help = true;
    } else if (word == "--version") {
      o.version = true;
    } else if (word == "-dae") {
      o.autoHardwareSelect = false;
    } else if (word == "--screenshots") {
      if (k + 1 >= argc) {
        o.error = "--screenshots needs a folder";
        return o;
      }
      o.screenshots = argv[++k];
    } else {
      o.error = "unknown option '" + word + "' (see --help)";
      return o;
    }
  }
  return o;
}

bool Set(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zv;
  const DesktopOptions options = ParseDesktopOptions(argc, argv);
  if (!options.error.empty()) {
    std::fprintf(stderr, "zelvar: %s\n", options.error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (options.version) {
    std::puts("zelvar " ZV_VERSION);
    return 0;
  }
  if (!Set("QT_QPA_PLATFORM") && !Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
    // The screenshots need no screen; the windows do.
    if (options.screenshots.empty()) {
      std::fputs("zelvar: no display to show the windows on (neither DISPLAY nor WAYLAND_DISPLAY "
                 "is set); start it in a desktop session, or use zelvar-rx to receive "
                 "without windows\n",
                 stderr);
      return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  ZelvarApplication app(argc, argv);
  const bool autoHardwareSelect = options.autoHardwareSelect;
  const QString screenshots = QString::fromStdString(options.screenshots);

  // Messages are boxes while a user is there; lines on stderr for the screenshots, and
  // once a stop signal has ended the session.
  QtNotifier boxes;
  StderrNotifier lines;
  const bool interactive = screenshots.isEmpty();
  NotifierSwitch notifier(interactive ? static_cast<Notifier&>(boxes) : lines);

  // SIGTERM (kill, systemd, the session ending), SIGHUP and SIGINT end the event loop
  // instead of the process, so the shutdown after it saves the settings, stops the input
  // and gives up this copy's instance slot. Caught from here on: the settings store and
  // the slot are taken below. The handler only writes to a pipe; Qt hears it here.
  const StopSignals stop;
  std::optional<QSocketNotifier> stopNotifier;
  bool stopAsked = false;  // before the event loop runs, quit() alone would be lost
  if (stop.ReadFd() >= 0) {
    stopNotifier.emplace(stop.ReadFd(), QSocketNotifier::Read);
    QObject::connect(&*stopNotifier, &QSocketNotifier::activated, &app, [&notifier, &lines, &stopAsked] {
      stopAsked = true;
      notifier.RouteTo(lines);
      // A box said while starting, say, with nobody there to answer it.
      DismissWaitingBoxes(lines);
      QCoreApplication::quit();
    });
  }

  Registry registry(Registry::DefaultPath(), &notifier);
  if (!registry.IsOpen() && !MayRunWithoutSaving(registry.Problem(), interactive)) return 1;
  // The transforms' measured plans from the last run, beside the store (whose folder is
  // left alone when the store is unusable); saved when the program ends.
  std::optional<FftWisdomFile> fftWisdom;
  if (registry.IsOpen()) fftWisdom.emplace(FftWisdomFile::DefaultPath());
  // Without a store its folder may be unusable too: the lock files then go to the
  // per-user runtime folder.
  AppInstance instance(registry, registry.IsOpen() ? AppInstance::DefaultLockFolder()
                                                   : DefaultCopyChannelFolder());
  if (const InstanceResult r = instance.RegisterInstance(true); r != InstanceResult::kOk) {
    notifier.ShowError("Zelvar cannot start. " + instance.Explain(r));
    return 1;
  }
  instance.MasterEvent(true);
  const int copy = instance.InstanceNumber();
  // The other copies reach this one, and copy 0, through the copy channel.
  CopyHub copies(copy, DefaultCopyChannelFolder());

  // The screenshots play into no device: the sound system is not woken for them.
  std::optional<PortAudioSystem> audio;
  if (interactive) audio.emplace();
  AudioOutputSelector audioOutput;  // outlives the engine's outputs
  InputEngine engine(notifier);
  SoundCardInput soundCard(notifier);
  JackIo jack(notifier);
  ExtIoHost extio(engine, notifier);
  // The one driver beside the program (the simulated receiver in a fresh build).
  if (const std::string driver = ChooseExtIoLibrary(FindExtIoLibraries(ExtIoSearchFolders()), std::string());
      !driver.empty()) {
    extio.Load(driver);
  }
  // Each VRX plays on the sound card chosen in its settings, or into the null output when
  // the options menu says so or the card cannot be opened.
  engine.SetOutputFactory([&registry, &audioOutput, copy, silent = !screenshots.isEmpty()](
                              RXbase& v) -> std::unique_ptr<AudioDevice> {
    if (silent) return std::make_unique<NullAudioSink>();
    RxSettingsRecord settings;
    settings.Load(registry, copy, v.Index());
    return audioOutput.MakeDevice(settings.outputDeviceIndex);
  });
  engine.SetLowLatencyDevice(&jack);

  MainWindowContext context;
  context.engine = &engine;
  context.registry = &registry;
  context.notifier = &notifier;
  context.instance = copy;
  context.appInstance = &instance;
  context.copies = &copies;
  context.extio = &extio;
  context.soundCard = &soundCard;
  context.lowLatency = &jack;
  context.audioOutput = &audioOutput;
  context.programFolder = QCoreApplication::applicationDirPath().toStdString();
  int code = 0;
  {
    TMainForm form(context);
    app.SetReverseWheel([&form] { return form.Settings().reverseMouseWheel; });
    form.show();
    form.Startup(autoHardwareSelect);
    // The others find this copy once it has started, as they find its window by its
    // caption; it has looked for copy 0 by then. Without the channel it still runs: only
    // what passes between copies (the rig and controller links) is lost.
    const bool masterFound = copy == 0 || copies.MasterFound();
    if (const std::string problem = copies.Open(); !problem.empty()) notifier.ShowError(problem);
    if (!masterFound) notifier.ShowError("Zelvar Main 0 not found!");
    if (!stopAsked) code = screenshots.isEmpty() ? app.exec() : SaveScreenshots(form, screenshots);
    app.SetReverseWheel(nullptr);
    form.Shutdown();
  }
  extio.Shutdown();
  copies.Close();
  instance.MasterEvent(false);
  // Without a store the list of running copies could not be kept: nothing to say again.
  if (const InstanceResult r = instance.RegisterInstance(false);
      r != InstanceResult::kOk && registry.IsOpen()) {
    notifier.ShowError(instance.Explain(r));
  }
  if (registry.SavesLost()) {
    // The user has seen it in a box (or it is on stderr already); a script sees it here.
    if (!notifier.RoutedTo(lines)) lines.ShowError("zelvar: " + registry.Problem());
    if (code == 0) code = 1;
  }
  return code;
}
