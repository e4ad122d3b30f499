#include "cli/recording_survey.h"

#include <cstdio>
#include <ostream>

#include "engine/file_player.h"

namespace zv {
namespace {

std::string SecondsText(double seconds) {
  // A few hundred frames would show as 0.00 s, as if the file held nothing.
  if (seconds > 0.0 && seconds < 0.005) return "under 0.01 s";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", seconds);
  return text;
}

// The checks on the file `reader` has open; false when it is refused.
bool CheckPart(const WavIO& reader, std::string_view goingOn, std::ostream& err) {
  if (reader.Channels() == 1) {
    err << "zelvar-rx: " << reader.Path() << ": 1 channel; an IQ recording has 2 (I and Q)\n";
    return false;
  }
  const std::uint64_t align = static_cast<std::uint64_t>(reader.BlockAlign());
  const std::uint32_t promised = reader.DataSizeField();
  // 0 and 0xFFFFFFFF come from writers that could not go back to the header: no promise.
  const bool known = promised != 0 && promised != 0xFFFFFFFFu;
  if (known && promised / align > reader.DataLength() / align) {
    const double rate = reader.SampleRate();
    err << "zelvar-rx: warning: " << reader.Path() << " is cut short: its header promises "
        << SecondsText(static_cast<double>(promised / align) / rate) << ", it holds "
        << SecondsText(static_cast<double>(reader.DataLength() / align) / rate) << "; " << goingOn << '\n';
  }
  return true;
}

}  // namespace

int SurveyRecording(const std::string& path, std::string_view goingOn, WavIO& reader, RecordingSurvey& survey,
                    std::ostream& err) {
  survey = RecordingSurvey{};
  const auto openFirst = [&] {
    const int code = reader.Open(path);
    if (code != WavIO::kOk) err << "zelvar-rx: " << OpenFailureText(path, code) << '\n';
    return code == WavIO::kOk;
  };
  if (!openFirst()) return 1;
  std::int32_t i = 0, q = 0;
  do {
    if (!CheckPart(reader, goingOn, err)) return 1;
    const std::uint64_t frames = reader.DataLength() / static_cast<std::uint64_t>(reader.BlockAlign());
    if (frames > 0) survey.parts.push_back({reader.Path(), frames});
    survey.frames += frames;
    // From the end of a file the reader goes on into the next one of the chain, as it does
    // while playing; nothing more to read is the end of the chain.
    reader.SeekBytes(reader.DataLength());
  } while (reader.ReadFrames(&i, &q, 1) == 1);
  return openFirst() ? 0 : 1;
}

}  // namespace zv
