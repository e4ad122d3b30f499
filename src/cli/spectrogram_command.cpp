#include "cli/spectrogram_command.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "cli/png_image.h"
#include "cli/recording_survey.h"
#include "cli/stream_notifier.h"
#include "vrx/rx_base.h"
#include "vrx/spectrum_history.h"
#include "input/sample_hub.h"
#include "platform/notifier.h"
#include "recording/wav_io.h"
#include "spectrum/frequency_scale.h"
#include "spectrum/palette.h"
#include "spectrum/spectrum_engine.h"
#include "spectrum/spectrum_view.h"
#include "spectrum/waterfall.h"

namespace zv {
namespace {

constexpr int kBlock = 512;
constexpr float kInt24Scale = 1.0f / 8388608.0f;
constexpr int kMaxAutoLines = 1000;
constexpr double kAutoLineSeconds = 0.1;  // one line per 0.1 s, like a display at its default pace
constexpr int kMinMarkSpacingPx = 40;     // time-mark labels no closer than this
constexpr int kTitleHeight = 14;
constexpr int kScaleHeight = 30;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kReadoutYellow = 0xFFFFFF00;

// Zooms until the FFT size is `fftSize`; false when the zoom levels cannot reach it.
bool ZoomToFftSize(SpectrumEngine& engine, int fftSize) {
  SpectrumGeometry g = engine.Geometry();
  while (g.zoom.fftSize < fftSize && g.zoom.zoomInEnabled) {
    const int before = g.zoom.fftSize;
    g = engine.Zoom(+1);
    if (g.zoom.fftSize == before) break;
  }
  return g.zoom.fftSize == fftSize;
}

// The largest FFT whose span still covers `wantedHz`.
void ZoomToSpan(SpectrumEngine& engine, double wantedHz) {
  SpectrumGeometry g = engine.Geometry();
  while (g.zoom.zoomInEnabled && g.spanHz / 2 >= wantedHz) {
    const int before = g.zoom.fftSize;
    g = engine.Zoom(+1);
    if (g.zoom.fftSize == before) break;
  }
}

// Moves `reader` to `frame` counted over the whole chain: into the part that holds it. Reads
// from there run on into the following parts as playback does.
void SeekRecording(WavIO& reader, const RecordingSurvey& survey, std::uint64_t frame) {
  for (const RecordingPart& part : survey.parts) {
    if (frame < part.frames) {
      if (reader.Path() != part.path) reader.Open(part.path);
      reader.SeekBytes(frame * static_cast<std::uint64_t>(reader.BlockAlign()));
      return;
    }
    frame -= part.frames;
  }
}

// Seconds of the hour → whether an interval boundary lies in (previous, now].
bool CrossesInterval(double previousS, double nowS, int intervalS) {
  return std::floor(nowS / intervalS) != std::floor(previousS / intervalS);
}

// The frequency scale along the bottom; returns its tick step in kHz.
double DrawScale(ArgbImage& image, int top, const SpectrumGeometry& g, double loHz) {
  MainFrequencyScale scale;
  scale.SetWidth(g.widthPx);
  scale.SetScaleLine(top);
  scale.SetLeft((g.leftEdgeHz + loHz) / 1000.0);
  scale.SetRight((g.leftEdgeHz + loHz + g.spanHz) / 1000.0);
  scale.Retick();
  HLine(image, 0, g.widthPx - 1, top, kWhite);
  for (const ScaleTick& tick : scale.Ticks()) {
    VLine(image, tick.x, top, top + (tick.longTick ? 7 : 3), kWhite);
    if (!tick.labelled) continue;
    const ScaleRect r = scale.LabelRect(tick.x);
    const int textWidth = TextWidth(tick.label);
    const int x = r.x + (r.width - textWidth) / 2;
    // A picture has no neighbour to continue a label cut at its edge: leave such labels out.
    if (x < 0 || x + textWidth > g.widthPx) continue;
    DrawText(image, x, r.y + (r.height - TextHeight()) / 2, tick.label, kWhite);
  }
  const std::string unit = "kHz";
  DrawText(image, g.widthPx - TextWidth(unit) - 2, top + kScaleHeight - TextHeight() - 1, unit, kWhite);
  return scale.Step();
}

}  // namespace

int RunSpectrogram(const std::string& file, const SpectrogramOptions& o, std::ostream& err) {
  // The picture covers the whole chain of a recording that rolled over into further files.
  WavIO reader;
  RecordingSurvey survey;
  if (SurveyRecording(file, "showing what is there", reader, survey, err) != 0) return 1;
  const double rate = reader.SampleRate();
  const bool fileHasLo = reader.HasCentreFrequency();
  const double loHz = fileHasLo ? reader.CentreFrequencyHz() : std::max(o.loHz, 0.0);
  if (o.fromHz >= 0.0 && (o.fromHz < loHz - rate / 2 || o.toHz > loHz + rate / 2)) {
    err << "zelvar-rx: " << file << ": --from/--to " << static_cast<long long>(o.fromHz) << " ... "
        << static_cast<long long>(o.toHz) << " Hz go outside the file's band ("
        << static_cast<long long>(loHz - rate / 2) << " ... " << static_cast<long long>(loHz + rate / 2) << " Hz)"
        << (!fileHasLo && o.loHz < 0.0 ? kNoCentreFrequencyHint : "") << '\n';
    return 2;
  }
  const std::uint64_t frames = survey.frames;
  const auto firstFrame = static_cast<std::uint64_t>(o.seek * static_cast<double>(frames));
  std::uint64_t total = frames - std::min(frames, firstFrame);
  if (o.seconds > 0.0) total = std::min<std::uint64_t>(total, static_cast<std::uint64_t>(o.seconds * rate));
  if (total < static_cast<std::uint64_t>(kBlock)) {
    err << "zelvar-rx: " << file << ": too short for a spectrogram\n";
    return 2;
  }

  StreamNotifier notifier(err);
  SampleHub hub;
  hub.Open({IqSourceKind::kWavFile, 0, IqSampleFormat::kInt24In32, kBlock, rate}, 16);
  ReceiverSettings settings;
  RXbase vrx(hub, settings, notifier);
  vrx.SetInputRate(rate, false);
  MainSpectrumEngine engine(vrx);
  engine.SetWindow(o.window);
  engine.SetSegments(o.segments);
  engine.SetWidth(o.width);
  if (o.fftSize > 0 && !ZoomToFftSize(engine, o.fftSize)) {
    err << "zelvar-rx: --fft " << o.fftSize << " does not fit a width of " << o.width
        << " pixels (it must be at least the width, and at most 32768)\n";
    return 2;
  }
  if (o.fromHz >= 0.0) {
    if (o.fftSize <= 0) ZoomToSpan(engine, o.toHz - o.fromHz);
    const SpectrumGeometry g = engine.Geometry();
    engine.SetLeftEdge((o.fromHz + o.toHz) / 2 - loHz - g.spanHz / 2);
  } else {
    // The whole band: zoom out as far as the width allows (fit mode when it is not a power
    // of two).
    if (o.fftSize <= 0) {
      for (SpectrumGeometry g = engine.Geometry(); g.zoom.zoomOutEnabled;) {
        const int before = g.zoom.fftSize;
        g = engine.Zoom(-1);
        if (g.zoom.fftSize == before && g.zoom.fit) break;
      }
    }
    engine.SetLeftEdge(-rate / 2);
  }
  const SpectrumGeometry g = engine.Geometry();
  const std::uint64_t windowLength = static_cast<std::uint64_t>(g.zoom.fftSize) * o.segments;

  // Lines and the hop between them, whole blocks of 512.
  int lines = o.height;
  if (lines <= 0) {
    lines = static_cast<int>(std::clamp<double>(std::ceil(static_cast<double>(total) / rate / kAutoLineSeconds), 1.0,
                                                kMaxAutoLines));
  }
  std::uint64_t hop = std::max<std::uint64_t>(kBlock, total / static_cast<std::uint64_t>(lines) / kBlock * kBlock);
  lines = static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(lines), total / hop));

  SpectrumView view(engine, g.widthPx, lines);
  view.Lines().SetArea(g.widthPx, lines);
  view.Lines().SetReverse(true);  // time runs down the picture: the newest line at the bottom
  view.Lines().SetPalette(o.palette);
  view.Display().SetAveraging(o.averaging);
  engine.SetPresenter(&view);

  // Time marks follow the recording's clock when it has one, else the time into the file.
  const PlaybackClock clock = reader.Clock();
  const double startS = clock.hasStartTime ? clock.start.hour * 3600.0 + clock.start.minute * 60.0 + clock.start.second
                                           : 0.0;
  const double lineSeconds = static_cast<double>(hop) / rate;
  int interval = o.markIntervalS;
  if (interval <= 0) {
    interval = kTimeMarkIntervalsS.back();
    for (int candidate : kTimeMarkIntervalsS) {
      if (candidate / lineSeconds >= kMinMarkSpacingPx) {
        interval = candidate;
        break;
      }
    }
  }

  std::vector<std::int32_t> inI(kBlock), inQ(kBlock);
  std::vector<cf32> block(kBlock);
  double previousS = startS + static_cast<double>(firstFrame) / rate;
  for (int line = 0; line < lines; ++line) {
    // Only the window length before the line's end reaches the spectrum: read just that.
    const std::uint64_t end = firstFrame + (static_cast<std::uint64_t>(line) + 1) * hop;
    const std::uint64_t from = end - std::min(end - firstFrame, windowLength / kBlock * kBlock);
    SeekRecording(reader, survey, from);
    for (std::uint64_t at = from; at < end; at += kBlock) {
      const std::size_t n = reader.ReadFrames(inI.data(), inQ.data(), kBlock);
      for (std::size_t k = 0; k < kBlock; ++k) {
        block[k] = k < n ? cf32(inI[k] * kInt24Scale, inQ[k] * kInt24Scale) : cf32();
      }
      vrx.MainSpectrum().Append(block.data(), kBlock);
    }
    const double nowS = startS + static_cast<double>(end) / rate;
    if (CrossesInterval(previousS, nowS, interval)) {
      const auto whole = static_cast<long long>(std::floor(nowS / interval) * interval);
      view.Lines().MarkNextLine(TimeMarkWavText(static_cast<int>(whole / 3600 % 24),
                                                   static_cast<int>(whole / 60 % 60), static_cast<int>(whole % 60)));
    }
    previousS = nowS;
    engine.Run();
  }

  // The picture: title, waterfall, scale.
  const int width = g.widthPx;
  ArgbImage image(width, kTitleHeight + lines + kScaleHeight);
  const Waterfall& w = view.Lines();
  for (int y = 0; y < lines; ++y) {
    std::copy_n(w.Pixels() + static_cast<std::size_t>(y) * w.Stride(), width, &image.At(0, kTitleHeight + y));
  }
  // Each label sits just above its mark line.
  for (const TimeMarkLabel& label : w.Labels()) {
    DrawText(image, label.x, kTitleHeight + std::max(0, label.y + kTimeMarkLabelHeightPx - TextHeight() - 1),
             label.text, kTimeMarkColour);
  }
  const double stepKHz = DrawScale(image, kTitleHeight + lines, g, loHz);
  const std::string title = std::filesystem::path(file).filename().string() + "  " +
                            std::to_string(static_cast<long long>(rate)) + " S/s  " +
                            SpectrumWindowName(o.window) + "  " +
                            MainInfoText(g.hzPerPoint, width, g.zoom.points, g.realInput, stepKHz);
  DrawText(image, 2, (kTitleHeight - TextHeight()) / 2, title, kReadoutYellow);

  std::string error;
  if (!WritePng(o.out, image, error)) {
    err << "zelvar-rx: " << error << '\n';
    return 1;
  }
  return 0;
}

}  // namespace zv
