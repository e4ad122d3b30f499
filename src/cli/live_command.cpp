#include "cli/live_command.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "audio/jack_io.h"
#include "audio/portaudio_system.h"
#include "audio/sound_card_input.h"
#include "audio/sound_card_output.h"
#include "cli/receiver_session.h"
#include "cli/stream_notifier.h"
#include "engine/input_engine.h"
#include "extio/extio_host.h"
#include "input/sample_hub.h"
#include "platform/stop_signals.h"
#include "recording/recorder.h"
#include "vrx/null_audio_sink.h"

namespace zv {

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

namespace {

// Loads and selects the hardware driver the user named; false with the reason on err.
bool SelectDriver(ExtIoHost& host, const std::string& name, std::ostream& err) {
  std::vector<std::string> refused;
  const std::vector<std::string> folders = ExtIoSearchFolders();
  const std::string path = ChooseExtIoLibrary(FindExtIoLibraries(folders, &refused), name);
  for (const std::string& r : refused) err << "ignored, other users may write there: " << r << '\n';
  if (path.empty()) {
    err << "no hardware driver ExtIO_" << name << ".so in";
    for (const std::string& f : folders) err << ' ' << f;
    err << '\n';
    return false;
  }
  if (!host.Load(path)) {
    err << path << " is not a hardware driver (a required entry point is missing)\n";
    return false;
  }
  if (!host.Select()) {
    err << host.BaseName() << " cannot deliver IQ samples here\n";
    return false;
  }
  return true;
}

// Blocks a receiver skipped because its processing fell behind the input, and blocks the
// input could not store because a receiver still held the slot: either one is a gap in
// that receiver's audio, so say so rather than let a stutter go unexplained.
void ReportLostBlocks(InputEngine& engine, std::ostream& err) {
  SampleHub& hub = engine.Hub();
  for (int i = 0; i < engine.VrxCount(); ++i) {
    if (const std::uint64_t n = hub.Overruns(i); n > 0) {
      err << "VRX " << i << ": processing fell behind the input " << n << " times, audio has gaps\n";
    }
    if (const std::uint64_t n = engine.Vrx(i).BlocksDropped(); n > 0) {
      err << "VRX " << i << ": " << n << " input blocks dropped, its audio output fell behind\n";
    }
  }
  if (const std::uint64_t n = hub.DroppedWrites(); n > 0) err << "input: " << n << " blocks dropped\n";
  if (const std::uint64_t n = engine.LowLatencyPeriodsLost(); n > 0) {
    err << "input: " << n << " JACK periods lost (the server reported overruns or the input rings were full)\n";
  }
}

}  // namespace

int RunLive(const CliOptions& o, std::ostream& out, std::ostream& err) {
  // From the start: a stop asked for while the input opens still ends the run cleanly.
  const StopSignals stop;
  StreamNotifier notifier(err);
  // The folders first: a run that cannot keep what it receives does not start.
  if (!o.audioOutDir.empty() && !MakeOutputFolder(o.audioOutDir, "--audio-out", err)) return 1;
  if (!o.live.recordDir.empty() && !MakeOutputFolder(o.live.recordDir, "--record", err)) return 1;
  bool toldNoSound = false;  // the default output could not be opened, and that was said
  InputEngine engine(notifier);
  // The sound card only when something plays or records through it: probing every audio
  // device costs time and wakes sound servers for nothing.
  std::optional<PortAudioSystem> audio;
  if (o.live.extio.empty() || o.audioOutDir.empty()) audio.emplace();
  SoundCardInput input(notifier);
  JackIo jack(notifier);
  ExtIoHost host(engine, notifier);
  Recorder recorder(&notifier, &engine.DriverLoLock);
  if (o.loHz >= 0.0) engine.SetLo(o.loHz);
  // The simulated receiver reads its rate when it is initialised.
  if (o.live.simRateSps > 0) ::setenv("ZELVAR_SIM_RATE", std::to_string(o.live.simRateSps).c_str(), 0);
  if (!o.live.extio.empty()) {
    host.SetNoticeReport([&err](const std::string& line) { err << line << '\n'; });
    if (!SelectDriver(host, o.live.extio, err)) return 1;
    err << "ExtIO " << host.HardwareName() << " (" << host.HardwareModel() << "), "
        << static_cast<long long>(engine.InputRate()) << " samples/s\n";
  } else {
    input.SetDevice(o.live.inputDevice);
    engine.SelectDevice(InputSource::kSoundCard, &input, &input);
  }
  if (o.live.jack) {
    engine.SetLowLatencyDevice(&jack);
    if (!engine.SelectLowLatencyMode()) return 1;
  } else {
    if (o.live.extio.empty()) engine.SelectRate(o.live.rateSps);
    if (!o.audioOutDir.empty()) {
      // The input keeps the time; the files take the audio as a sound card would.
      engine.SetOutputFactory(WavSinkFactory(o.audioOutDir, WavAudioSink::Pacing::kRealTime, notifier));
    } else {
      // Each receiver plays on the chosen sound card. Without --audio-device, a machine
      // with no usable output (a server, a container) still receives, records and meters:
      // the receivers play into nothing at real speed, and the user reads why once.
      engine.SetOutputFactory([&](RXbase&) -> std::unique_ptr<AudioDevice> {
        auto card = std::make_unique<SoundCardOutput>(o.live.outputDevice);
        if (o.live.outputDevice != kDefaultAudioDevice) return card;
        return std::make_unique<FallbackAudioDevice>(std::move(card), [&](const AudioDeviceStatus& status) {
          if (std::exchange(toldNoSound, true)) return;
          err << "zelvar-rx: no sound card output could be opened (" << status.text
              << "); the receivers run without sound (--audio-out DIR writes their audio to files)\n";
        });
      });
    }
  }
  ReceiverSession session(engine, o, out, err);
  if (const int code = session.ConfigureReceivers("the input"); code != 0) return code;
  if (!o.live.recordDir.empty()) {
    recorder.SetFolder(o.live.recordDir);
    recorder.SetMaxFileLengthMiB(o.live.maxFileMiB);
    engine.SetRecorder(&recorder);
  }

  if (!engine.StartStop() || !engine.Running()) return 1;
  if (!session.Open()) {
    session.Close();
    engine.StartStop();
    return 1;
  }
  if (!o.live.recordDir.empty()) {
    if (!engine.StartRecording()) {
      session.Close();
      engine.StartStop();
      return 1;
    }
    err << "REC " << recorder.FilePath() << '\n';
  }
  std::string recording = recorder.FilePath();
  // --seconds counts input, not wall-clock time: a machine that cannot generate or take
  // the input at full speed still yields that much audio. An input that stops delivering
  // would keep us waiting for ever, so a stall ends the run.
  constexpr auto kStallLimit = std::chrono::seconds(5);
  double lastInputS = 0.0;
  auto lastProgress = std::chrono::steady_clock::now();
  int code = 0;
  while (!stop.Requested()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double seconds = engine.Vrx(0).InputSeconds();
    const auto now = std::chrono::steady_clock::now();
    // A hardware that stopped the input itself (a restart, the user in its panel) is waited
    // for; only a running input that delivers nothing is a stall.
    if (seconds > lastInputS || !engine.Running()) {
      lastInputS = seconds;
      lastProgress = now;
    } else if (now - lastProgress > kStallLimit) {
      err << "no input for 5 s, stopping\n";
      code = 1;
      break;
    }
    host.IdleTick();
    recorder.IdleTick();
    if (recorder.FilePath() != recording) {
      recording = recorder.FilePath();
      err << "REC " << recording << '\n';
    }
    session.Tick();
    if (o.seconds > 0.0 && seconds >= o.seconds) break;
  }
  session.Close();
  ReportLostBlocks(engine, err);
  if (engine.Running()) engine.StartStop();
  if (!o.live.recordDir.empty()) err << "recorded " << recorder.SizeText() << '\n';
  return code;
}

}  // namespace zv
