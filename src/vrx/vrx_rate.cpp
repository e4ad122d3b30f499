/*
 * Picks the VRX channel rate: AudioRate maps Fin to the 8000, 11025 or 12000 family, then
 * ChooseVrxRate overrides that for FM and USER and sets the chain rate.
 */
#include "vrx/vrx_rate.h"

#include <cmath>
#include <initializer_list>

#include "dsp/modes.h"

namespace zv {
namespace {

// Rates match within half a sample per second, so a Fin of 47999.7 counts as 48000.
bool Is(double fin, double rate) { return std::abs(fin - rate) < 0.5; }

// The audio rate family of Fin, and whether Fin is a standard rate.
int AudioRate(double fin, bool lowLatency, bool& nonStandard) {
  nonStandard = false;
  if (lowLatency) {
    if (Is(fin, 16000)) return 8000;
    if (Is(fin, 32000) || Is(fin, 44100)) fin = 48000;
    else if (Is(fin, 88200)) fin = 96000;
    else if (Is(fin, 176400)) fin = 192000;
  }
  if (Is(fin, 8000)) return 8000;
  for (double r : {11025.0, 22050.0, 44100.0, 88200.0, 176400.0}) {
    if (Is(fin, r)) return 11025;
  }
  for (double r : {16000.0, 24000.0, 32000.0, 48000.0, 96000.0, 192000.0}) {
    if (Is(fin, r)) return 12000;
  }
  nonStandard = true;
  // An unlisted rate takes the highest family it reaches: 15000 gives 12000, 11500 gives 11025,
  // 9000 gives 8000.
  if (fin > 11999) return 12000;
  if (fin > 11024) return 11025;
  return 8000;
}

}  // namespace

VrxRateChoice ChooseVrxRate(double inputRateSps, bool lowLatency, int mode, int fmSubMode) noexcept {
  VrxRateChoice c;
  c.vrxRateSps = AudioRate(inputRateSps, lowLatency, c.nonStandard);
  c.fmSubMode = fmSubMode;
  if (mode == kModeFm || mode == kModeUser) {
    if (inputRateSps < 24000) {
      c.modeAvailable = false;
    } else if (mode == kModeUser) {
      c.vrxRateSps = 24000;
    } else {
      // The two tests chain: WFM on 44100 first becomes MFM, then NFM, so Fv is 24000.
      if ((c.fmSubMode == kWfm || c.fmSubMode == kSwfm) && inputRateSps < 192000) c.fmSubMode = kMfm;
      if (c.fmSubMode == kMfm && inputRateSps < 48000) c.fmSubMode = kNfm;
      c.vrxRateSps = c.fmSubMode == kNfm ? 24000 : 48000;
    }
  }
  c.chainRateSps = IsBroadcastFm(mode, c.fmSubMode) ? 192000 : c.vrxRateSps;
  return c;
}

}  // namespace zv
