#include "cli/play_command.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/receiver_session.h"
#include "cli/recording_survey.h"
#include "cli/stream_notifier.h"
#include "engine/input_engine.h"
#include "platform/stop_signals.h"

namespace zv {
namespace {

void DrawProgress(double fraction, double seconds) {
  constexpr int kWidth = 40;
  const int filled = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * kWidth);
  const int s = static_cast<int>(seconds);
  std::fprintf(stderr, "\r[%-*s] %3d%% %02d:%02d:%02d", kWidth, std::string(filled, '#').c_str(),
               static_cast<int>(fraction * 100.0 + 0.5), s / 3600, s / 60 % 60, s % 60);
  std::fflush(stderr);
}

}  // namespace

int RunPlay(const CliOptions& o, std::ostream& out, std::ostream& err) {
  // Ctrl-C, kill or a closed terminal end the run as the end of the file does: the audio
  // files finished, the CAT ports closed. From the start, so none of them cuts the setup.
  const StopSignals stop;
  StreamNotifier notifier(err);
  if (!o.audioOutDir.empty() && !MakeOutputFolder(o.audioOutDir, "--audio-out", err)) return 1;
  InputEngine engine(notifier);
  FilePlayer& player = engine.Player();
  if (player.SelectFile(o.file) != 0) return 1;
  {
    // The player would take a mono file's one channel as both I and Q (a mirrored band) and
    // play a cut file without a word: the survey refuses the one and warns of the other.
    WavIO probe;
    RecordingSurvey survey;
    if (SurveyRecording(player.Path(), "playing what is there", probe, survey, err) != 0) return 1;
  }
  if (!player.FileHasLo() && o.loHz >= 0.0) engine.SetLo(o.loHz);
  ReceiverSession session(engine, o, out, err);
  // Without a centre frequency the band is taken around 0 Hz: say how to give one.
  const bool noLo = !player.FileHasLo() && o.loHz < 0.0;
  if (const int code = session.ConfigureReceivers("the file", noLo ? kNoCentreFrequencyHint : ""); code != 0) {
    return code;
  }
  engine.MultiVrxWaveMode = o.vrxs.size() > 1;
  player.SetLoop(o.loop);
  if (o.seek > 0.0) player.Seek(o.seek);
  // --seconds: every receiver takes exactly that much input (to the next whole block),
  // however fast it runs; the run ends when the last one is through.
  if (o.seconds > 0.0) player.SetSpanBlocks(static_cast<std::int64_t>(std::ceil(o.seconds * engine.InputRate() / 512.0)));

  engine.SetOutputFactory(WavSinkFactory(
      o.audioOutDir, o.realtime ? WavAudioSink::Pacing::kRealTime : WavAudioSink::Pacing::kFast, notifier));

  player.Play();
  if (!engine.Running()) return 1;
  if (!session.Open()) {
    session.Close();
    player.Stop();
    return 1;
  }

  const bool progress = ::isatty(STDERR_FILENO) == 1;
  while (!stop.Requested()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double seconds = engine.Vrx(0).InputSeconds();
    session.Tick();
    if (progress) DrawProgress(player.PlayedFraction(), seconds);
    if (engine.IdleTick() && (!o.loop || o.seconds > 0.0)) break;
  }
  session.Close();
  player.Stop();
  if (progress) std::fputc('\n', stderr);
  return 0;
}

}  // namespace zv
