#include "cli/live_command.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <ostream>
#include <sstream>
#include <thread>

#include "audio/jack_io.h"
#include "audio/portaudio_system.h"
#include "audio/sound_card_input.h"
#include "audio/sound_card_output.h"
#include "cli/receiver_session.h"
#include "cli/stream_notifier.h"
#include "input/engine/input_engine.h"

namespace zv {
namespace {

std::atomic<bool> interrupted{false};

void OnInterrupt(int) { interrupted.store(true); }

}  // namespace

void ListLiveDevices(std::ostream& out) {
  PortAudioSystem audio;
  for (const AudioDeviceInfo& d : InputDevices()) {
    out << "input  " << d.index << "  " << d.name << "  (" << d.maxChannels << " channels, " << d.defaultRateSps
        << " Hz)\n";
  }
  for (const AudioDeviceInfo& d : OutputDevices()) {
    out << "output " << d.index << "  " << d.name << "  (" << d.maxChannels << " channels, " << d.defaultRateSps
        << " Hz)\n";
  }
  std::ostringstream quiet;
  StreamNotifier notifier(quiet);
  JackIo jack(notifier);
  for (const std::string& server : jack.DriverNames()) out << "jack   " << server << '\n';
}

int RunLive(const CliOptions& o, std::ostream& out, std::ostream& err) {
  StreamNotifier notifier(err);
  InputEngine engine(notifier);
  PortAudioSystem audio;
  SoundCardInput input(notifier);
  JackIo jack(notifier);
  input.SetDevice(o.live.inputDevice);
  engine.SelectDevice(InputSource::kSoundCard, &input, &input);
  if (o.live.jack) {
    engine.SetLowLatencyDevice(&jack);
    if (!engine.MASIOClick()) return 1;
  } else {
    engine.SelectRate(o.live.rateSps);
    // Each receiver plays on the chosen sound card.
    engine.SetOutputFactory([&](RXbase&) { return std::make_unique<SoundCardOutput>(o.live.outputDevice); });
  }
  if (o.loHz >= 0.0) engine.SetLo(o.loHz);
  if (const int code = ConfigureReceivers(engine, o, "the input", err); code != 0) return code;

  if (!engine.BSTARTSTOPClick() || !engine.Running()) return 1;
  ReceiverSession session(engine, o, out, err);
  if (!session.Open()) {
    session.Close();
    engine.BSTARTSTOPClick();
    return 1;
  }
  interrupted.store(false);
  const auto previous = std::signal(SIGINT, OnInterrupt);
  const auto start = std::chrono::steady_clock::now();
  while (!interrupted.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    session.Tick(session.InputSeconds(engine.Vrx(0)));
    if (o.seconds > 0.0 && seconds >= o.seconds) break;
  }
  std::signal(SIGINT, previous);
  session.Close();
  engine.BSTARTSTOPClick();
  return 0;
}

}  // namespace zv
