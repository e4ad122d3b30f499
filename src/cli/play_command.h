#pragma once

#include <ostream>

#include "cli/cli_options.h"

namespace zv {

// Receives from an IQ WAV file with the requested receivers and writes each one's audio
// to DIR/vrx<N>.wav (48 kHz stereo 16-bit). Returns the exit code: 0 done, 1 a file or
// device failed (the message is on `err`), 2 a request that cannot be met (a frequency
// outside the file's band).
int RunPlay(const CliOptions& options, std::ostream& out, std::ostream& err);

}  // namespace zv
