#pragma once

namespace zv {

// The VRX rate Fv a receiver runs its channel at, from the input rate Fin and its mode.
struct VrxRateChoice {
  int vrxRateSps = 12000;    // Fv
  int chainRateSps = 12000;  // Fc: Fv, or 192000 for wide-band FM
  int fmSubMode = 0;         // the submode asked for, or the widest the input allows
  bool modeAvailable = true; // false: FM or USER asked for on an input below 24000
  bool nonStandard = false;  // Fin is not one of the standard sound-card rates
};

// Audio modes run at 8000, 11025 or 12000 samples/s, whichever family Fin belongs to
// (so the decimation ends on a whole ratio where possible); FM and USER at 24000; MFM
// at 48000; WFM and SWFM at 48000 with the chain at 192000. A submode the input is too
// narrow for falls back to the widest that fits (WFM/SWFM need Fin >= 192000, MFM
// 48000); FM and USER need Fin >= 24000 — below that modeAvailable is false and Fv is
// the audio rate. The low-latency server path (lowLatency) maps 16000 to 8000 and first
// raises 32000 and 44100 to 48000, 88200 to 96000 and 176400 to 192000.
// inputRateSps : Fin, >= 8000
VrxRateChoice ChooseVrxRate(double inputRateSps, bool lowLatency, int mode, int fmSubMode) noexcept;

}  // namespace zv
