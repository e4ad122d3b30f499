#pragma once

// RDS test signals at baseband, independent of the receiver's code: groups laid out as the
// standard lays them out (blocks from the shared encoder, signals/rds_encoder.h), differential
// coding, and the biphase baseband signal built from the standard's pulse shape.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "signals/rds_encoder.h"

namespace zv::test {

struct RdsWords {
  std::uint16_t a = 0, b = 0, c = 0, d = 0;
};

// Block B fields common to all groups: type code, version, TP, PTY.
inline std::uint16_t RdsBlockB(int typeCode, int version, int pty, int low5 = 0) {
  return static_cast<std::uint16_t>((typeCode << 12) | (version << 11) | (pty << 5) | (low5 & 0x1F));
}

// Group 0A: PS segment `segment` (two characters), music/speech, DI bit, AF pair.
inline RdsWords Group0A(std::uint16_t pi, int pty, int segment, char c0, char c1, int af1 = 0xE0,
                        int af2 = 0xCD, int musicSpeech = 1, int diBit = 0) {
  const int low5 = (musicSpeech << 3) | (diBit << 2) | segment;
  return {pi, RdsBlockB(0, 0, pty, low5), static_cast<std::uint16_t>((af1 << 8) | af2),
          static_cast<std::uint16_t>((static_cast<std::uint8_t>(c0) << 8) | static_cast<std::uint8_t>(c1))};
}

// Group 2A: radio text segment `segment` (four characters from text[4 segment]).
inline RdsWords Group2A(std::uint16_t pi, int pty, int abFlag, int segment, const char* four) {
  auto u = [&](int i) { return static_cast<std::uint16_t>(static_cast<std::uint8_t>(four[i])); };
  return {pi, RdsBlockB(2, 0, pty, (abFlag << 4) | segment), static_cast<std::uint16_t>((u(0) << 8) | u(1)),
          static_cast<std::uint16_t>((u(2) << 8) | u(3))};
}

// The 104 bits of a group; block 3 carries C′ when word B has the version bit.
inline void AppendGroupBits(std::vector<std::uint8_t>& bits, const RdsWords& g) {
  const std::vector<std::uint8_t> group = signals::RdsGroupBits({g.a, g.b, g.c, g.d});
  bits.insert(bits.end(), group.begin(), group.end());
}

// Differential coding: each transmitted bit is the data bit XOR the previous transmitted bit.
inline std::vector<std::uint8_t> DifferentialEncode(const std::vector<std::uint8_t>& data,
                                                    std::uint8_t& state) {
  std::vector<std::uint8_t> out(data.size());
  for (std::size_t i = 0; i < data.size(); ++i) out[i] = state = static_cast<std::uint8_t>(data[i] ^ state);
  return out;
}

// The standard's data pulse: spectrum cos(π f Tb / 4) up to 2 / Tb, so in bit units
// d = t / Tb the time function cos(4π d) / (1 − 64 d²) (π/4 at the removable poles ±1/8).
inline double RdsPulse(double d) {
  const double den = 1.0 - 64.0 * d * d;
  if (std::fabs(den) < 1e-9) return std::numbers::pi / 4.0;
  return std::cos(4.0 * std::numbers::pi * d) / den;
}

// A biphase symbol centred on d = 0: a pulse at −1/4 bit and the opposite one at +1/4 bit.
inline double RdsBiphaseSymbol(double d) { return RdsPulse(d + 0.25) - RdsPulse(d - 0.25); }

// The RDS baseband at rateSps: transmitted bit k (1 → +amplitude, 0 → −amplitude) as a
// biphase symbol centred on startSec + (k + 1/2) / bitRateBps. Pulses are cut at ±8 bits.
inline std::vector<float> RdsBaseband(const std::vector<std::uint8_t>& txBits, double bitRateBps,
                                      double amplitude, double startSec, std::size_t samples,
                                      double rateSps = 48000.0) {
  std::vector<double> x(samples, 0.0);
  constexpr double kReachBits = 8.0;
  for (std::size_t k = 0; k < txBits.size(); ++k) {
    const double centreSec = startSec + (static_cast<double>(k) + 0.5) / bitRateBps;
    const double a = txBits[k] ? amplitude : -amplitude;
    const double first = std::ceil((centreSec - kReachBits / bitRateBps) * rateSps);
    const double last = std::floor((centreSec + kReachBits / bitRateBps) * rateSps);
    for (double n = std::max(first, 0.0); n <= last && n < static_cast<double>(samples); n += 1.0) {
      x[static_cast<std::size_t>(n)] += a * RdsBiphaseSymbol((n / rateSps - centreSec) * bitRateBps);
    }
  }
  return std::vector<float>(x.begin(), x.end());
}

}  // namespace zv::test
