#pragma once

// What outside links ask of a VRX through RXbase::Requests() (posted, applied in order on the
// control thread by the VRX's control model). The numbers are the private window messages
// the requests were designed as; wParam and lParam carry the values.

#include <cstdint>

namespace zv {

// AF level slider to wParam (0 … 218).
inline constexpr std::uint32_t kRequestAfLevel = 0x8032;
// Squelch level slider to wParam (0 … 218).
inline constexpr std::uint32_t kRequestSquelchLevel = 0x8033;
// Tune the VRX to the stored frequency of VFO wParam (0 A, 1 B).
inline constexpr std::uint32_t kRequestTuneToVfo = 0x8034;
// Press the button of VFO wParam (0 A, 1 B): select it and tune to it.
inline constexpr std::uint32_t kRequestPressVfo = 0x8035;
// Press the mode button of the Kenwood mode character wParam ('0' … '9'); only while the
// VRX's CatRxModeControl is on.
inline constexpr std::uint32_t kRequestModeKey = 0x8036;
// Transmit state: wParam 0 receive, 1 transmit (the VRX is muted while transmitting).
inline constexpr std::uint32_t kRequestTransmit = 0x8037;
// Frequency lParam (Hz, 0 < f <= 2e9) for VFO wParam (0 A, 1 B): the active VFO tunes the
// VRX there and shows the result (a refused tune leaves it unchanged); the other VFO only
// stores it. The port thread never writes a VFO itself: a frequency set over
// CAT goes through the control thread like every other change.
inline constexpr std::uint32_t kRequestSetVfoFrequency = 0x8038;

}  // namespace zv
