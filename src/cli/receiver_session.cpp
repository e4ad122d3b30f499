/*
 * Sets up and runs the command-line receivers around a running InputEngine. ConfigureReceivers
 * runs before the engine starts and gives each --vrx request a control model that applies mode,
 * filter, frequency and FM options. Open runs after the start and attaches CAT servers. Tick,
 * called from the loop, drives the models and prints meter and RDS lines. Close reports dropped
 * CAT traffic, releases servers and models and prints the last lines; the destructor calls it
 * again, which does nothing the second time.
 */
#include "cli/receiver_session.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>

#include "app/rx_ex_control_model.h"
#include "dsp/mode_table.h"
#include "dsp/s_meter.h"

namespace zv {

bool MakeOutputFolder(const std::string& dir, const char* option, std::ostream& err) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // create_directories leaves ec clear when the folder was there already.
  if (!ec && std::filesystem::is_directory(dir, ec)) return true;
  // Gives the message a reason when is_directory said false without an error of its own.
  if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
  err << "zelvar-rx: cannot make the folder " << dir << " for " << option << ": " << ec.message() << '\n';
  return false;
}

InputEngine::OutputFactory WavSinkFactory(const std::string& dir, WavAudioSink::Pacing pacing, Notifier& notifier) {
  // The folder and pacing are copied into the factory, but the notifier is held by reference, so
  // it must outlive every sink made. Receiver 2 with dir "out" writes out/vrx2.wav.
  return [dir, pacing, &notifier](RXbase& v) {
    const auto path = std::filesystem::path(dir) / ("vrx" + std::to_string(v.Index()) + ".wav");
    return std::make_unique<WavAudioSink>(path.string(), pacing, notifier);
  };
}

ReceiverSession::ReceiverSession(InputEngine& engine, const CliOptions& options, std::ostream& out,
                                 std::ostream& err)
    : engine_(engine), options_(options), out_(out), err_(err), rdsTrackers_(options.vrxs.size()) {}

ReceiverSession::~ReceiverSession() { Close(); }

int ReceiverSession::ConfigureReceivers(const char* sourceName, const std::string& bandHint) {
  const CliOptions& o = options_;
  // Only requests beyond the first add a VRX, so request k ends up on receiver index k, with
  // request 0 on the engine's existing receiver 0.
  for (std::size_t k = 1; k < o.vrxs.size(); ++k) engine_.AddVrx();
  for (std::size_t k = 0; k < o.vrxs.size(); ++k) {
    const VrxRequest& r = o.vrxs[k];
    const int index = static_cast<int>(k);
    auto& model = *models_.emplace_back(std::make_unique<RxControlModel>(engine_, index, shared_));
    RXbase& v = model.Vrx();
    // A submode pressed outside FM waits for the FM button.
    if (r.mode == kModeFm) model.PressFmSubMode(r.fmSubMode);
    model.PressMode(r.mode);
    // The control model may decline a mode the input rate cannot carry, so the receiver's actual
    // mode and submode are read back instead of trusting the presses.
    if (v.Mode() != r.mode || (r.mode == kModeFm && v.FmSubMode() != r.fmSubMode)) {
      err_ << "zelvar-rx: receiver " << k << ": the rate of " << sourceName << " (" << engine_.InputRate()
           << ") is too low for that " << (r.mode == kModeFm ? "FM mode" : "mode") << "\n";
      return 2;
    }
    if (r.hasFilter) {
      model.SetFilterEdges(r.filterLowHz, r.filterHighHz);
    } else {
      model.SelectPreset(IsBroadcastFm(r.mode, r.fmSubMode) ? 3 : 0);
    }
    // For example, with the LO at 100 MHz and a 2 MHz input rate, the message gives the band as
    // 99000000 ... 101000000 Hz.
    if (!engine_.TuneVrxTo(index, r.frequencyHz)) {
      err_ << "zelvar-rx: receiver " << k << ": " << static_cast<long long>(r.frequencyHz) << " Hz is outside "
           << sourceName << "'s band (" << static_cast<long long>(engine_.Lo() - engine_.InputRate() / 2) << " ... "
           << static_cast<long long>(engine_.Lo() + engine_.InputRate() / 2) << " Hz)" << bandHint << '\n';
      return 2;
    }
    model.SetAfSlider(r.afPosition);
    if (r.deemph || r.hasPdbpf) {
      // The EX control window's FM options, as a user would press them.
      RxExControlModel ex(engine_, index);
      if (r.deemph) ex.SetDeemph(true);
      if (r.hasPdbpf) {
        ex.SetPdbpfHigh(r.pdbpfHighHz);
        ex.SetPdbpfLow(r.pdbpfLowHz);
        ex.SetPdbpf(true);
      }
    }
    // Start the AGC from its ceiling: the first second is not spent climbing.
    v.RestartAgc();
    // --meter-json: a line every 0.1 s of input, whatever the pace.
    if (o.meterJson) v.SetMeterReadingInterval(kMeterLineIntervalS);
  }
  return 0;
}

bool ReceiverSession::Open() {
  // Outside requests (CAT) reach a receiver through its control model (Tick).
  catServers_.resize(static_cast<std::size_t>(engine_.VrxCount()));
  for (const CatServerRequest& c : options_.cats) {
    RXbase& v = engine_.Vrx(c.vrx);
    RXbase::CatPort port;
    port.enabled = true;
    port.deviceName = c.port;
    // The CAT port stores the baud rate as its position in kCatBaudRates, not as the rate itself.
    port.baudIndex = static_cast<int>(std::find(kCatBaudRates.begin(), kCatBaudRates.end(), c.baudRate) -
                                      kCatBaudRates.begin());
    v.SetCatPort(port);
    const CAT_KWdecode::ConnectResult r = CAT_KWdecode::Connect(v, catServers_[c.vrx]);
    // Success is judged by whether Connect filled the slot; the result only supplies the warning
    // text.
    if (!catServers_[c.vrx]) {
      err_ << "zelvar-rx: " << r.warning;
      // Servers opened for earlier requests stay in place; Close releases them.
      return false;
    }
    // Logging and decoding programs connect to this path.
    err_ << "CAT vrx=" << c.vrx << " port=" << catServers_[c.vrx]->PortPath() << std::endl;
    // The stable name of a pseudo-terminal (numbered when another receiver holds the plain one).
    if (const std::string& link = catServers_[c.vrx]->LinkPath(); !link.empty()) {
      err_ << "CAT vrx=" << c.vrx << " link=" << link << std::endl;
    }
  }
  return true;
}

void ReceiverSession::Tick() {
  if (options_.meterJson) ReportMeters();
  for (auto& model : models_) model->Tick();
  if (options_.rdsJson) ReportRds(false);
}

void ReceiverSession::ReportMeters() {
  // A member vector is reused so its storage survives from tick to tick.
  meterLines_.clear();
  std::array<RXbase::MeterReading, 64> taken;
  for (int k = 0; k < engine_.VrxCount(); ++k) {
    RXbase& v = engine_.Vrx(k);
    // Drains each receiver in batches of up to 64 until it has no readings left.
    for (int n; (n = v.TakeMeterReadings(taken.data(), static_cast<int>(taken.size()))) > 0;) {
      for (int i = 0; i < n; ++i) meterLines_.emplace_back(k, taken[static_cast<std::size_t>(i)]);
    }
  }
  // Readings from different receivers are merged into input-time order; the stable sort keeps
  // receiver order for equal times. A line looks like
  // {"vrx":0,"t":4.50,"dbm":-73.2,"freq":98100000}.
  std::stable_sort(meterLines_.begin(), meterLines_.end(),
                   [](const auto& a, const auto& b) { return a.second.inputSeconds < b.second.inputSeconds; });
  for (const auto& [k, r] : meterLines_) {
    char line[160];
    std::snprintf(line, sizeof line, "{\"vrx\":%d,\"t\":%.2f,\"dbm\":%.1f,\"freq\":%lld}", k, r.inputSeconds,
                  SMeterDbm(r.sMeterLevel), static_cast<long long>(r.frequencyHz));
    out_ << line << '\n';
  }
  if (!meterLines_.empty()) out_.flush();
}

void ReceiverSession::Close() {
  // After a first Close both vectors are empty, so the call from the destructor returns here.
  if (catServers_.empty() && models_.empty()) return;
  // A reply the client did not read in time, or bytes it sent faster than they were
  // decoded, are commands it saw go unanswered: say so rather than leave it unexplained.
  for (std::size_t k = 0; k < catServers_.size(); ++k) {
    if (!catServers_[k]) continue;
    if (const std::uint64_t n = catServers_[k]->DroppedReplies(); n > 0) {
      err_ << "CAT vrx=" << k << ": " << n << " replies dropped\n";
    }
    if (const std::uint64_t n = catServers_[k]->DroppedInputBytes(); n > 0) {
      err_ << "CAT vrx=" << k << ": " << n << " received bytes dropped\n";
    }
  }
  for (auto& server : catServers_) server.reset();
  catServers_.clear();
  models_.clear();
  // The engine is still running here, so readings and RDS changes since the last Tick still get
  // printed.
  if (options_.meterJson) ReportMeters();
  if (options_.rdsJson) ReportRds(true);
}

void ReceiverSession::ReportRds(bool final) {
  for (std::size_t k = 0; k < options_.vrxs.size(); ++k) {
    // Only receivers requested in broadcast FM report RDS; the others are skipped every time.
    if (!IsBroadcastFm(options_.vrxs[k].mode, options_.vrxs[k].fmSubMode)) continue;
    RXbase& v = engine_.Vrx(static_cast<int>(k));
    const RdsVrxFields fields = v.RdsFieldsNow();
    const RXbase::FmStatus status = v.FmStatusNow();
    // A final call prints every such receiver, changed or not, and still updates its tracker.
    if (rdsTrackers_[k].Changed(fields, status.rdsSync) || final) {
      out_ << RdsJsonLine(static_cast<int>(k), v.InputSeconds(), fields, status, final) << '\n';
    }
  }
  out_.flush();
}

}  // namespace zv
