#include "cli/receiver_session.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>

#include "dsp/mode_table.h"
#include "dsp/s_meter.h"

namespace zv {

InputEngine::OutputFactory WavSinkFactory(const std::string& dir, WavAudioSink::Pacing pacing, Notifier& notifier) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return [dir, pacing, &notifier](RXbase& v) {
    const auto path = std::filesystem::path(dir) / ("vrx" + std::to_string(v.Index()) + ".wav");
    return std::make_unique<WavAudioSink>(path.string(), pacing, notifier);
  };
}

int ConfigureReceivers(InputEngine& engine, const CliOptions& o, const char* sourceName, std::ostream& err) {
  for (std::size_t k = 1; k < o.vrxs.size(); ++k) engine.AddVrx();
  for (std::size_t k = 0; k < o.vrxs.size(); ++k) {
    const VrxRequest& r = o.vrxs[k];
    RXbase& v = engine.Vrx(static_cast<int>(k));
    engine.ChangeMode(static_cast<int>(k), r.mode, r.fmSubMode, kSamBoth);
    if (r.mode == kModeFm && v.FmSubMode.load() != r.fmSubMode) {
      err << "zelvar-rx: receiver " << k << ": the rate of " << sourceName << " (" << engine.InputRate()
          << ") is too low for that FM mode\n";
      return 2;
    }
    if (r.hasFilter) {
      v.FilterLow.store(r.filterLowHz);
      v.FilterHigh.store(r.filterHighHz);
    } else {
      // The first preset, except for broadcast FM: its stereo subcarrier and RDS lie up to
      // 60 kHz out in the multiplex, so only the widest channel keeps them.
      const FilterPresets p = PresetsFor(r.mode, r.fmSubMode, kSamBoth);
      const std::size_t preset = IsBroadcastFm(r.mode, r.fmSubMode) ? std::size(p.lo) - 1 : 0;
      v.FilterLow.store(static_cast<float>(p.lo[preset]));
      v.FilterHigh.store(static_cast<float>(p.hi[preset]));
    }
    v.FilterChanged.store(true);
    if (!engine.TuneVrxTo(static_cast<int>(k), r.frequencyHz)) {
      err << "zelvar-rx: receiver " << k << ": " << static_cast<long long>(r.frequencyHz) << " Hz is outside "
          << sourceName << "'s band (" << static_cast<long long>(engine.Lo() - engine.InputRate() / 2) << " ... "
          << static_cast<long long>(engine.Lo() + engine.InputRate() / 2) << " Hz)\n";
      return 2;
    }
    // Start the AGC from its ceiling: the first second is not spent climbing.
    v.MainAgc.SetOn(false);
    v.SetAgcMode(v.AgcMode.load());
  }
  return 0;
}

ReceiverSession::ReceiverSession(InputEngine& engine, const CliOptions& options, std::ostream& out,
                                 std::ostream& err)
    : engine_(engine), options_(options), out_(out), err_(err), rdsTrackers_(options.vrxs.size()) {}

ReceiverSession::~ReceiverSession() { Close(); }

double ReceiverSession::InputSeconds(const RXbase& v) const {
  return static_cast<double>(v.BlocksProcessed.load()) * 512.0 / engine_.InputRate();
}

bool ReceiverSession::Open() {
  // Each receiver's control model: the one way outside requests (CAT) reach it.
  for (int k = 0; k < engine_.VrxCount(); ++k) models_.push_back(std::make_unique<RxControlModel>(engine_, k, shared_));
  catServers_.resize(static_cast<std::size_t>(engine_.VrxCount()));
  for (const CatServerRequest& c : options_.cats) {
    RXbase& v = engine_.Vrx(c.vrx);
    v.CatDeviceName = c.port;
    v.CatBaudIndex = static_cast<int>(std::find(kCatBaudRates.begin(), kCatBaudRates.end(), c.baudRate) -
                                      kCatBaudRates.begin());
    v.CatEnabled = true;
    const CAT_KWdecode::ConnectResult r = CAT_KWdecode::Connect(v, catServers_[c.vrx]);
    if (!catServers_[c.vrx]) {
      err_ << "zelvar-rx: " << r.warning;
      return false;
    }
    // Logging and decoding programs connect to this path.
    err_ << "CAT vrx=" << c.vrx << " port=" << catServers_[c.vrx]->PortPath() << std::endl;
  }
  return true;
}

void ReceiverSession::Tick(double seconds) {
  if (options_.meterJson && seconds >= nextMeterS_) {
    for (int k = 0; k < engine_.VrxCount(); ++k) {
      const RXbase& v = engine_.Vrx(k);
      char line[160];
      std::snprintf(line, sizeof line, "{\"vrx\":%d,\"t\":%.2f,\"dbm\":%.1f,\"freq\":%lld}", k, InputSeconds(v),
                    SMeterDbm(v.Measured().sMeterLevel), static_cast<long long>(v.VrxFrequency.load()));
      out_ << line << '\n';
    }
    out_.flush();
    nextMeterS_ = seconds + 0.1;
  }
  for (auto& model : models_) model->Tick();
  if (options_.rdsJson) ReportRds(false);
}

void ReceiverSession::Close() {
  if (catServers_.empty() && models_.empty()) return;
  for (auto& server : catServers_) server.reset();
  catServers_.clear();
  models_.clear();
  if (options_.rdsJson) ReportRds(true);
}

void ReceiverSession::ReportRds(bool final) {
  for (std::size_t k = 0; k < options_.vrxs.size(); ++k) {
    if (!IsBroadcastFm(options_.vrxs[k].mode, options_.vrxs[k].fmSubMode)) continue;
    RXbase& v = engine_.Vrx(static_cast<int>(k));
    const RdsVrxFields fields = v.RdsFieldsNow();
    const RXbase::FmStatus status = v.FmStatusNow();
    if (rdsTrackers_[k].Changed(fields, status.rdsSync) || final) {
      out_ << RdsJsonLine(static_cast<int>(k), InputSeconds(v), fields, status, final) << '\n';
    }
  }
  out_.flush();
}

}  // namespace zv
