#pragma once

// What the command line checks of an IQ recording before it reads one: every file of its
// chain, found by the reader that plays it, and whether each file is what it claims to be.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "recording/wav_io.h"

namespace zv {

// Ends a message about a frequency outside a file's band when the file has no centre
// frequency and none was given: its band is then taken around 0 Hz.
inline constexpr const char* kNoCentreFrequencyHint = "; the file carries no centre frequency: give it with --lo HZ";

// One file of a recording's chain.
struct RecordingPart {
  std::string path;
  std::uint64_t frames = 0;
};

struct RecordingSurvey {
  std::vector<RecordingPart> parts;  // in playing order, from the file named; empty files left out
  std::uint64_t frames = 0;          // over all parts
};

// Follows the chain from `path` as playback does and leaves `reader` open at the first frame
// of `path`. Returns 1 with the message on `err` when a file cannot be opened or has one
// channel (the receivers here take the two channels as I and Q: a mono file would come in
// as a mirrored band). A file whose header promises more than it holds is read as far as it
// goes, with a warning on `err` that ends with `goingOn` ("playing what is there"). Else 0.
int SurveyRecording(const std::string& path, std::string_view goingOn, WavIO& reader, RecordingSurvey& survey,
                    std::ostream& err);

}  // namespace zv
