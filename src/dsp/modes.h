#pragma once

namespace zv {

// Demodulator modes, as stored in the VRX's `Mode`. kModeSwitching marks a mode change in
// progress: the chain keeps the previous mode until the new parameters are in place.
enum VrxMode : int {
  kModeAm = 0,
  kModeSam = 1,
  kModeFm = 2,
  kModeLsb = 3,
  kModeUsb = 4,
  kModeDsb = 5,
  kModeCw = 6,
  kModeUser = 7,
  kModeSwitching = 8,
};

// FM submodes (`FmSubMode`): narrow, medium, wide mono and wide stereo broadcast.
enum FmSubModeKind : int { kNfm = 0, kMfm = 1, kWfm = 2, kSwfm = 3 };

// Sidebands synchronous AM demodulates (`SamSideband`).
enum SamSidebandKind : int { kSamLower = 0, kSamUpper = 1, kSamBoth = 2 };

// Broadcast FM runs its own chain at 192000 samples/s.
constexpr bool IsBroadcastFm(int mode, int fmSubMode) noexcept {
  return mode == kModeFm && (fmSubMode == kWfm || fmSubMode == kSwfm);
}

}  // namespace zv
