#pragma once

// zelvar-rx live: receive from a live source — the sound card (PortAudio on ALSA) with each
// receiver's audio on a sound card, or a JACK server carrying both the IQ input and VRX 0's
// audio — until --seconds have passed or the program is interrupted.

#include <iosfwd>

#include "cli/cli_options.h"

namespace zv {

// Returns 0, 1 when the source or an output could not be started (the message says why),
// 2 when a receiver request does not fit the input.
int RunLive(const CliOptions& options, std::ostream& out, std::ostream& err);

// The sound-card and JACK devices this machine offers, one line each.
void ListLiveDevices(std::ostream& out);

}  // namespace zv
