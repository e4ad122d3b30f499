/*
 * Builds the streaming baseband generator for each kind of station held in a StationSignal
 * variant. StationReachHz visits the variant to find how far a station's content spreads from its
 * carrier. MakeStationGenerator first turns down any rate that cannot carry that reach, then
 * visits the variant again to build the matching generator. AM and SSB sum tone oscillators, the
 * CW beacon walks a precomputed cycle of key segments, and the NFM repeater gates a
 * phase-modulated carrier on a sample counter; both of these shape their key edges with
 * KeyingEnvelope. Every generator keeps its oscillators and counters between Generate calls, so
 * consecutive calls continue one stream.
 */
#include "signals/station_generators.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string_view>

namespace zv::signals {
namespace {

using cf = std::complex<float>;

// The reach test alone would pass an FM broadcast at 75 kHz deviation from 150001 samples/s
// upward; this floor is a second condition, and below it MakeStationGenerator returns null.
constexpr double kMinFmRateSps = 192000.0;

// Rounds to the nearest whole sample, e.g. one 20 wpm unit of 1.2 / 20 = 0.06 s at 48000 samples/s
// gives 2880 samples.
std::uint64_t Samples(double seconds, double rateSps) {
  return static_cast<std::uint64_t>(std::llround(seconds * rateSps));
}

// The negated test also throws on a NaN frequency; an empty tone list gives a reach of 0.
double LargestToneHz(const std::vector<ModulationTone>& tones) {
  double reach = 0.0;
  for (const ModulationTone& t : tones) {
    if (!(t.freqHz > 0.0)) throw std::invalid_argument("modulation tones need a frequency > 0");
    reach = std::max(reach, t.freqHz);
  }
  return reach;
}

// A sign of −1 runs every oscillator at a negative frequency, which puts SSB tones in the lower
// sideband.
std::vector<Oscillator> ToneOscillators(const std::vector<ModulationTone>& tones, double sign, double rateSps) {
  std::vector<Oscillator> oscillators;
  for (const ModulationTone& t : tones) oscillators.emplace_back(sign * t.freqHz, rateSps);
  return oscillators;
}

// A transmitter's key with shaped edges: the envelope follows the key through raised-cosine
// ramps of a fixed length, so on/off keying stays narrow (no key clicks).
class KeyingEnvelope {
 public:
  // The ramp takes edgeSeconds · rate samples, at least one, so an edge time of 0 switches fully
  // within one sample; e.g. 0.005 s at 48000 samples/s gives 240 samples and a step of 1/240.
  KeyingEnvelope(double edgeSeconds, double rateSps)
      : step_(1.0 / std::max(1.0, edgeSeconds * rateSps)) {}

  double Next(bool keyDown) {
    // The ramp position moves linearly, and the cosine turns it into a raised-cosine level; the
    // ends are returned exactly, so a held key gives exactly 1 and a released one exactly 0.
    ramp_ = keyDown ? std::min(1.0, ramp_ + step_) : std::max(0.0, ramp_ - step_);
    if (ramp_ == 0.0 || ramp_ == 1.0) return ramp_;
    return 0.5 - 0.5 * std::cos(std::numbers::pi * ramp_);
  }

 private:
  double step_;
  double ramp_ = 0.0;  // position on the ramp, 0 (off) … 1 (on)
};

class AmGenerator final : public StationGenerator {
 public:
  AmGenerator(const AmSignal& s, double rateSps) : signal_(s), tones_(ToneOscillators(s.tones, 1.0, rateSps)) {}

  void Generate(cf* out, std::size_t n) override {
    for (std::size_t i = 0; i < n; ++i) {
      double envelope = 1.0;
      // The output below has no imaginary part, so the modulation lands symmetrically in both
      // sidebands around the carrier.
      for (std::size_t k = 0; k < tones_.size(); ++k) envelope += signal_.tones[k].level * tones_[k].Next().imag();
      out[i] = {static_cast<float>(signal_.carrier * envelope), 0.0f};
    }
  }

 private:
  AmSignal signal_;
  std::vector<Oscillator> tones_;
};

class SsbGenerator final : public StationGenerator {
 public:
  SsbGenerator(const SsbSignal& s, double rateSps)
      : signal_(s), tones_(ToneOscillators(s.tones, s.upper ? 1.0 : -1.0, rateSps)) {}

  void Generate(cf* out, std::size_t n) override {
    for (std::size_t i = 0; i < n; ++i) {
      std::complex<double> v = 0.0;
      // The tones are summed as complex values rather than real ones, so each tone shows on one
      // side of the carrier only.
      for (std::size_t k = 0; k < tones_.size(); ++k) v += signal_.tones[k].level * tones_[k].Next();
      out[i] = cf(v);
    }
  }

 private:
  SsbSignal signal_;
  std::vector<Oscillator> tones_;
};

// Dots and dashes of one character; nullptr for a character Morse does not have.
const char* MorseCode(char c) {
  static constexpr const char* kLetters[26] = {
      ".-",   "-...", "-.-.", "-..",  ".",   "..-.", "--.",  "....", "..",  ".---", "-.-",  ".-..", "--",
      "-.",   "---",  ".--.", "--.-", ".-.", "...",  "-",    "..-",  "...-", ".--", "-..-", "-.--", "--.."};
  static constexpr const char* kDigits[10] = {"-----", ".----", "..---", "...--", "....-",
                                              ".....", "-....", "--...", "---..", "----."};
  const unsigned char u = static_cast<unsigned char>(c);
  // ctype functions take unsigned char values, hence the cast; toupper lets lower-case letters
  // index the same table.
  if (std::isalpha(u)) return kLetters[std::toupper(u) - 'A'];
  if (std::isdigit(u)) return kDigits[u - '0'];
  return nullptr;
}

class CwBeaconGenerator final : public StationGenerator {
 public:
  CwBeaconGenerator(const CwBeaconSignal& s, double rateSps)
      : amplitude_(s.amplitude), envelope_(s.edgeSeconds, rateSps) {
    if (!(s.wpm > 0.0 && s.dashSeconds > 0.0 && s.gapSeconds > 0.0 && s.edgeSeconds >= 0.0)) {
      throw std::invalid_argument("CW beacon timing must be > 0");
    }
    // One Morse unit (a dot), at least one sample long so keying still advances at very low rates.
    const std::uint64_t unit = std::max<std::uint64_t>(1, Samples(1.2 / s.wpm, rateSps));
    // Element, 1-unit space; letters 3 units apart, words 7 (the trailing space of the last
    // element counts towards both).
    auto add = [&](bool on, std::uint64_t samples) {
      // Runs of the same key state are merged, so an element's 1-unit space and the 2-unit letter
      // space become one 3-unit silence.
      if (!segments_.empty() && segments_.back().on == on) {
        segments_.back().samples += samples;
      } else {
        segments_.push_back({on, samples});
      }
    };
    for (char c : s.ident) {
      if (c == ' ') {
        // With the 3 units already closing the previous letter, a space gives the 7-unit word gap.
        add(false, 4 * unit);
        continue;
      }
      const char* code = MorseCode(c);
      if (code == nullptr) throw std::invalid_argument("the beacon cannot send this character");
      for (const char* e = code; *e != '\0'; ++e) {
        add(true, (*e == '-' ? 3 : 1) * unit);
        add(false, unit);
      }
      add(false, 2 * unit);
    }
    // Brings the silence after the last letter to a 7-unit word space before the long dash.
    add(false, 4 * unit);
    add(true, Samples(s.dashSeconds, rateSps));
    add(false, Samples(s.gapSeconds, rateSps));
    // Any zero-length segment at the start is skipped by the loop in Generate.
    left_ = segments_.front().samples;
  }

  void Generate(cf* out, std::size_t n) override {
    for (std::size_t i = 0; i < n; ++i) {
      // A loop rather than a single step, so segments that rounded to zero samples are passed
      // over; the modulo wraps back to the start of the cycle.
      while (left_ == 0) {
        segment_ = (segment_ + 1) % segments_.size();
        left_ = segments_[segment_].samples;
      }
      --left_;
      // The envelope advances on every sample, so a ramp that began in one segment finishes in the
      // next.
      out[i] = {static_cast<float>(amplitude_ * envelope_.Next(segments_[segment_].on)), 0.0f};
    }
  }

 private:
  struct Segment {
    bool on;
    std::uint64_t samples;
  };
  double amplitude_;
  KeyingEnvelope envelope_;
  std::vector<Segment> segments_;  // one cycle of the key, in samples
  std::size_t segment_ = 0;
  std::uint64_t left_ = 0;  // samples still to send of segments_[segment_]
};

class NfmRepeaterGenerator final : public StationGenerator {
 public:
  NfmRepeaterGenerator(const NfmRepeaterSignal& s, double rateSps)
      : amplitude_(s.amplitude),
        index_(s.deviationHz / s.toneHz),
        keyed_(Samples(s.keyedSeconds, rateSps)),
        period_(keyed_ + Samples(s.idleSeconds, rateSps)),
        tone_(s.toneHz, rateSps),
        envelope_(s.edgeSeconds, rateSps) {
    // keyed_ > 0 requires the keyed time to round to at least one sample; the index above is
    // computed before this check runs.
    if (!(s.toneHz > 0.0 && s.deviationHz >= 0.0 && keyed_ > 0 && s.idleSeconds >= 0.0)) {
      throw std::invalid_argument("NFM repeater: tone and keyed time must be > 0");
    }
  }

  void Generate(cf* out, std::size_t n) override {
    for (std::size_t i = 0; i < n; ++i) {
      // Phase of a sine-modulated carrier: (Δf / fm) · sin(2π fm t), its frequency
      // Δf · cos(2π fm t).
      const double phase = index_ * tone_.Next().imag();
      // The key is down for the first keyed_ samples of each period, e.g. 288000 of 384000 for 6 s
      // on and 2 s off at 48000 samples/s.
      const double level = amplitude_ * envelope_.Next(position_ < keyed_);
      position_ = position_ + 1 == period_ ? 0 : position_ + 1;
      // A silent carrier is written as an exact zero rather than a zero-length polar value.
      out[i] = level == 0.0 ? cf{} : cf(std::polar(level, phase));
    }
  }

 private:
  double amplitude_;
  double index_;  // modulation index Δf / fm, rad
  std::uint64_t keyed_, period_;
  std::uint64_t position_ = 0;  // sample within the key cycle
  Oscillator tone_;
  KeyingEnvelope envelope_;
};

class FmStereoStation final : public StationGenerator {
 public:
  explicit FmStereoStation(const FmStereoSignalSpec& spec) : generator_(spec) {}
  void Generate(cf* out, std::size_t n) override { generator_.Generate(out, n); }

 private:
  FmStereoGenerator generator_;
};

}  // namespace

double StationReachHz(const StationSignal& signal) {
  struct Reach {
    double operator()(const AmSignal& s) const { return LargestToneHz(s.tones); }
    double operator()(const SsbSignal& s) const { return LargestToneHz(s.tones); }
    // Shaped keying spreads the carrier by about the inverse of its edge time.
    double operator()(const CwBeaconSignal& s) const { return 1.0 / std::max(s.edgeSeconds, 1e-3); }
    // Carson's rule: nearly all the power of a tone-modulated carrier lies within Δf + fm.
    double operator()(const NfmRepeaterSignal& s) const { return s.deviationHz + s.toneHz; }
    // Broadcast FM reach is its peak deviation alone, e.g. 75 kHz, so it needs over 150000
    // samples/s before the FM rate floor is checked.
    double operator()(const FmStereoSignalSpec& s) const { return s.deviationHz; }
  };
  return std::visit(Reach{}, signal);
}

std::unique_ptr<StationGenerator> MakeStationGenerator(const StationSignal& signal, double rateSps) {
  // E.g. the default NFM repeater reaches 3000 + 700 = 3700 Hz and needs more than 7400 samples/s;
  // a CW beacon with 5 ms edges reaches 200 Hz.
  if (!(2.0 * StationReachHz(signal) < rateSps)) return nullptr;
  struct Make {
    double rate;
    std::unique_ptr<StationGenerator> operator()(const AmSignal& s) const {
      return std::make_unique<AmGenerator>(s, rate);
    }
    std::unique_ptr<StationGenerator> operator()(const SsbSignal& s) const {
      return std::make_unique<SsbGenerator>(s, rate);
    }
    std::unique_ptr<StationGenerator> operator()(const CwBeaconSignal& s) const {
      return std::make_unique<CwBeaconGenerator>(s, rate);
    }
    std::unique_ptr<StationGenerator> operator()(const NfmRepeaterSignal& s) const {
      return std::make_unique<NfmRepeaterGenerator>(s, rate);
    }
    std::unique_ptr<StationGenerator> operator()(const FmStereoSignalSpec& s) const {
      if (rate < kMinFmRateSps) return nullptr;
      // A copy is adjusted so the caller's spec is left unchanged; the carrier sits at 0 Hz
      // because the band mixes every station to its place.
      FmStereoSignalSpec atRate = s;
      atRate.iqRateSps = rate;
      atRate.carrierOffsetHz = 0.0;
      return std::make_unique<FmStereoStation>(atRate);
    }
  };
  return std::visit(Make{rateSps}, signal);
}

}  // namespace zv::signals
