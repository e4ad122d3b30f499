#pragma once

#include <cstdint>
#include <string>

#include "dsp/aligned_vector.h"
#include "vrx/null_audio_sink.h"
#include "vrx/sound_output.h"
#include "platform/notifier.h"
#include "platform/wav_data_file.h"

namespace zv {

// A sound card that records: every buffer it plays goes to a 16-bit stereo PCM WAV file
// at the output rate. Fast pacing plays each buffer the moment it is written (the
// receiver runs as fast as its input allows: rendering a file to a file); real-time
// pacing plays them at the rate's speed like a card, so the receiver keeps live timing.
// The RIFF and data sizes follow the data as it grows (see WavDataFile) and are written a
// last time on Close, so a run that is killed leaves a file other programs play up to the
// last update. Each Open starts the file afresh. A failed write is shown once and the
// rest of the stream is dropped (the file ends on a whole frame), as is audio beyond the
// size cap.
class WavAudioSink final : public AudioDevice {
 public:
  enum class Pacing { kFast, kRealTime };

  // The largest data chunk a RIFF file can describe (its sizes are 32-bit and the RIFF
  // size counts 36 header bytes too), in whole 4-byte frames.
  static constexpr std::uint32_t kMaxDataBytes = (0xFFFFFFFFu - 36u) & ~3u;

  // path         : file to create (replaced if it exists)
  // pacing       : kFast or kRealTime
  // notifier     : where write failures are shown
  // maxDataBytes : audio bytes kept at most, 0 < maxDataBytes <= kMaxDataBytes; a
  //                recording limit (whole frames are kept)
  WavAudioSink(std::string path, Pacing pacing, Notifier& notifier,
               std::uint32_t maxDataBytes = kMaxDataBytes);
  ~WavAudioSink() override;
  WavAudioSink(const WavAudioSink&) = delete;
  WavAudioSink& operator=(const WavAudioSink&) = delete;

  // Creates the file and writes the header. Fails with errno and "Cannot create
  // <path>: <reason>", or code 1 for a rate <= 0.
  AudioDeviceStatus Open(int rateSps, AudioBufferListener& listener) override;
  bool Write(int index, const std::int16_t* interleaved) override;
  bool Start() override;
  void Pause() override;
  void Reset() override;
  // Stops the pacing, writes the final sizes into the header and closes the file.
  void Close() override;

 private:
  static constexpr std::size_t kBufferBytes = 4 * static_cast<std::size_t>(AudioOutput::kFrames);

  // Appends one buffer to the data chunk (on the processing thread when fast, on the
  // pacer's when real-time).
  void Store(const std::int16_t* interleaved);
  void ShowFailure(const std::string& what, int err);
  void FinishFile();

  std::string path_;
  Pacing pacing_;
  Notifier& notifier_;
  std::uint32_t maxDataBytes_;
  RealTimePacer pacer_;
  AudioBufferListener* listener_ = nullptr;
  int fd_ = -1;
  WavDataFile data_;
  AlignedVector<unsigned char> bytes_;  // one buffer as little-endian bytes
  bool stopped_ = false;  // a write failed or the cap was reached: nothing more is stored
  bool failureShown_ = false;
};

}  // namespace zv
