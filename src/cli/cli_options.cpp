/*
 * Turns the command line into CliOptions. ParseCliOptions takes the first word as a sub-command
 * from kCommands, or rewrites "demo" as a live command line. Each Parse function checks the words
 * its command needs, then passes the rest to WalkOptions with an OptionSyntax built by a Syntax
 * function. That syntax holds an OptionTable whose entries write straight into CliOptions fields,
 * an optional handler for bare words, and a final check that returns an error text. CommandHelps
 * builds each command's help from the same Syntax functions on a default CliOptions, so help and
 * defaults come from one table.
 */
#include "cli/cli_options.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <span>

#include "cli/option_table.h"
#include "dsp/modes.h"
#include "engine/input_engine.h"
#include "riglink/cat_kw_decode.h"
#include "spectrum/palette.h"
#include "spectrum/spectrum_engine.h"
#include "vrx/rx_base.h"

namespace zv {
namespace {

// Each char is cast to unsigned char before toupper, because a negative char value is undefined
// behaviour there.
std::string Upper(std::string_view s) {
  std::string u(s);
  std::transform(u.begin(), u.end(), u.begin(), [](unsigned char c) { return std::toupper(c); });
  return u;
}

// The match ignores case through Upper; mode and sub are written only on a match. FM and NFM both
// give kModeFm with kNfm.
bool ModeByName(std::string_view name, int& mode, int& sub) {
  static const struct { const char* name; int mode; int sub; } kNames[] = {
      {"AM", kModeAm, kNfm},   {"SAM", kModeSam, kNfm},   {"DSB", kModeDsb, kNfm},
      {"LSB", kModeLsb, kNfm}, {"USB", kModeUsb, kNfm},   {"CW", kModeCw, kNfm},
      {"USER", kModeUser, kNfm}, {"FM", kModeFm, kNfm},   {"NFM", kModeFm, kNfm},
      {"MFM", kModeFm, kMfm},  {"WFM", kModeFm, kWfm},    {"SWFM", kModeFm, kSwfm},
  };
  const std::string u = Upper(name);
  for (const auto& n : kNames) {
    if (u == n.name) {
      mode = n.mode;
      sub = n.sub;
      return true;
    }
  }
  return false;
}

}  // namespace

const std::vector<std::string_view>& BenchSuites() {
  static const std::vector<std::string_view> suites = {"primitives", "chain", "spectrum"};
  return suites;
}

// Splits on commas into key=value items; keys ignore case, values stay as written. A repeated key
// overwrites the earlier one. "vrx=2,port=pty" sets vrx 2 and port "pty" and leaves the baud rate
// at its default. Returns an empty string on success.
std::string ParseCatRequest(std::string_view text, CatServerRequest& out) {
  out = CatServerRequest{};
  bool havePort = false;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    // A trailing comma empties the text and ends the loop, but an empty item such as in "a,,b"
    // fails with "expected key=value".
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    const std::size_t eq = item.find('=');
    if (eq == std::string_view::npos) return "expected key=value, got '" + std::string(item) + "'";
    const std::string key = Upper(item.substr(0, eq));
    const std::string_view value = item.substr(eq + 1);
    double number = 0.0;
    if (key == "VRX") {
      // The floor test rejects fractions: 2.5 fails, as do values outside 0 to 15.
      if (!ToNumber(value, number) || number != std::floor(number) || number < 0 || number > 15) {
        return "vrx must be a receiver number 0 ... 15, not '" + std::string(value) + "'";
      }
      out.vrx = static_cast<int>(number);
    } else if (key == "PORT") {
      if (value.empty()) return "port needs a device name, a path or pty";
      out.port = value;
      havePort = true;
    } else if (key == "BAUD") {
      // The baud value must equal an entry of kCatBaudRates; the error lists all of them.
      if (!ToNumber(value, number) || std::find(kCatBaudRates.begin(), kCatBaudRates.end(), number) == kCatBaudRates.end()) {
        std::string rates;
        for (const int rate : kCatBaudRates) rates += (rates.empty() ? "" : ", ") + std::to_string(rate);
        return "baud must be one of " + rates;
      }
      out.baudRate = static_cast<int>(number);
    } else {
      return "unknown CAT setting '" + std::string(item.substr(0, eq)) + "'";
    }
  }
  if (!havePort) return "a CAT server needs port=NAME (or port=pty)";
  return {};
}

// Uses the same splitting as ParseCatRequest. freq and mode are required, and af, filter, deem and
// pdbpf are optional. "freq=7080000,mode=am,filter=-3000:3000" is accepted with a filter from
// -3000 to 3000 Hz.
std::string ParseVrxRequest(std::string_view text, VrxRequest& out) {
  out = VrxRequest{};
  bool haveFreq = false, haveMode = false;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    const std::size_t eq = item.find('=');
    if (eq == std::string_view::npos) return "expected key=value, got '" + std::string(item) + "'";
    const std::string key = Upper(item.substr(0, eq));
    const std::string_view value = item.substr(eq + 1);
    if (key == "FREQ") {
      if (!ToNumber(value, out.frequencyHz) || out.frequencyHz < 0 || out.frequencyHz > 2e9) {
        return "freq must be a frequency in Hz (0 ... 2000000000), not '" + std::string(value) + "'";
      }
      haveFreq = true;
    } else if (key == "MODE") {
      if (!ModeByName(value, out.mode, out.fmSubMode)) return "unknown mode '" + std::string(value) + "'";
      haveMode = true;
    } else if (key == "AF") {
      double af = 0;
      if (!ToNumber(value, af) || af < 0 || af > 218 || af != std::floor(af)) {
        return "af must be the AF slider's position 0 ... 218, not '" + std::string(value) + "'";
      }
      out.afPosition = static_cast<int>(af);
    } else if (key == "FILTER") {
      // The value splits at the first colon. Negative edges are allowed because they are offsets
      // from the carrier, while "3000:-3000" fails LOW < HIGH.
      const std::size_t colon = value.find(':');
      double lo = 0, hi = 0;
      if (colon == std::string_view::npos || !ToNumber(value.substr(0, colon), lo) ||
          !ToNumber(value.substr(colon + 1), hi) || !(lo < hi)) {
        return "filter must be LOW:HIGH in Hz with LOW < HIGH, not '" + std::string(value) + "'";
      }
      out.hasFilter = true;
      out.filterLowHz = static_cast<float>(lo);
      out.filterHighHz = static_cast<float>(hi);
    } else if (key == "DEEM") {
      const std::string on = Upper(value);
      if (on != "ON" && on != "OFF") return "deem must be on or off, not '" + std::string(value) + "'";
      out.deemph = on == "ON";
    } else if (key == "PDBPF") {
      const std::size_t colon = value.find(':');
      double lo = 0, hi = 0;
      // For example, "300:3000" passes, but "5:3000" fails because LOW is below 10.
      if (colon == std::string_view::npos || !ToNumber(value.substr(0, colon), lo) ||
          !ToNumber(value.substr(colon + 1), hi) || !(lo >= 10 && lo <= 2950) || !(hi >= 100 && hi <= 5950) ||
          !(lo < hi)) {
        return "pdbpf must be LOW:HIGH in Hz, LOW 10 ... 2950 below HIGH 100 ... 5950, not '" +
               std::string(value) + "'";
      }
      out.hasPdbpf = true;
      out.pdbpfLowHz = static_cast<float>(lo);
      out.pdbpfHighHz = static_cast<float>(hi);
    } else {
      return "unknown receiver setting '" + std::string(item.substr(0, eq)) + "'";
    }
  }
  if (!haveFreq) return "a receiver needs freq=HZ";
  if (!haveMode) return "a receiver needs mode=...";
  // These cross-checks run after the whole list, so key order does not matter: "deem=on,mode=NFM"
  // passes.
  const bool narrowFm = out.mode == kModeFm && (out.fmSubMode == kNfm || out.fmSubMode == kMfm);
  if (out.deemph && !narrowFm) return "deem is the NFM and MFM de-emphasis";
  // WFM is allowed here, but SWFM is not.
  if (out.hasPdbpf && !(narrowFm || (out.mode == kModeFm && out.fmSubMode == kWfm))) {
    return "pdbpf is the band-pass of NFM, MFM and WFM";
  }
  return {};
}

// A live command line. ParseCliOptions appends the user's words after it, so the user's options
// come later and win.
std::vector<std::string_view> DemoArguments() {
  return {"live",   "--extio",    "sim",        "--lo",      "7400000",       "--vrx",
          "freq=7080000,mode=AM",  "--vrx",      "freq=7105000,mode=USB", "--vrx",
          "freq=7700000,mode=SWFM", "--audio-out", "zelvar-demo", "--rds-json", "--seconds", "30"};
}

namespace {

using Action = CliOptions::Action;
using Words = std::span<const std::string_view>;

// Options that several sub-commands share.
CliOption SeekOption(double& target) {
  // The upper bound 0.999999 keeps the start fraction below 1.
  return {"--seek", "X", NumberValue{&target, 0.0, 0.999999}, "start at fraction X (0 ... <1) of the file"};
}
CliOption SecondsOption(double& target, std::string_view help = "stop after N seconds of input") {
  return {"--seconds", "N", NumberValue{&target, 0.001, 1e7}, help};
}
CliOption FrequencyOption(std::string_view name, double& target, std::string_view help) {
  return {name, "HZ", NumberValue{&target, 0.0, 2e9}, help};
}
CliOption LoOption(double& target) {
  return FrequencyOption("--lo", target, "centre frequency for files that carry none");
}

// The receivers of play and live: at most kMaxVrx, and each --cat serves one of them.
std::string ReceiverCountCheck(const CliOptions& o) {
  if (o.vrxs.size() > static_cast<std::size_t>(kMaxVrx)) return "at most " + std::to_string(kMaxVrx) + " receivers";
  return {};
}
std::string CatReceiverCheck(const CliOptions& o) {
  // For example, with two --vrx and then --cat vrx=3 and --cat vrx=5, the error names receiver 5.
  for (auto cat = o.cats.rbegin(); cat != o.cats.rend(); ++cat) {  // the last one is told
    if (cat->vrx >= static_cast<int>(o.vrxs.size())) {
      return "--cat names receiver " + std::to_string(cat->vrx) + ", which was not asked for";
    }
  }
  return {};
}

// What play and live both take.
OptionTable ReceiverOptions(CliOptions& o) {
  // Each --vrx or --cat is parsed by ParseVrxRequest or ParseCatRequest into o.vrxs or o.cats; a
  // parse error text becomes the option's error.
  return {
      {"--vrx", "SETTINGS", ListItem(o.vrxs, ParseVrxRequest),
       "a receiver: freq=HZ (absolute),mode=AM|SAM|DSB|LSB|USB|CW|USER|\n"
       "NFM|MFM|WFM|SWFM (FM = NFM)[,filter=LOW:HIGH (Hz from the carrier)]\n"
       "[,af=0...218 (the AF slider; 80)][,deem=on|off (NFM, MFM de-emphasis)]\n"
       "[,pdbpf=LOW:HIGH (NFM, MFM, WFM audio band-pass in Hz; off)]"},
      {"--audio-out", "DIR", TextValue{&o.audioOutDir}, "folder for the audio files (created if missing)"},
      SecondsOption(o.seconds),
      LoOption(o.loHz),
      {"--meter-json", "", FlagValue{&o.meterJson},
       "S-meter and frequency of every receiver as JSON lines on standard output"},
      {"--cat", "SETTINGS", ListItem(o.cats, ParseCatRequest),
       "a Kenwood-style CAT server for a receiver: vrx=N,port=NAME[,baud=RATE];\n"
       "NAME is pty (a new pseudo-terminal, its path printed on standard\n"
       "error as \"CAT vrx=N port=PATH\"), COMn (/dev/ttyS(n-1)), a name\n"
       "under /dev (ttyUSB0) or a path; RATE 1200 ... 128000 (57600)"},
      {"--rds-json", "", FlagValue{&o.rdsJson},
       "RDS of every WFM/SWFM receiver as JSON lines on standard output,\n"
       "one whenever PI, PS, RT, PTY, AF or the counters change, and a\n"
       "last one with \"final\":true"},
  };
}

OptionSyntax PlaySyntax(CliOptions& o) {
  OptionTable options = ReceiverOptions(o);
  options.insert(options.end(), {
      {"--realtime", "", FlagValue{&o.realtime}, "pace like a sound card (default: as fast as possible)"},
      {"--loop", "", FlagValue{&o.loop}, "start again at the end of the file"},
      SeekOption(o.seek),
  });
  // The checks run in this order and the first failure is returned. For example, no --vrx is
  // reported before a missing --audio-out.
  return {std::move(options), {}, [&o] {
            if (o.vrxs.empty()) return std::string("play needs at least one --vrx");
            if (std::string error = ReceiverCountCheck(o); !error.empty()) return error;
            if (o.audioOutDir.empty()) return std::string("play needs --audio-out DIR");
            return CatReceiverCheck(o);
          }};
}

// A sound-card device: its number in the device list, or the system's default (-1).
CustomValue DeviceValue(int& target) {
  // "default" leaves id at -1, so target becomes -1. Otherwise only whole numbers from 0 to 1000
  // are accepted.
  return {[&target](std::string_view option, std::string_view value) {
    double id = -1.0;
    if (value != "default" && (!ToNumber(value, id) || id < 0 || id != std::floor(id) || id > 1000)) {
      return std::string(option) + " takes a device number (see live --list-devices) or default";
    }
    target = static_cast<int>(id);
    return std::string();
  }};
}

// The sound-card rates are those of the rate menu.
std::string MenuRate(int rateSps) {
  // An empty result accepts the rate; otherwise the text lists kMenuRates for the error.
  if (std::find(std::begin(kMenuRates), std::end(kMenuRates), rateSps) != std::end(kMenuRates)) return {};
  std::string rates;
  for (const int rate : kMenuRates) rates += (rates.empty() ? "" : ", ") + std::to_string(rate);
  return "one of " + rates;
}

OptionSyntax LiveSyntax(CliOptions& o) {
  LiveOptions& live = o.live;
  OptionTable options = ReceiverOptions(o);
  options.insert(options.end(), {
      {"--extio", "NAME", TextValue{&live.extio},
       "the hardware driver ExtIO_NAME.so from the program's folder or\n"
       "$ZELVAR_PLUGIN_DIR (sim: the built-in simulated receiver)"},
      {"--record", "DIR", TextValue{&live.recordDir},
       "record the IQ input into DIR (Zelvar_<UTC>Z_<LO>kHz.wav, chained)"},
      {"--max-mb", "N", WholeValue{&live.maxFileMiB, 64, 4096},
       "recording files roll over at N MiB, {range} ({default})"},
      {"--input-device", "N|default", DeviceValue(live.inputDevice), "sound-card input (see --list-devices)"},
      {"--audio-device", "N|default", DeviceValue(live.outputDevice), "sound-card output for every receiver"},
      {"--rate", "R", WholeValue{&live.rateSps, 8000, 192000, MenuRate}, "sound-card input rate ({default})"},
      {"--jack", "", FlagValue{&live.jack}, "the JACK server carries the IQ input and VRX 0's audio"},
      {"--list-devices", "", FlagValue{&live.listDevices}, "the sound-card devices and JACK servers, then exit"},
  });
  return {std::move(options), {}, [&o] {
            // A --cat beyond the receivers is told even when the receivers are missing.
            if (std::string error = CatReceiverCheck(o); !error.empty()) return error;
            // --list-devices only lists and exits, so the receiver requirements are skipped, but a
            // bad --cat is still reported.
            if (o.live.listDevices) return std::string();
            if (o.vrxs.empty()) return std::string("live needs at least one --vrx");
            if (o.live.jack && !o.live.extio.empty()) return std::string("--jack and --extio are two different inputs");
            return ReceiverCountCheck(o);
          }};
}

// For positive n, n & (n-1) is zero only for powers of two: 4096 & 4095 is 0, while 3000 & 2999 is
// not.
std::string PowerOfTwo(int n) { return (n & (n - 1)) == 0 ? "" : "a power of two ({range})"; }
// The range already limits the value to 1 to 4, so only 3 needs rejecting.
std::string OneTwoOrFour(int n) { return n == 3 ? "1, 2 or 4" : ""; }

OptionSyntax SpectrogramSyntax(CliOptions& o) {
  SpectrogramOptions& sg = o.spectrogram;
  return {{
              {"--out", "FILE.png", TextValue{&sg.out}, "the picture"},
              {"--width", "PX", WholeValue{&sg.width, 64, 2048}, "width in pixels, {range} ({default})"},
              {"--height", "N", WholeValue{&sg.height, 1, 100000},
               "lines; default one per 0.1 s of the file, at most 1000"},
              {"--fft", "N", WholeValue{&sg.fftSize, 512, 32768, PowerOfTwo},
               "FFT size, {range}, at least the width (default: the band fits)"},
              FrequencyOption("--from", sg.fromHz, "the lowest frequency to show (absolute), with --to"),
              FrequencyOption("--to", sg.toHz, "the highest frequency to show (absolute), with --from"),
              {"--window", "NAME", NamedValue{&sg.window, kSpectrumWindowCount, SpectrumWindowName},
               "{names} ({default})"},
              {"--segments", "N", WholeValue{&sg.segments, 1, 4, OneTwoOrFour},
               "window length in FFT lengths: 1, 2 or 4 ({default})"},
              {"--palette", "NAME", NamedValue{&sg.palette, kPaletteCount, PaletteName}, "{names} ({default})"},
              {"--avg", "N", WholeValue{&sg.averaging, 1, 4096}, "spectrum averaging count, {range} ({default})"},
              {"--marks", "S", WholeValue{&sg.markIntervalS, 1, 86400},
               "time marks every S seconds (default: chosen from the height)"},
              SeekOption(sg.seek),
              SecondsOption(sg.seconds),
              LoOption(sg.loHz),
          },
          {},
          [&sg] {
            if (sg.out.empty()) return "spectrogram needs --out FILE.png";
            // A negative value counts as not given; --from and --to must be both given or both
            // absent.
            if ((sg.fromHz >= 0.0) != (sg.toHz >= 0.0)) return "--from and --to go together";
            if (sg.fromHz >= 0.0 && !(sg.fromHz < sg.toHz)) return "--from must be below --to";
            return "";
          }};
}

// Index 0 is hf and any other is fm; NamedValue offers only the two.
const char* SynthPlanName(int index) { return index == 0 ? "hf" : "fm"; }

// --cn counts as given when synthCnDb is finite, and then requires synthPlan 1 (fm).
OptionSyntax SynthSyntax(CliOptions& o) {
  return {{
      SecondsOption(o.seconds, "length of the band (5)"),
      {"--band", "NAME", NamedValue{&o.synthPlan, 2, SynthPlanName},
       "{names}: short wave around 7.1 MHz, or broadcast FM around 98.5 MHz\n"
       "with RDS ({default})"},
      {"--rate", "R", WholeValue{&o.synthRateSps, 8000, 10000000},
       "samples/s, 8000 ... 10000000 (hf: 96000, fm: 250000; 1000000\n"
       "takes in all three FM stations)"},
      FrequencyOption("--lo", o.loHz, "the band's centre (hf: 7100000, fm: 98500000)"),
      {"--cn", "DB", NumberValue{&o.synthCnDb, -10.0, 80.0},
       "fm: noise for this carrier-to-noise ratio of the stations in 200 kHz,\n"
       "-10 ... 80 dB (none: a faint floor, 66 dB at 250000 samples/s)"},
  },
          {},
          [&o] { return std::isfinite(o.synthCnDb) && o.synthPlan != 1 ? "--cn is for --band fm" : ""; }};
}

// After the verb: KEY, and --yes with reset.
OptionSyntax SettingsSyntax(CliOptions& o) {
  SettingsOptions& settings = o.settings;
  return {{
              {"--yes", "", CustomValue{[&settings](std::string_view option, std::string_view) {
                 // --yes is accepted only after reset; after dump it is reported as an unknown
                 // option.
                 if (!settings.reset) return UnknownOption(option);
                 settings.yes = true;
                 return std::string();
               }},
               "reset without asking"},
          },
          [&settings](std::string_view key) {
            // Only the first bare word becomes KEY. A second one returns false, so it is not taken
            // as a key.
            if (!settings.key.empty()) return false;
            settings.key = key;
            return true;
          }};
}

// Maps the word after "bank" to a verb; the final check of BankSyntax also uses it to name the
// verb in its error.
constexpr struct {
  std::string_view word;
  BankOptions::Verb verb;
} kBankVerbs[] = {{"import-eibi", BankOptions::Verb::kImportEiBi},
                  {"import-perseus", BankOptions::Verb::kImportPerseus},
                  {"show", BankOptions::Verb::kShow}};

// After the verb and its file: --out for the imports, --freq for show.
OptionSyntax BankSyntax(CliOptions& o) {
  BankOptions& bank = o.bank;
  // Each option reads bank.verb when it is called. ParseBank sets the verb before WalkOptions, so
  // --out and --freq see the right one.
  const auto show = [&bank] { return bank.verb == BankOptions::Verb::kShow; };
  return {{
              {"--out", "BANK.zvb", CustomValue{[&bank, show](std::string_view option, std::string_view value) {
                 if (show()) return UnknownOption(option);
                 bank.out = value;
                 return std::string();
               }},
               "the bank an import writes"},
              {"--freq", "HZ", CustomValue{[&bank, show](std::string_view option, std::string_view value) {
                 if (!show()) return UnknownOption(option);
                 // The range is 0 to 9999999999 Hz, and the value is written to bank.freqHz before
                 // it is checked.
                 if (!ToNumber(value, bank.freqHz) || bank.freqHz < 0 || bank.freqHz > 9999999999.0) {
                   return std::string(option) + " takes a frequency in hertz, not '" + std::string(value) + "'";
                 }
                 return std::string();
               }},
               "show: only the memories on that frequency (whole hertz)"},
          },
          {},
          [&bank, show] {
            // show needs no --out. Each import does, and its error names it by its word, such as
            // "import-eibi needs --out BANK.zvb".
            if (show() || !bank.out.empty()) return std::string();
            for (const auto& v : kBankVerbs) {
              if (v.verb == bank.verb) return std::string(v.word) + " needs --out BANK.zvb";
            }
            return std::string();
          }};
}

std::string SuiteList() {
  std::string list;
  for (const std::string_view suite : BenchSuites()) list += (list.empty() ? "" : ", ") + std::string(suite);
  return list;
}

// Without a sub-command.
OptionSyntax TopLevelSyntax(CliOptions& o) {
  return {{
      {"--bench", "SUITE", CustomValue{[&o](std::string_view, std::string_view suite) {
         const auto& suites = BenchSuites();
         if (std::find(suites.begin(), suites.end(), suite) == suites.end()) {
           return "unknown benchmark suite '" + std::string(suite) + "' (known: " + SuiteList() + ")";
         }
         o.action = Action::kBench;
         o.benchSuite = suite;
         return std::string();
       }},
       "run a throughput benchmark and print one JSON object per line;\n"
       "SUITE: primitives (signal kernels), chain (one receiver\n"
       "per mode at 48000, 192000 and 2048000 samples/s) or spectrum\n"
       "(spectrum passes and the load of 16 receivers' spectra)",
       "a suite name (" + SuiteList() + ")", true},
      {"--bench-time", "S", NumberValue{&o.benchSeconds, 0.001, 60.0},
       "seconds to measure each benchmark case (default {default})"},
      {"--version", "", CustomValue{[&o](std::string_view, std::string_view) {
         o.action = Action::kVersion;
         return std::string();
       }},
       "show the version and exit"},
  }};
}

// The sub-commands. Each gets the whole line, its own name first.
WalkEnd ParseFileCommand(Words args, CliOptions& o, Action action, OptionSyntax (*syntax)(CliOptions&)) {
  // The second word must be the file, not an option: "play --vrx ..." fails with "play needs a WAV
  // file". Options are read from the third word on.
  if (args.size() < 2 || args[1].starts_with("--")) return {.error = std::string(args[0]) + " needs a WAV file"};
  o.action = action;
  o.file = args[1];
  return WalkOptions(args.subspan(2), syntax(o));
}
WalkEnd ParsePlay(Words args, CliOptions& o) { return ParseFileCommand(args, o, Action::kPlay, PlaySyntax); }
WalkEnd ParseSynth(Words args, CliOptions& o) { return ParseFileCommand(args, o, Action::kSynth, SynthSyntax); }
WalkEnd ParseSpectrogram(Words args, CliOptions& o) {
  return ParseFileCommand(args, o, Action::kSpectrogram, SpectrogramSyntax);
}

// live takes no file, so its options start right after the command word.
WalkEnd ParseLive(Words args, CliOptions& o) {
  o.action = Action::kLive;
  return WalkOptions(args.subspan(1), LiveSyntax(o));
}

// settings dump [KEY] | settings reset [KEY] [--yes]
WalkEnd ParseSettings(Words args, CliOptions& o) {
  o.action = Action::kSettings;
  // The verb is checked first, and reset is recorded before WalkOptions so --yes can see it.
  if (args.size() < 2 || (args[1] != "dump" && args[1] != "reset")) return {.error = "settings needs dump or reset"};
  o.settings.reset = args[1] == "reset";
  return WalkOptions(args.subspan(2), SettingsSyntax(o));
}

// bank import-eibi FILE --out BANK | bank import-perseus FILE --out BANK | bank show BANK [--freq HZ]
WalkEnd ParseBank(Words args, CliOptions& o) {
  o.action = Action::kBank;
  // The lambda checks args.size() so args[1] is never read on a one-word line; the search then
  // ends at end().
  const auto verb = std::find_if(std::begin(kBankVerbs), std::end(kBankVerbs),
                                 [&](const auto& v) { return args.size() > 1 && args[1] == v.word; });
  // A verb, then a file that is not an option, are both required before options are read from the
  // fourth word on.
  if (args.size() < 3 || args[2].starts_with("--") || verb == std::end(kBankVerbs)) {
    return {.error = "bank needs import-eibi FILE.csv, import-perseus FILE.txt or show FILE.zvb"};
  }
  o.bank.verb = verb->verb;
  o.bank.file = args[2];
  return WalkOptions(args.subspan(3), BankSyntax(o));
}

constexpr struct {
  std::string_view name;
  WalkEnd (*parse)(Words args, CliOptions& o);
} kCommands[] = {{"play", ParsePlay},         {"synth", ParseSynth},       {"spectrogram", ParseSpectrogram},
                 {"live", ParseLive},         {"settings", ParseSettings}, {"bank", ParseBank}};

}  // namespace

namespace {

// One sub-command's part of the help: its usage lines, what it does, its options.
struct CommandHelp {
  std::string_view name;
  std::string usage;  // the lines after "Usage: "
  std::string text;   // description and option lines
};

std::vector<CommandHelp> CommandHelps() {
  // Syntax functions built on a default CliOptions give the values that {default} in the help
  // shows.
  CliOptions defaults;  // what {default} shows
  const OptionTable play = PlaySyntax(defaults).options;
  return {
      {"play", "zelvar-rx play FILE.wav --vrx SETTINGS [--vrx SETTINGS]... --audio-out DIR [OPTION]...\n",
       "play: receive from an IQ WAV file, one 48 kHz stereo WAV per receiver (DIR/vrx<N>.wav)\n" +
           HelpLines(play)},
      {"synth", "zelvar-rx synth FILE.wav [--band hf|fm] [--rate R] [--lo HZ] [--seconds N] [--cn DB]\n",
       "synth: write a test band. hf (96000 samples/s around 7.1 MHz): AM at 7.080 MHz,\n"
       "  USB at 7.105 MHz (1500 Hz tone), NFM at 7.125 MHz (700 Hz tone); fm (250000\n"
       "  samples/s around 98.5 MHz): a stereo station with RDS, PS \"ZELVAR  \"\n" +
           HelpLines(SynthSyntax(defaults).options)},
      {"spectrogram", "zelvar-rx spectrogram FILE.wav --out PICTURE.png [OPTION]...\n",
       "spectrogram: a waterfall picture of a recording, with a frequency scale (kHz) and time\n"
       "  marks; the oldest line at the top\n" +
           HelpLines(SpectrogramSyntax(defaults).options, play, "play")},
      {"settings", "zelvar-rx settings dump [KEY] | settings reset [KEY] [--yes]\n",
       "settings: the stored settings (the store is $ZELVAR_HOME/registry.sqlite3, by default\n"
       "  ~/.config/zelvar/): dump shows the tree from KEY (default the program's root) with\n"
       "  the records decoded; reset deletes KEY and everything under it after asking\n" +
           HelpLines(SettingsSyntax(defaults).options)},
      {"live", "zelvar-rx live --vrx SETTINGS [--vrx SETTINGS]... [OPTION]...\n",
       "live: receive from the sound card (IQ on its left/right inputs), a JACK server or a\n"
       "  hardware driver plugin, each receiver's audio on a sound card (with --jack: VRX 0\n"
       "  on the server, with --audio-out: WAV files instead); stops on Ctrl-C\n" +
           HelpLines(LiveSyntax(defaults).options, play, "play")},
      {"demo", "zelvar-rx demo [OPTION]...\n",
       "demo: live from the built-in simulated receiver (ExtIO_sim.so) at 2048000 samples/s\n"
       "  around 7.4 MHz: receivers on AM 7.080 MHz, USB 7.105 MHz and stereo FM with RDS on\n"
       "  7.700 MHz, audio in zelvar-demo/vrx<N>.wav, RDS as JSON lines, for 30 s; any live\n"
       "  option may follow (--seconds N, --audio-out DIR, --meter-json, --record DIR ...;\n"
       "  see zelvar-rx live --help)\n"},
      {"bank",
       "zelvar-rx bank import-eibi FILE.csv --out BANK.zvb | bank import-perseus FILE.txt\n"
       "                 --out BANK.zvb | bank show BANK.zvb [--freq HZ]\n",
       "bank: memory bank files (.zvb, Windows-1252 text, CR LF): import-eibi turns an EiBi\n"
       "  schedule (CSV) into a bank, import-perseus a Perseus user list; show lists a bank's\n"
       "  memories\n" +
           HelpLines(BankSyntax(defaults).options)},
  };
}

}  // namespace

// A known command name gives that command's help alone; any other text, including empty, gives the
// whole program's help.
std::string CliUsage(std::string_view command) {
  const std::vector<CommandHelp> helps = CommandHelps();
  for (const CommandHelp& h : helps) {
    if (h.name == command) return "Usage: " + h.usage + "\n" + h.text + HelpLine("--help", "show this help and exit");
  }
  // The whole program: every usage line, then every command's part.
  std::string usage = "Usage: zelvar-rx [OPTION]...\n";
  for (const CommandHelp& h : helps) usage += "       " + h.usage;
  usage += "Headless Zelvar receiver.\n";
  for (const CommandHelp& h : helps) usage += "\n" + h.text;
  CliOptions defaults;
  return usage + "\n" + HelpLines(TopLevelSyntax(defaults).options) +
         HelpLine("--help", "show this help and exit (COMMAND --help: that command's)");
}

CliParseResult ParseCliOptions(const std::vector<std::string_view>& args) {
  CliParseResult r;
  if (args.empty()) return r;  // no arguments: show the help
  if (args[0] == "demo") {
    // The demo's own settings first; what the user adds (--seconds, --audio-out, more
    // --vrx, --meter-json, --record …) comes after them and wins.
    if (args.size() >= 2 && (args[1] == "--help" || args[1] == "-h")) {
      r.helpCommand = "demo";
      return r;
    }
    // The merged line starts with "live", so the recursive call parses it as live. A help request
    // there is renamed to demo.
    std::vector<std::string_view> live = DemoArguments();
    live.insert(live.end(), args.begin() + 1, args.end());
    r = ParseCliOptions(live);
    if (!r.helpCommand.empty()) r.helpCommand = "demo";
    // Set after parsing, so no option on the line can change it.
    r.options.live.simRateSps = kDemoSimRateSps;
    return r;
  }
  const auto command = std::find_if(std::begin(kCommands), std::end(kCommands),
                                    [&](const auto& c) { return c.name == args[0]; });
  // "COMMAND --help" right after the command, before the words it needs (a file, a verb).
  const bool helpFirst = args.size() >= 2 && (args[1] == "--help" || args[1] == "-h");
  // Three cases: help right after the first word, a known command's parser, or the whole line as
  // top-level options. An unknown first word such as "--version" falls into the third case.
  WalkEnd end = helpFirst ? WalkEnd{.help = true}
                : command != std::end(kCommands) ? command->parse(args, r.options)
                                                 : WalkOptions(args, TopLevelSyntax(r.options));
  if (end.help) {
    // Nothing else from the line is kept; helpCommand stays empty for a top-level --help.
    r.options = CliOptions{};  // help wins over everything else on the line
    if (command != std::end(kCommands)) r.helpCommand = command->name;
    return r;
  }
  // The error is empty when the line parsed without problems.
  r.error = std::move(end.error);
  return r;
}

}  // namespace zv
