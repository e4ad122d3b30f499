#include "cli/play_command.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dsp/mode_table.h"
#include "dsp/s_meter.h"
#include "app/rx_control_model.h"
#include "cli/rds_json.h"
#include "dsp/vrx/wav_audio_sink.h"
#include "input/engine/input_engine.h"
#include "riglink/cat_kw_decode.h"

namespace zv {
namespace {

// Messages of the engine and the devices, to stderr.
class StreamNotifier final : public Notifier {
 public:
  explicit StreamNotifier(std::ostream& err) : err_(err) {}
  void ShowError(std::string_view text) override { err_ << "zelvar-rx: " << text << std::endl; }

 private:
  std::ostream& err_;
};

// Seconds of input VRX `v` has processed.
double InputSeconds(RXbase& v, double rateSps) {
  return static_cast<double>(v.BlocksProcessed.load()) * 512.0 / rateSps;
}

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
  StreamNotifier notifier(err);
  InputEngine engine(notifier);
  if (engine.SelWavClick(o.file) != 0) return 1;
  if (!engine.FileHasLo() && o.loHz >= 0.0) engine.SetLo(o.loHz);

  for (std::size_t k = 1; k < o.vrxs.size(); ++k) engine.AddVrx();
  for (std::size_t k = 0; k < o.vrxs.size(); ++k) {
    const VrxRequest& r = o.vrxs[k];
    RXbase& v = engine.Vrx(static_cast<int>(k));
    engine.ChangeMode(static_cast<int>(k), r.mode, r.fmSubMode, kSamBoth);
    if (r.mode == kModeFm && v.FmSubMode.load() != r.fmSubMode) {
      err << "zelvar-rx: receiver " << k << ": the file's rate (" << engine.InputRate()
          << ") is too low for that FM mode\n";
      return 2;
    }
    if (r.hasFilter) {
      v.FilterLow.store(r.filterLowHz);
      v.FilterHigh.store(r.filterHighHz);
      v.FilterChanged.store(true);
    } else {
      // The first preset, except for broadcast FM: its stereo subcarrier and RDS lie up to
      // 60 kHz out in the multiplex, so only the widest channel keeps them.
      const FilterPresets p = PresetsFor(r.mode, r.fmSubMode, kSamBoth);
      const std::size_t preset = IsBroadcastFm(r.mode, r.fmSubMode) ? std::size(p.lo) - 1 : 0;
      v.FilterLow.store(static_cast<float>(p.lo[preset]));
      v.FilterHigh.store(static_cast<float>(p.hi[preset]));
      v.FilterChanged.store(true);
    }
    if (!engine.TuneVrxTo(static_cast<int>(k), r.frequencyHz)) {
      err << "zelvar-rx: receiver " << k << ": " << static_cast<long long>(r.frequencyHz)
          << " Hz is outside the file's band (" << static_cast<long long>(engine.Lo() - engine.InputRate() / 2)
          << " ... " << static_cast<long long>(engine.Lo() + engine.InputRate() / 2) << " Hz)\n";
      return 2;
    }
    // Start the AGC from its ceiling: the first second is not spent climbing.
    v.MainAgc.SetOn(false);
    v.SetAgcMode(v.AgcMode.load());
  }
  engine.MultiVrxWaveMode = o.vrxs.size() > 1;
  engine.SetLoop(o.loop);
  if (o.seek > 0.0) engine.SeekFraction(o.seek);

  std::error_code ec;
  std::filesystem::create_directories(o.audioOutDir, ec);
  const auto pacing = o.realtime ? WavAudioSink::Pacing::kRealTime : WavAudioSink::Pacing::kFast;
  engine.SetOutputFactory([&](RXbase& v) {
    const auto path = std::filesystem::path(o.audioOutDir) / ("vrx" + std::to_string(v.Index()) + ".wav");
    return std::make_unique<WavAudioSink>(path.string(), pacing, notifier);
  });

  engine.WStartClick();
  if (!engine.Running()) return 1;

  // Each receiver's control model: the one way outside requests (CAT) reach it.
  RxControlShared shared;
  std::vector<std::unique_ptr<RxControlModel>> models;
  for (int k = 0; k < engine.VrxCount(); ++k) models.push_back(std::make_unique<RxControlModel>(engine, k, shared));
  std::vector<std::unique_ptr<CAT_KWdecode>> catServers(o.vrxs.size());
  for (const CatServerRequest& c : o.cats) {
    RXbase& v = engine.Vrx(c.vrx);
    v.CatDeviceName = c.port;
    v.CatBaudIndex = static_cast<int>(std::find(kCatBaudRates.begin(), kCatBaudRates.end(), c.baudRate) -
                                      kCatBaudRates.begin());
    v.CatEnabled = true;
    const CAT_KWdecode::ConnectResult r = CAT_KWdecode::Connect(v, catServers[c.vrx]);
    if (!catServers[c.vrx]) {
      err << "zelvar-rx: " << r.warning;
      engine.WStopClick();
      return 1;
    }
    // Logging and decoding programs connect to this path.
    err << "CAT vrx=" << c.vrx << " port=" << catServers[c.vrx]->PortPath() << std::endl;
  }

  const bool progress = ::isatty(STDERR_FILENO) == 1;
  const double rate = engine.InputRate();
  double nextMeter = 0.0;
  std::vector<RdsChangeTracker> rdsTrackers(o.vrxs.size());
  auto reportRds = [&](bool final) {
    for (std::size_t k = 0; k < o.vrxs.size(); ++k) {
      if (!IsBroadcastFm(o.vrxs[k].mode, o.vrxs[k].fmSubMode)) continue;
      RXbase& v = engine.Vrx(static_cast<int>(k));
      const RdsVrxFields fields = v.RdsFieldsNow();
      const RXbase::FmStatus status = v.FmStatusNow();
      if (rdsTrackers[k].Changed(fields, status.rdsSync) || final) {
        out << RdsJsonLine(static_cast<int>(k), InputSeconds(v, rate), fields, status, final) << '\n';
      }
    }
    out.flush();
  };
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double seconds = InputSeconds(engine.Vrx(0), rate);
    if (o.meterJson && seconds >= nextMeter) {
      for (int k = 0; k < engine.VrxCount(); ++k) {
        char line[160];
        std::snprintf(line, sizeof line, "{\"vrx\":%d,\"t\":%.2f,\"dbm\":%.1f,\"freq\":%lld}", k,
                      InputSeconds(engine.Vrx(k), rate), SMeterDbm(engine.Vrx(k).Measured().sMeterLevel),
                      static_cast<long long>(engine.Vrx(k).VrxFrequency.load()));
        out << line << '\n';
      }
      out.flush();
      nextMeter = seconds + 0.1;
    }
    for (auto& model : models) model->Tick();
    if (o.rdsJson) reportRds(false);
    if (progress) DrawProgress(engine.PlayedFraction(), seconds);
    if (engine.IdleTick() && !o.loop) break;
    if (o.seconds > 0.0 && seconds >= o.seconds) break;
  }
  for (auto& server : catServers) server.reset();
  engine.WStopClick();
  if (progress) std::fputc('\n', stderr);
  if (o.rdsJson) reportRds(true);
  return 0;
}

}  // namespace zv
