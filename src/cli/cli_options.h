#pragma once

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "cli/bank_command.h"
#include "cli/settings_command.h"
#include "cli/spectrogram_command.h"

namespace zv {

// One receiver asked for on the command line: --vrx "freq=7074000,mode=USB,filter=200:2800".
struct VrxRequest {
  double frequencyHz = 0.0;  // absolute
  int mode = 0;              // VrxMode
  int fmSubMode = 0;
  bool hasFilter = false;    // else the mode's first preset
  float filterLowHz = 0.0f;  // relative to the carrier
  float filterHighHz = 0.0f;
  int afPosition = kCliAfPosition;  // the AF slider, 0 … 218
  bool deemph = false;       // NFM, MFM: the narrow-band de-emphasis ("DEEM")
  bool hasPdbpf = false;     // NFM, MFM, WFM: the post-detection band-pass ("PDBPF") on
  float pdbpfLowHz = 0.0f;   // its edges, 10 … 2950 and 100 … 5950 Hz
  float pdbpfHighHz = 0.0f;
  // Louder than the desktop program's first start (22, for a loudspeaker): a full-modulation
  // station in any mode peaks near −6 dBFS in the audio files, with room to spare.
  static constexpr int kCliAfPosition = 80;
};

// A CAT server asked for: --cat "vrx=0,port=pty" or --cat "vrx=1,port=ttyUSB0,baud=57600".
struct CatServerRequest {
  int vrx = 0;
  std::string port;    // "pty", "COMn", a device name under /dev, or a path
  int baudRate = 57600;
};

// A live source and its outputs: zelvar-rx live.
struct LiveOptions {
  int inputDevice = -1;    // sound-card input device ID, -1: the default device
  int outputDevice = -1;   // sound-card output device ID for every receiver, -1: default
  bool jack = false;       // the JACK server carries the IQ input and VRX 0's audio
  int rateSps = 48000;     // sound-card input rate (one of the rate menu's)
  bool listDevices = false;  // print the devices and exit
  std::string extio;       // a hardware driver plugin: "sim" runs ExtIO_sim.so
  std::string recordDir;   // record the IQ input into this folder (empty: no recording)
  int maxFileMiB = 2048;   // recording files roll over at this size (64 … 4096 MiB)
  // The simulated receiver's rate to use when the environment names none (0: its own).
  int simRateSps = 0;
};

// What `zelvar-rx demo` runs: the simulated receiver's band, wide enough for its short-wave
// stations and its FM station, with a receiver on an AM, an SSB and the FM station.
inline constexpr int kDemoSimRateSps = 2048000;
std::vector<std::string_view> DemoArguments();

// What the headless receiver was asked to do.
struct CliOptions {
  enum class Action { kHelp, kVersion, kBench, kPlay, kSynth, kSpectrogram, kSettings, kLive, kBank };
  Action action = Action::kHelp;
  std::string benchSuite;     // with kBench: "primitives" or "chain"
  double benchSeconds = 0.5;  // measuring time per benchmark case, 0.001 … 60 s
  // With kPlay and kSynth:
  std::string file;
  std::vector<VrxRequest> vrxs;
  std::string audioOutDir;    // one vrx<N>.wav per receiver (live: instead of the sound card)
  bool realtime = false;      // pace like a sound card
  bool loop = false;
  double seek = 0.0;          // start at this fraction of the file, 0 … <1
  double seconds = 0.0;       // play: stop after this much input (0: at the end);
                              // synth: length of the band
  double loHz = -1.0;         // centre frequency for files without one (-1: none given);
                              // synth: the band's centre (-1: the plan's)
  int synthPlan = 0;          // with kSynth: a SynthPlan
  int synthRateSps = 0;       // with kSynth: the band's rate (0: the plan's)
  double synthCnDb = INFINITY;  // with kSynth, fm: the stations' C/N in 200 kHz (inf: the
                                // plan's faint noise floor)
  bool meterJson = false;     // S-meter per VRX as JSON lines on stdout
  bool rdsJson = false;       // RDS per broadcast FM VRX as JSON lines on stdout
  std::vector<CatServerRequest> cats;  // play: CAT servers on serial ports or ptys
  SpectrogramOptions spectrogram;  // with kSpectrogram
  SettingsOptions settings;        // with kSettings
  BankOptions bank;                // with kBank
  LiveOptions live;                // with kLive
};

struct CliParseResult {
  CliOptions options;
  std::string error;  // empty when the command line was understood
  // With Action::kHelp: the sub-command whose help was asked for ("play --help"), empty
  // for the whole program's.
  std::string helpCommand;
};

// Parses the arguments after the program name. Unknown options, missing or malformed
// values and unknown benchmark suites give an error text naming the offending word.
CliParseResult ParseCliOptions(const std::vector<std::string_view>& args);

// Parses one --cat value; an empty string on success, else what is wrong.
std::string ParseCatRequest(std::string_view text, CatServerRequest& out);

// Parses one --vrx value; an empty string on success, else what is wrong.
std::string ParseVrxRequest(std::string_view text, VrxRequest& out);

// The --help text: of one sub-command ("play", "demo" …), or of the whole program for an
// empty or unknown name.
std::string CliUsage(std::string_view command = {});

// Benchmark suites that --bench accepts.
const std::vector<std::string_view>& BenchSuites();

}  // namespace zv
