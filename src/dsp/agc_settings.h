#pragma once

namespace zv {

// The AGC's timing in milliseconds for one of the FAST, MED and SLOW modes.
struct AgcTiming {
  double attackMs = 10.0;
  double holdMs = 0.0;
  double releaseMs = 3000.0;
};

// AGC modes (`AgcMode`).
enum AgcModeKind : int { kAgcOff = 0, kAgcFast = 1, kAgcMed = 2, kAgcSlow = 3 };

// Timing from the settings window's three sliders (positions 0 … 150, u = position / 150):
// attack 1 + 39u ms and hold 800u ms in every mode; release 400 + 1600u (FAST),
// 1000 + 2000u (MED) or 2000 + 3000u (SLOW) ms, so each mode keeps its character
// whatever the slider.
// agcMode : kAgcFast, kAgcMed or kAgcSlow
AgcTiming AgcTimingFromSliders(int agcMode, int attackPos, int holdPos, int releasePos) noexcept;

// SAM carrier AGC release from the "PLL AGC" slider (0 … 150): 300 + 1200u ms.
double PllAgcReleaseMs(int position) noexcept;

// The "AGC" slider of the extended controls (0 … 200, u = position / 200): x = 1 + 5u is
// both the AGC's ceiling (log10 units) and the exponent of its fixed gain 10^x when off;
// the slider shows x × 20 dB.
double AgcSliderExponent(int position) noexcept;

}  // namespace zv
