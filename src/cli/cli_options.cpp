#include "cli/cli_options.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "dsp/modes.h"
#include "engine/input_engine.h"
#include "spectrum/palette.h"
#include "spectrum/spectrum_engine.h"

namespace zv {
namespace {

// A whole-string finite number, or false.
bool ToNumber(std::string_view text, double& out) {
  const std::string s(text);
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return !s.empty() && end != s.c_str() && *end == '\0' && std::isfinite(out);
}

std::string Shortest(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

std::string Upper(std::string_view s) {
  std::string u(s);
  std::transform(u.begin(), u.end(), u.begin(), [](unsigned char c) { return std::toupper(c); });
  return u;
}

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

std::string CliUsage() {
  return "Usage: zelvar-rx [OPTION]...\n"
         "       zelvar-rx play FILE.wav --vrx SETTINGS [--vrx SETTINGS]... --audio-out DIR [OPTION]...\n"
         "       zelvar-rx synth FILE.wav [--seconds N]\n"
         "       zelvar-rx spectrogram FILE.wav --out PICTURE.png [OPTION]...\n"
         "       zelvar-rx settings dump [KEY] | settings reset [KEY] [--yes]\n"
         "       zelvar-rx live --vrx SETTINGS [--vrx SETTINGS]... [OPTION]...\n"
         "       zelvar-rx demo [OPTION]...\n"
         "       zelvar-rx bank import-eibi FILE.csv --out BANK.zvb | bank import-perseus FILE.txt\n"
         "                 --out BANK.zvb | bank show BANK.zvb [--freq HZ]\n"
         "Headless Zelvar receiver.\n"
         "\n"
         "play: receive from an IQ WAV file, one 48 kHz stereo WAV per receiver (DIR/vrx<N>.wav)\n"
         "  --vrx SETTINGS  a receiver: freq=HZ (absolute),mode=AM|SAM|DSB|LSB|USB|CW|USER|\n"
         "                  NFM|MFM|WFM|SWFM (FM = NFM)[,filter=LOW:HIGH (Hz from the carrier)]\n"
         "  --audio-out DIR folder for the audio files (created if missing)\n"
         "  --realtime      pace like a sound card (default: as fast as possible)\n"
         "  --loop          start again at the end of the file\n"
         "  --seek X        start at fraction X (0 ... <1) of the file\n"
         "  --seconds N     stop after N seconds of input\n"
         "  --lo HZ         centre frequency for files that carry none\n"
         "  --meter-json    S-meter and frequency of every receiver as JSON lines on standard output\n"
         "  --cat SETTINGS  a Kenwood-style CAT server for a receiver: vrx=N,port=NAME[,baud=RATE];\n"
         "                  NAME is pty (a new pseudo-terminal, its path printed on standard\n"
         "                  error as \"CAT vrx=N port=PATH\"), COMn (/dev/ttyS(n-1)), a name\n"
         "                  under /dev (ttyUSB0) or a path; RATE 1200 ... 128000 (57600)\n"
         "  --rds-json      RDS of every WFM/SWFM receiver as JSON lines on standard output,\n"
         "                  one whenever PI, PS, RT, PTY, AF or the counters change, and a\n"
         "                  last one with \"final\":true\n"
         "\n"
         "live: receive from the sound card (IQ on its left/right inputs), a JACK server or a\n"
         "  hardware driver plugin, each receiver's audio on a sound card (with --jack: VRX 0\n"
         "  on the server); --vrx, --cat, --meter-json, --rds-json, --seconds, --lo and\n"
         "  --audio-out (WAV files instead of the sound card) as for play; stops on Ctrl-C\n"
         "  --extio NAME    the hardware driver ExtIO_NAME.so from the program's folder or\n"
         "                  $ZELVAR_PLUGIN_DIR (sim: the built-in simulated receiver)\n"
         "  --record DIR    record the IQ input into DIR (Zelvar_<UTC>Z_<LO>kHz.wav, chained)\n"
         "  --max-mb N      recording files roll over at N MiB, 64 ... 4096 (2048)\n"
         "  --input-device N|default   sound-card input (see --list-devices)\n"
         "  --audio-device N|default   sound-card output for every receiver\n"
         "  --rate R        sound-card input rate (48000)\n"
         "  --jack          the JACK server carries the IQ input and VRX 0's audio\n"
         "  --list-devices  the sound-card devices and JACK servers, then exit\n"
         "\n"
         "demo: live from the built-in simulated receiver (ExtIO_sim.so) at 2048000 samples/s\n"
         "  around 7.4 MHz: receivers on AM 7.080 MHz, USB 7.105 MHz and stereo FM with RDS on\n"
         "  7.700 MHz, audio in zelvar-demo/vrx<N>.wav, RDS as JSON lines, for 30 s; any live\n"
         "  option may follow (--seconds N, --audio-out DIR, --meter-json, --record DIR ...)\n"
         "\n"
         "spectrogram: a waterfall picture of a recording, with a frequency scale (kHz) and time\n"
         "  marks; the oldest line at the top\n"
         "  --out FILE.png  the picture\n"
         "  --width PX      width in pixels, 64 ... 2048 (1024)\n"
         "  --height N      lines; default one per 0.1 s of the file, at most 1000\n"
         "  --fft N         FFT size, 512 ... 32768, at least the width (default: the band fits)\n"
         "  --from HZ --to HZ  the part of the band to show (absolute frequencies)\n"
         "  --window NAME   Hann, Blackman, Hamming, Sin^3, Sin^5, Nuttall, \"Flat Top P401\",\n"
         "                  Rectangular (Hann)\n"
         "  --segments N    window length in FFT lengths: 1, 2 or 4 (2)\n"
         "  --palette NAME  Lumora, \"Pelvo's\", \"Lumora Ext\", Dostel, Tervik (Lumora)\n"
         "  --avg N         spectrum averaging count, 1 ... 4096 (3)\n"
         "  --marks S       time marks every S seconds (default: chosen from the height)\n"
         "  --seek X, --seconds N, --lo HZ as for play\n"
         "\n"
         "settings: the stored settings (the store is $ZELVAR_HOME/registry.sqlite3, by default\n"
         "  ~/.config/zelvar/): dump shows the tree from KEY (default the program's root) with\n"
         "  the records decoded; reset deletes KEY and everything under it after asking\n"
         "  (--yes: without asking)\n"
         "\n"
         "bank: memory bank files (.zvb, Windows-1252 text, CR LF): import-eibi turns an EiBi\n"
         "  schedule (CSV) into a bank, import-perseus a Perseus user list; show lists a bank's\n"
         "  memories, with --freq HZ only those on that frequency (whole hertz)\n"
         "\n"
         "synth: write a test band (96000 samples/s around 7.1 MHz): AM at 7.080 MHz,\n"
         "  USB at 7.105 MHz (1500 Hz tone), NFM at 7.125 MHz (700 Hz tone); --seconds N (5)\n"
         "\n"
         "  --bench SUITE   run a throughput benchmark and print one JSON object per line;\n"
         "                  SUITE: primitives (signal kernels), chain (one receiver\n"
         "                  per mode at 48000, 192000 and 2048000 samples/s) or spectrum\n"
         "                  (spectrum passes and the load of 16 receivers' spectra)\n"
         "  --bench-time S  seconds to measure each benchmark case (default 0.5)\n"
         "  --help          show this help and exit\n"
         "  --version       show the version and exit\n";
}

std::string ParseCatRequest(std::string_view text, CatServerRequest& out) {
  out = CatServerRequest{};
  bool havePort = false;
  static const int kRates[] = {1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200, 128000};
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    const std::size_t eq = item.find('=');
    if (eq == std::string_view::npos) return "expected key=value, got '" + std::string(item) + "'";
    const std::string key = Upper(item.substr(0, eq));
    const std::string_view value = item.substr(eq + 1);
    double number = 0.0;
    if (key == "VRX") {
      if (!ToNumber(value, number) || number != std::floor(number) || number < 0 || number > 15) {
        return "vrx must be a receiver number 0 ... 15, not '" + std::string(value) + "'";
      }
      out.vrx = static_cast<int>(number);
    } else if (key == "PORT") {
      if (value.empty()) return "port needs a device name, a path or pty";
      out.port = value;
      havePort = true;
    } else if (key == "BAUD") {
      if (!ToNumber(value, number) || std::find(std::begin(kRates), std::end(kRates), number) == std::end(kRates)) {
        return "baud must be one of 1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200, 128000";
      }
      out.baudRate = static_cast<int>(number);
    } else {
      return "unknown CAT setting '" + std::string(item.substr(0, eq)) + "'";
    }
  }
  if (!havePort) return "a CAT server needs port=NAME (or port=pty)";
  return {};
}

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
    } else if (key == "FILTER") {
      const std::size_t colon = value.find(':');
      double lo = 0, hi = 0;
      if (colon == std::string_view::npos || !ToNumber(value.substr(0, colon), lo) ||
          !ToNumber(value.substr(colon + 1), hi) || !(lo < hi)) {
        return "filter must be LOW:HIGH in Hz with LOW < HIGH, not '" + std::string(value) + "'";
      }
      out.hasFilter = true;
      out.filterLowHz = static_cast<float>(lo);
      out.filterHighHz = static_cast<float>(hi);
    } else {
      return "unknown receiver setting '" + std::string(item.substr(0, eq)) + "'";
    }
  }
  if (!haveFreq) return "a receiver needs freq=HZ";
  if (!haveMode) return "a receiver needs mode=...";
  return {};
}

std::vector<std::string_view> DemoArguments() {
  return {"live",   "--extio",    "sim",        "--lo",      "7400000",       "--vrx",
          "freq=7080000,mode=AM",  "--vrx",      "freq=7105000,mode=USB", "--vrx",
          "freq=7700000,mode=SWFM", "--audio-out", "zelvar-demo", "--rds-json", "--seconds", "30"};
}

CliParseResult ParseCliOptions(const std::vector<std::string_view>& args) {
  CliParseResult r;
  if (args.empty()) return r;  // no arguments: show the help
  if (args[0] == "demo") {
    // The demo's own settings first; what the user adds (--seconds, --audio-out, more
    // --vrx, --meter-json, --record …) comes after them and wins.
    std::vector<std::string_view> live = DemoArguments();
    live.insert(live.end(), args.begin() + 1, args.end());
    r = ParseCliOptions(live);
    r.options.live.simRateSps = kDemoSimRateSps;
    return r;
  }
  CliOptions& o = r.options;
  std::size_t k = 0;
  if (args[0] == "settings") {
    // settings dump [KEY] | settings reset [KEY] [--yes]
    o.action = CliOptions::Action::kSettings;
    if (args.size() < 2 || (args[1] != "dump" && args[1] != "reset")) {
      r.error = "settings needs dump or reset";
      return r;
    }
    o.settings.reset = args[1] == "reset";
    for (std::size_t i = 2; i < args.size(); ++i) {
      if (args[i] == "--help" || args[i] == "-h") {
        r.options = CliOptions{};
        return r;
      }
      if (args[i] == "--yes" && o.settings.reset) {
        o.settings.yes = true;
      } else if (!args[i].starts_with("--") && o.settings.key.empty()) {
        o.settings.key = args[i];
      } else {
        r.error = "unknown option '" + std::string(args[i]) + "' (see --help)";
        return r;
      }
    }
    return r;
  }
  if (args[0] == "bank") {
    // bank import-eibi FILE --out BANK | bank import-perseus FILE --out BANK | bank show BANK [--freq HZ]
    o.action = CliOptions::Action::kBank;
    BankOptions& b = o.bank;
    if (args.size() < 3 || args[2].starts_with("--") ||
        (args[1] != "import-eibi" && args[1] != "import-perseus" && args[1] != "show")) {
      r.error = "bank needs import-eibi FILE.csv, import-perseus FILE.txt or show FILE.zvb";
      return r;
    }
    b.verb = args[1] == "show"          ? BankOptions::Verb::kShow
             : args[1] == "import-eibi" ? BankOptions::Verb::kImportEiBi
                                        : BankOptions::Verb::kImportPerseus;
    b.file = args[2];
    const bool show = b.verb == BankOptions::Verb::kShow;
    for (std::size_t i = 3; i < args.size(); ++i) {
      const std::string_view a = args[i];
      if (a == "--help" || a == "-h") {
        r.options = CliOptions{};
        return r;
      }
      if (i + 1 == args.size() && (a == "--out" || a == "--freq")) {
        r.error = "option " + std::string(a) + " needs a value";
        return r;
      }
      if (a == "--out" && !show) {
        b.out = args[++i];
      } else if (a == "--freq" && show) {
        if (!ToNumber(args[++i], b.freqHz) || b.freqHz < 0 || b.freqHz > 9999999999.0) {
          r.error = "--freq takes a frequency in hertz, not '" + std::string(args[i]) + "'";
          return r;
        }
      } else {
        r.error = "unknown option '" + std::string(a) + "' (see --help)";
        return r;
      }
    }
    if (!show && b.out.empty()) r.error = std::string(args[1]) + " needs --out BANK.zvb";
    return r;
  }
  if (args[0] == "live") {
    o.action = CliOptions::Action::kLive;
    k = 1;
  } else if (args[0] == "play" || args[0] == "synth" || args[0] == "spectrogram") {
    if (args.size() < 2 || args[1].starts_with("--")) {
      r.error = std::string(args[0]) + " needs a WAV file";
      return r;
    }
    o.action = args[0] == "play"    ? CliOptions::Action::kPlay
               : args[0] == "synth" ? CliOptions::Action::kSynth
                                    : CliOptions::Action::kSpectrogram;
    o.file = args[1];
    k = 2;
  }
  auto value = [&](std::string_view option, std::string_view& out) {
    if (k + 1 == args.size()) {
      r.error = "option " + std::string(option) + " needs a value";
      return false;
    }
    out = args[++k];
    return true;
  };
  auto number = [&](std::string_view option, double lo, double hi, double& out) {
    std::string_view v;
    if (!value(option, v)) return false;
    if (!ToNumber(v, out) || out < lo || out > hi) {
      r.error = std::string(option) + " takes a number between " + Shortest(lo) + " and " +
                Shortest(hi) + ", not '" + std::string(v) + "'";
      return false;
    }
    return true;
  };
  const bool live = o.action == CliOptions::Action::kLive;
  // Options of both receivers, the file player and the live one.
  const bool receive = o.action == CliOptions::Action::kPlay || live;
  const bool play = o.action == CliOptions::Action::kPlay;
  const bool synth = o.action == CliOptions::Action::kSynth;
  const bool spectrogram = o.action == CliOptions::Action::kSpectrogram;
  SpectrogramOptions& sg = o.spectrogram;
  // An option naming one of a list, by its exact text.
  auto named = [&](std::string_view option, int (*lookup)(std::string_view), int& out) {
    std::string_view v;
    if (!value(option, v)) return false;
    out = lookup(v);
    if (out < 0) r.error = "unknown " + std::string(option.substr(2)) + " '" + std::string(v) + "'";
    return out >= 0;
  };
  // An option whose value is one item of a list ("key=value,…"), parsed by `parse`.
  auto listItem = [&](std::string_view option, auto parse, auto& list) {
    std::string_view v;
    if (!value(option, v)) return false;
    typename std::decay_t<decltype(list)>::value_type item;
    const std::string why = parse(v, item);
    if (!why.empty()) {
      r.error = std::string(option) + " \"" + std::string(v) + "\": " + why;
      return false;
    }
    list.push_back(item);
    return true;
  };
  auto whole = [&](std::string_view option, double lo, double hi, int& out) {
    double d = 0.0;
    if (!number(option, lo, hi, d)) return false;
    if (d != std::floor(d)) {
      r.error = std::string(option) + " takes a whole number, not " + Shortest(d);
      return false;
    }
    out = static_cast<int>(d);
    return true;
  };
  for (; k < args.size(); ++k) {
    const std::string_view a = args[k];
    std::string_view v;
    if (a == "--help" || a == "-h") {
      r.options = CliOptions{};  // help wins over everything else on the line
      return r;
    }
    const bool command = receive || synth || spectrogram;
    if (a == "--version" && !command) {
      o.action = CliOptions::Action::kVersion;
    } else if ((a == "--bench" || a.starts_with("--bench=")) && !command) {
      std::string_view suite;
      if (a == "--bench") {
        if (k + 1 == args.size()) {
          r.error = "option --bench needs a suite name (primitives, chain, spectrum)";
          return r;
        }
        suite = args[++k];
      } else {
        suite = a.substr(8);
      }
      const auto& suites = BenchSuites();
      if (std::find(suites.begin(), suites.end(), suite) == suites.end()) {
        r.error = "unknown benchmark suite '" + std::string(suite) + "' (known: primitives, chain, spectrum)";
        return r;
      }
      o.action = CliOptions::Action::kBench;
      o.benchSuite = suite;
    } else if (a == "--bench-time" && !command) {
      if (!number("--bench-time", 0.001, 60.0, o.benchSeconds)) return r;
    } else if (a == "--vrx" && receive) {
      if (!listItem(a, ParseVrxRequest, o.vrxs)) return r;
    } else if (a == "--cat" && receive) {
      if (!listItem(a, ParseCatRequest, o.cats)) return r;
    } else if (a == "--audio-out" && receive) {
      if (!value(a, v)) return r;
      o.audioOutDir = v;
    } else if (a == "--realtime" && play) {
      o.realtime = true;
    } else if (a == "--loop" && play) {
      o.loop = true;
    } else if (a == "--meter-json" && receive) {
      o.meterJson = true;
    } else if (a == "--rds-json" && receive) {
      o.rdsJson = true;
    } else if (a == "--seek" && play) {
      if (!number(a, 0.0, 0.999999, o.seek)) return r;
    } else if (a == "--seconds" && (receive || synth)) {
      if (!number(a, 0.001, 1e7, o.seconds)) return r;
    } else if (a == "--lo" && receive) {
      if (!number(a, 0.0, 2e9, o.loHz)) return r;
    } else if ((a == "--input-device" || a == "--audio-device") && live) {
      if (!value(a, v)) return r;
      double id = -1.0;
      if (v != "default" && (!ToNumber(v, id) || id < 0 || id != std::floor(id) || id > 1000)) {
        r.error = std::string(a) + " takes a device number (see live --list-devices) or default";
        return r;
      }
      (a == "--input-device" ? o.live.inputDevice : o.live.outputDevice) = static_cast<int>(id);
    } else if (a == "--extio" && live) {
      if (!value(a, v)) return r;
      o.live.extio = v;
    } else if (a == "--record" && live) {
      if (!value(a, v)) return r;
      o.live.recordDir = v;
    } else if (a == "--max-mb" && live) {
      if (!whole(a, 64, 4096, o.live.maxFileMiB)) return r;
    } else if (a == "--jack" && live) {
      o.live.jack = true;
    } else if (a == "--list-devices" && live) {
      o.live.listDevices = true;
    } else if (a == "--rate" && live) {
      if (!whole(a, 8000, 192000, o.live.rateSps)) return r;
      if (std::find(std::begin(kMenuRates), std::end(kMenuRates), o.live.rateSps) == std::end(kMenuRates)) {
        r.error = "--rate takes one of 8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000, 88200, "
                  "96000, 176400, 192000";
        return r;
      }
    } else if (a == "--out" && spectrogram) {
      if (!value(a, v)) return r;
      sg.out = v;
    } else if (a == "--fft" && spectrogram) {
      if (!whole(a, 512, 32768, sg.fftSize)) return r;
      if ((sg.fftSize & (sg.fftSize - 1)) != 0) {
        r.error = "--fft takes a power of two (512 ... 32768)";
        return r;
      }
    } else if (a == "--window" && spectrogram) {
      if (!named(a, SpectrumWindowIndex, sg.window)) return r;
    } else if (a == "--palette" && spectrogram) {
      if (!named(a, PaletteIndex, sg.palette)) return r;
    } else if (a == "--avg" && spectrogram) {
      int avg = 0;
      if (!whole(a, 1, 4096, avg)) return r;
      sg.averaging = static_cast<float>(avg);
    } else if (a == "--segments" && spectrogram) {
      if (!whole(a, 1, 4, sg.segments)) return r;
      if (sg.segments == 3) {
        r.error = "--segments takes 1, 2 or 4";
        return r;
      }
    } else if (a == "--width" && spectrogram) {
      if (!whole(a, 64, 2048, sg.width)) return r;
    } else if (a == "--height" && spectrogram) {
      if (!whole(a, 1, 100000, sg.height)) return r;
    } else if (a == "--from" && spectrogram) {
      if (!number(a, 0.0, 2e9, sg.fromHz)) return r;
    } else if (a == "--to" && spectrogram) {
      if (!number(a, 0.0, 2e9, sg.toHz)) return r;
    } else if (a == "--marks" && spectrogram) {
      if (!whole(a, 1, 86400, sg.markIntervalS)) return r;
    } else if (a == "--seek" && spectrogram) {
      if (!number(a, 0.0, 0.999999, sg.seek)) return r;
    } else if (a == "--seconds" && spectrogram) {
      if (!number(a, 0.001, 1e7, sg.seconds)) return r;
    } else if (a == "--lo" && spectrogram) {
      if (!number(a, 0.0, 2e9, sg.loHz)) return r;
    } else {
      r.error = "unknown option '" + std::string(a) + "' (see --help)";
      return r;
    }
  }
  if (spectrogram) {
    if (sg.out.empty()) r.error = "spectrogram needs --out FILE.png";
    else if ((sg.fromHz >= 0.0) != (sg.toHz >= 0.0)) r.error = "--from and --to go together";
    else if (sg.fromHz >= 0.0 && !(sg.fromHz < sg.toHz)) r.error = "--from must be below --to";
  }
  if (live && !o.live.listDevices) {
    if (o.vrxs.empty()) r.error = "live needs at least one --vrx";
    else if (o.live.jack && !o.live.extio.empty()) r.error = "--jack and --extio are two different inputs";
    else if (o.vrxs.size() > 16) r.error = "at most 16 receivers";
  }
  if (play || live) {
    for (const CatServerRequest& c : o.cats) {
      if (c.vrx >= static_cast<int>(o.vrxs.size())) r.error = "--cat names receiver " + std::to_string(c.vrx) + ", which was not asked for";
    }
  }
  if (play) {
    if (o.vrxs.empty()) r.error = "play needs at least one --vrx";
    else if (o.vrxs.size() > 16) r.error = "at most 16 receivers";
    else if (o.audioOutDir.empty()) r.error = "play needs --audio-out DIR";
  }
  return r;
}

}  // namespace zv
