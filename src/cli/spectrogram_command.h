#pragma once

// zelvar-rx spectrogram: a waterfall picture of an IQ recording, made by the same spectrum
// engine, display mapping and waterfall as the spectrum windows, with a frequency scale and
// time marks, saved as PNG. A recording that rolled over into further files is drawn whole,
// its chain followed as playback follows it.
//
// Layout, top to bottom: a title line (file, rate, and the spectrum's information line), the
// waterfall (the oldest line at the top, one line per hop through the file, each line the
// spectrum of the window length just before it), the frequency scale in kHz.

#include <iosfwd>
#include <string>

namespace zv {

struct SpectrogramOptions {
  std::string out;            // PNG path
  int fftSize = 0;            // N; 0: the smallest that covers the width (or the range)
  int window = 0;             // spectrum window index ("Hann")
  int palette = 0;            // waterfall palette index ("Lumora")
  float averaging = 3.0f;     // averaging count A
  int segments = 2;           // window length in FFT lengths: 1, 2 or 4
  int width = 1024;           // pixels, 64 … 2048
  int height = 0;             // waterfall lines; 0: one per 0.1 s, at most 1000
  double fromHz = -1.0;       // absolute frequency range to show (both or neither), inside the band
  double toHz = -1.0;
  int markIntervalS = 0;      // time marks every this many seconds; 0: chosen from the height
  double seek = 0.0;          // start at this fraction of the file
  double seconds = 0.0;       // length to show; 0: to the end
  double loHz = -1.0;         // centre frequency for files that carry none
};

// The file's spectrogram into options.out. Returns 0, or 1 with a message on `err` when the
// file cannot be read or the picture not written, 2 when the options do not fit the file.
int RunSpectrogram(const std::string& file, const SpectrogramOptions& options, std::ostream& err);

}  // namespace zv
