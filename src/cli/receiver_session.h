#pragma once

// What `play` and `live` share once the engine has a source: the receivers set up from the
// --vrx requests, each receiver's control model, the CAT servers, and the loop that reports
// meters and RDS as JSON lines until the input ends or the time is up.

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

// Applies the --vrx requests (modes, filters, frequencies) to the engine's receivers, adding
// receivers as needed. 0, or 2 with a message naming the receiver when a request cannot be
// met (an FM mode the input rate cannot carry, a frequency outside the band).
//   sourceName : "the file" or "the input", for the messages
int ConfigureReceivers(InputEngine& engine, const CliOptions& options, const char* sourceName, std::ostream& err);

// Audio outputs that write each receiver's audio to DIR/vrx<N>.wav (the folder is made).
InputEngine::OutputFactory WavSinkFactory(const std::string& dir, WavAudioSink::Pacing pacing, Notifier& notifier);

class ReceiverSession {
 public:
  ReceiverSession(InputEngine& engine, const CliOptions& options, std::ostream& out, std::ostream& err);
  ~ReceiverSession();

  // After the engine has started: the control models and the CAT servers ("CAT vrx=N
  // port=PATH" on err for each). False with a message when a CAT port cannot be opened.
  bool Open();
  // One pass of the 20 ms loop: control models, meter and RDS lines.
  //   seconds : input time of VRX 0
  void Tick(double seconds);
  // Before the engine stops: CAT servers closed; then the final RDS lines.
  void Close();

  // Seconds of input VRX `v` has processed at the engine's rate.
  double InputSeconds(const RXbase& v) const;

 private:
  void ReportRds(bool final);

  InputEngine& engine_;
  const CliOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
  RxControlShared shared_;
  std::vector<std::unique_ptr<RxControlModel>> models_;
  std::vector<std::unique_ptr<CAT_KWdecode>> catServers_;
  std::vector<RdsChangeTracker> rdsTrackers_;
  double nextMeterS_ = 0.0;
};

}  // namespace zv
