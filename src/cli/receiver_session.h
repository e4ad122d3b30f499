#pragma once

// What `play` and `live` share once the engine has a source: the receivers set up from the
// --vrx requests through each receiver's control model (the model the desktop program's
// panel uses, so a receiver set up here plays what the panel would play), the CAT servers,
// and the loop that reports meters and RDS as JSON lines until the input ends or the time
// is up.

#include <iosfwd>
#include <memory>
#include <vector>

#include "app/rx_control_model.h"
#include "vrx/wav_audio_sink.h"
#include "cli/cli_options.h"
#include "cli/rds_json.h"
#include "engine/input_engine.h"
#include "riglink/cat_kw_decode.h"

namespace zv {

// Makes the folder an option names (--audio-out, --record) with its parents; when it cannot
// be made, says which and why on `err` ("zelvar-rx: cannot make the folder x/y for
// --record: Not a directory") and returns false.
bool MakeOutputFolder(const std::string& dir, const char* option, std::ostream& err);

// Audio outputs that write each receiver's audio to DIR/vrx<N>.wav (DIR must exist).
InputEngine::OutputFactory WavSinkFactory(const std::string& dir, WavAudioSink::Pacing pacing, Notifier& notifier);

class ReceiverSession {
 public:
  static constexpr double kMeterLineIntervalS = 0.1;  // --meter-json, seconds of input

  ReceiverSession(InputEngine& engine, const CliOptions& options, std::ostream& out, std::ostream& err);
  ~ReceiverSession();

  // Before the engine starts: the receivers of the --vrx requests (adding VRXs as needed),
  // each with its control model, set up as the panel's buttons would: the mode and submode
  // buttons, then the given filter or a preset (the first; the widest for broadcast FM,
  // whose stereo subcarrier and RDS lie up to 60 kHz out). The frequency is placed inside
  // the band around the LO, which the command line fixes. 0, or 2 with a message naming the
  // receiver when a request cannot be met (a mode the input rate cannot carry, a frequency
  // outside the band).
  //   sourceName : "the file" or "the input", for the messages
  //   bandHint   : what may help when a frequency lies outside the band (appended)
  int ConfigureReceivers(const char* sourceName, const std::string& bandHint = {});
  // After the engine has started: the CAT servers ("CAT vrx=N port=PATH" on err for each).
  // False with a message when a CAT port cannot be opened.
  bool Open();
  // One pass of the 20 ms loop: control models, meter and RDS lines.
  void Tick();
  // Before the engine stops: CAT servers closed; then the last meter and RDS lines.
  void Close();

 private:
  // Every meter reading the receivers took since the last call, one JSON line each, in
  // order of input time.
  void ReportMeters();
  void ReportRds(bool final);

  InputEngine& engine_;
  const CliOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
  RxControlShared shared_;
  std::vector<std::unique_ptr<RxControlModel>> models_;
  std::vector<std::unique_ptr<CAT_KWdecode>> catServers_;
  std::vector<RdsChangeTracker> rdsTrackers_;
  std::vector<std::pair<int, RXbase::MeterReading>> meterLines_;  // reused by ReportMeters
};

}  // namespace zv
