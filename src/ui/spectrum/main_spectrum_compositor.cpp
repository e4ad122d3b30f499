/*
 * Draws the main spectrum area into one of two off-screen images, then paints the finished image
 * and the waterfall onto the window. SetFrame stores the frame description, makes the text
 * pictures and sizes the images. PresentSpectrum and Redraw hold stateLock_ while Compose draws
 * into the image not currently shown. Compose lays down a cached background (backdrop, passband,
 * dB grid, scale, meter frame) that is rebuilt only when backgroundSerial changes, then adds the
 * combined waterfall, meter bar, dial, trace, texts and cursor and tuning lines. Finally it
 * switches shown_ under the waterfall's bitmap lock, which Paint and ShownImage also hold while
 * reading images_[shown_].
 */
#include "ui/spectrum/main_spectrum_compositor.h"

#include <QFontMetrics>
#include <QLinearGradient>

#include <algorithm>
#include <cmath>

#include "controls/pictures.h"
#include "spectrum/spectrum_view.h"
#include "spectrum/waterfall.h"
#include "ui/panel/panel_style.h"
#include "vrx/rx_base.h"

namespace zv {
namespace {

// Pens and colours of the spectrum area.
constexpr QRgb kGridColour = qRgba(77, 85, 159, 150);
constexpr QRgb kTraceColour = qRgb(192, 192, 192);
constexpr QRgb kCursorColour = qRgb(170, 170, 170);
constexpr QRgb kTuningColour = qRgb(200, 0, 0);
constexpr QRgb kScaleInk = qRgb(255, 255, 255);
constexpr QRgb kReadoutInk = qRgb(255, 255, 0);
constexpr QRgb kReadoutBack = qRgba(0, 0, 0, 80);
constexpr QRgb kOverviewColour = qRgba(240, 255, 0, 80);
constexpr QRgb kPassbandShade = qRgba(255, 255, 255, 34);
constexpr QRgb kPassbandEdge = qRgba(255, 255, 255, 70);
constexpr QRgb kScaleBoxShade = qRgba(0, 0, 0, 90);
constexpr QRgb kFillTop = qRgba(241, 239, 245, 80);
constexpr QRgb kFillBottom = qRgba(144, 89, 245, 80);
constexpr QRgb kMeterGreen = qRgb(74, 172, 58);
constexpr QRgb kMeterRed = qRgb(231, 78, 86);
constexpr QRgb kMeterEnd = qRgb(232, 232, 232);
// This is the combined mode's background colour. Its alpha comes from frame_.comboAlpha.
constexpr int kComboRed = 7, kComboGreen = 24, kComboBlue = 34;

// dB labels: at x = 2, their baseline 5 pixels above the grid line; "dB" after the 0.
constexpr int kGridLineLeft = 28;
constexpr int kGridLabelX = 2;
constexpr int kGridLabelAbove = 5;
constexpr int kDbUnitX = 20;
// The information line: right-aligned 10 pixels from the right edge, 5 above the scale.
constexpr int kInfoRightMargin = 10;
constexpr int kInfoAboveScale = 5;
constexpr int kScaleFontPx = 10;

// Accent colours of the backdrops: blue, green and amber, each also in a darker version.
constexpr QRgb kBackdropAccents[3] = {qRgb(55, 221, 255), qRgb(140, 255, 24), qRgb(255, 75, 7)};

// Multiplies each channel by k and returns an opaque colour. Accent (55, 221, 255) × 0.17 gives
// (9, 37, 43).
QColor Scaled(QRgb c, double k) {
  return QColor(static_cast<int>(qRed(c) * k), static_cast<int>(qGreen(c) * k), static_cast<int>(qBlue(c) * k));
}

// The device size is rounded up: 501 × 200 logical at dpr 1.5 gives 752 × 300 pixels. The image
// starts opaque black.
QImage NewImage(QSize logical, qreal dpr) {
  QImage image(QSize(qCeil(logical.width() * dpr), qCeil(logical.height() * dpr)), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::black);
  return image;
}

}  // namespace

// The index is clamped to 0 … 5. Index / 2 picks the accent and an odd index picks the darker
// version, so 3 is dark green and 9 becomes 5, dark amber.
QImage SpectrumBackdrop(int index, QSize logical, qreal dpr) {
  QImage image = NewImage(logical, dpr);
  const int i = std::clamp(index, 0, 5);
  const QRgb accent = kBackdropAccents[i / 2];
  const bool dark = i % 2 == 1;
  QPainter p(&image);
  // A faint glow of the accent colour at the top fading to black: signals stand out against
  // the dark lower part where the noise floor sits.
  QLinearGradient g(0, 0, 0, logical.height());
  g.setColorAt(0.0, Scaled(accent, dark ? 0.10 : 0.17));
  g.setColorAt(0.55, Scaled(accent, dark ? 0.04 : 0.07));
  g.setColorAt(1.0, Scaled(accent, dark ? 0.015 : 0.025));
  p.fillRect(QRectF(QPointF(0, 0), QSizeF(logical)), g);
  return image;
}

// waterfallImage_ shares the waterfall's pixel buffer at its maximum size, with Stride() counted
// in 4-byte pixels. Every draw from it is made under the bitmap lock. trace_ holds one point per
// column of the widest spectrum, plus two.
MainSpectrumCompositor::MainSpectrumCompositor(SpectrumView& view, RXbase& vrx)
    : view_(view),
      vrx_(vrx),
      trace_(kSpectrumMaxWidth + 2),
      tracePen_(QColor::fromRgb(kTraceColour), 0),
      cursorPen_(QColor::fromRgb(kCursorColour), 0),
      tuningPen_(QColor::fromRgb(kTuningColour), 0),
      // The waterfall's bitmap as an image, without a copy: opaque 0xFFRRGGBB pixels.
      waterfallImage_(reinterpret_cast<const uchar*>(view.Lines().Pixels()), view.Lines().MaxWidth(),
                      view.Lines().MaxHeight(), view.Lines().Stride() * 4, QImage::Format_RGB32) {
  scaleFont_ = QFont(QString::fromLatin1(kPanelFont));
  scaleFont_.setPixelSize(kScaleFontPx);
}

MainSpectrumCompositor::~MainSpectrumCompositor() {
  // The painters on images_ are ended under stateLock_, so the destructor waits for any Compose
  // still drawing.
  std::lock_guard lock(stateLock_);
  for (auto& painter : painters_) painter.reset();
}

QImage MainSpectrumCompositor::TextPicture(const QString& text, const QFont& font, QRgb ink, QRgb back, qreal dpr) {
  const QFontMetrics m(font);
  // The width is the text's advance plus 4, which with centring leaves 2 pixels on each side.
  // `back` is transparent for the info line and translucent for the cursor read-out.
  const QSize size(m.horizontalAdvance(text) + 4, m.height());
  QImage image(QSize(qCeil(size.width() * dpr), qCeil(size.height() * dpr)), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(QColor::fromRgba(back));
  QPainter p(&image);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(font);
  p.setPen(QColor::fromRgba(ink));
  p.drawText(QRectF(QPointF(0, 0), QSizeF(size)), Qt::AlignCenter, text);
  return image;
}

void MainSpectrumCompositor::EnsureImages(QSize area, qreal dpr) {
  // Images are remade only on a change of size or dpr, or when none exist yet.
  if (area == area_ && dpr == dpr_ && !images_[0].isNull()) return;
  area_ = area;
  dpr_ = dpr;
  // The painters are ended before their images are replaced.
  for (auto& painter : painters_) painter.reset();
  {
    std::lock_guard bitmap(view_.Lines().BitmapLock());
    // The replacement is done under the bitmap lock because Paint and ShownImage read images_
    // under that lock.
    for (QImage& image : images_) image = NewImage(area, dpr);
  }
  for (int k = 0; k < 2; ++k) {
    painters_[k] = std::make_unique<QPainter>(&images_[k]);
    painters_[k]->setFont(scaleFont_);
  }
  background_ = NewImage(area, dpr);
  // Both marks force DrawBackground to remake the backdrop picture and the background on the next
  // Compose.
  pictureBuilt_ = -1;
  backgroundBuilt_ = 0;
}

void MainSpectrumCompositor::SetFrame(const MainSpectrumFrame& frame, qreal dpr) {
  // Pictures of the texts, made here on the GUI thread so that a frame draws images only.
  QImage info;
  // The info picture is remade only when its text, dpr or absence calls for it; otherwise the old
  // one is kept by the null check below. The cursor picture is remade on every frame while shown,
  // and becomes null when the read-out is off.
  if (frame.infoShown && (frame.infoText != frame_.infoText || infoPicture_.isNull() || dpr != dpr_)) {
    info = TextPicture(QString::fromStdString(frame.infoText), scaleFont_, kReadoutInk, qRgba(0, 0, 0, 0), dpr);
  }
  QImage cursor;
  if (frame.cursorReadout) {
    cursor = TextPicture(QString::fromStdString(frame.cursorText), scaleFont_, kReadoutInk, kReadoutBack, dpr);
  }
  // These are copies for Paint, which takes only the bitmap lock.
  paintLayout_ = frame.layout;
  paintCombined_ = frame.mode == MainDisplayMode::kCombined;
  paintSpectrumOnly_ = frame.mode == MainDisplayMode::kSpectrum;
  std::lock_guard lock(stateLock_);
  // The comparison is made against the previous frame, before frame_ is overwritten.
  const bool resized = frame.layout != frame_.layout || dpr != dpr_ || fillRows_.empty();
  EnsureImages(QSize(frame.layout.spectrum.width, frame.layout.spectrum.height), dpr);
  if (resized) {
    // The fill's colour of each device row: premultiplied, from kFillTop at the top of the
    // area to kFillBottom at the scale line.
    const int rows = std::max(static_cast<int>(std::lround(frame.layout.scaleLineY * dpr)), 1);
    fillRows_.assign(static_cast<std::size_t>(rows), 0);
    for (int y = 0; y < rows; ++y) {
      const double t = rows > 1 ? static_cast<double>(y) / (rows - 1) : 0.0;
      const auto mix = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
      fillRows_[static_cast<std::size_t>(y)] = qPremultiply(
          qRgba(mix(qRed(kFillTop), qRed(kFillBottom)), mix(qGreen(kFillTop), qGreen(kFillBottom)),
                mix(qBlue(kFillTop), qBlue(kFillBottom)), mix(qAlpha(kFillTop), qAlpha(kFillBottom))));
    }
    // fillTop_ has one entry per device column, plus one.
    fillTop_.assign(static_cast<std::size_t>(std::ceil(frame.layout.spectrum.width * dpr)) + 1, 0);
  }
  frame_ = frame;
  if (!info.isNull()) infoPicture_ = info;
  cursorPicture_ = cursor;
}

void MainSpectrumCompositor::ScrollWaterfall() { view_.ScrollWaterfall(); }

void MainSpectrumCompositor::PresentSpectrum(const float* magnitudes, int n) {
  std::lock_guard lock(stateLock_);
  // The view is updated and composed under one hold of stateLock_, so SetFrame cannot change the
  // layout in between.
  view_.PresentSpectrum(magnitudes, n);
  Compose();
}

void MainSpectrumCompositor::FinishPresentation() { Redraw(); }

void MainSpectrumCompositor::Redraw() {
  std::lock_guard lock(stateLock_);
  Compose();
}

void MainSpectrumCompositor::Compose() {
  // Nothing is drawn until SetFrame has sized the images.
  if (images_[0].isNull()) return;
  if (backgroundBuilt_ != frame_.backgroundSerial) DrawBackground();
  int work = 0;
  {
    std::lock_guard bitmap(view_.Lines().BitmapLock());
    // work is the image Paint is not showing.
    work = 1 - shown_;
  }
  QPainter& p = *painters_[work];
  const int w = frame_.layout.spectrum.width;
  const int y0 = frame_.layout.scaleLineY;
  p.setCompositionMode(QPainter::CompositionMode_Source);
  // In combined mode, the waterfall is copied in first and the translucent background is laid over
  // it. Otherwise the background replaces every pixel of the image's previous frame.
  if (frame_.mode == MainDisplayMode::kCombined) {
    DrawCombinedWaterfall(p);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawImage(QPoint(0, 0), background_);
  } else {
    p.drawImage(QPoint(0, 0), background_);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }

  const MainSpectrumLayout& l = frame_.layout;
  if (l.meterShown) {
    // The bar is inset 2 pixels inside the meter frame. It is green up to kSMeterBarGreenPx, red
    // beyond that, with a 1-pixel light end mark on its last column.
    const int bar = SMeterBarWidthPx(vrx_.Measured().sMeterLevel);
    const QRect inside(l.meter.x + 2, l.meter.y + 2, bar, l.meter.height - 4);
    p.fillRect(QRect(inside.x(), inside.y(), std::min(bar, kSMeterBarGreenPx), inside.height()), QColor::fromRgb(kMeterGreen));
    if (bar > kSMeterBarGreenPx) {
      p.fillRect(QRect(inside.x() + kSMeterBarGreenPx, inside.y(), bar - kSMeterBarGreenPx, inside.height()),
                 QColor::fromRgb(kMeterRed));
    }
    if (bar > 0) p.fillRect(QRect(inside.x() + bar - 1, inside.y(), 1, inside.height()), QColor::fromRgb(kMeterEnd));
  }
  if (l.dialShown) dial_.Draw(p, QPoint(l.dial.x, l.dial.y));

  // "WF" keeps only the scale of the spectrum area: no trace, no read-outs above it.
  const bool spectrumShown = frame_.mode != MainDisplayMode::kWaterfall;
  if (spectrumShown) DrawTrace(p, images_[static_cast<std::size_t>(work)]);

  if (spectrumShown && frame_.infoShown && !infoPicture_.isNull()) {
    const QSizeF size = infoPicture_.deviceIndependentSize();
    // The info line is right-aligned 10 pixels from the right edge, with its bottom 5 pixels above
    // the scale line.
    p.drawImage(QPointF(w - kInfoRightMargin - size.width(), y0 - kInfoAboveScale - size.height()), infoPicture_);
  }
  if (frame_.cursorLine) {
    p.setPen(cursorPen_);
    // The + 0.5 puts the cosmetic line on a pixel centre, so it covers exactly one column.
    p.drawLine(QLineF(frame_.cursorX + 0.5, 0, frame_.cursorX + 0.5, y0));
  }
  if (frame_.cursorReadout && !cursorPicture_.isNull()) {
    const QSizeF size = cursorPicture_.deviceIndependentSize();
    const ScaleRect r = CursorReadoutRect(frame_.cursorX, frame_.cursorY, static_cast<int>(size.width()),
                                          static_cast<int>(size.height()), w);
    p.drawImage(QPoint(r.x, r.y), cursorPicture_);
  }
  // The tuning line is drawn only when it falls inside the area.
  if (frame_.tuningX >= 0 && frame_.tuningX < w) {
    p.setPen(tuningPen_);
    p.drawLine(QLineF(frame_.tuningX + 0.5, 0, frame_.tuningX + 0.5, y0));
  }
  {
    std::lock_guard bitmap(view_.Lines().BitmapLock());
    // After this switch, Paint shows the newly finished image; the other one becomes the next work
    // image.
    shown_ = work;
  }
  frames_.fetch_add(1, std::memory_order_relaxed);
  // The frame count and the callback follow every completed Compose.
  if (frameReady_) frameReady_();
}

void MainSpectrumCompositor::DrawCombinedWaterfall(QPainter& p) {
  Waterfall& wf = view_.Lines();
  std::lock_guard bitmap(wf.BitmapLock());
  // The combined waterfall scrolls in the spectrum's own rows, whatever the area below.
  const int rows = std::min(frame_.layout.spectrum.height, wf.MaxHeight());
  const int cols = std::min(frame_.layout.spectrum.width, wf.Width());
  if (rows <= 0 || cols <= 0) {
    p.fillRect(QRect(QPoint(0, 0), area_), Qt::black);
    return;
  }
  // The bitmap's rows as an image without a copy: opaque 0xFFRRGGBB pixels.
  p.drawImage(QRectF(0, 0, cols, rows), waterfallImage_, QRectF(0, 0, cols, rows));
}

void MainSpectrumCompositor::DrawTrace(QPainter& p, QImage& image) {
  const SpectrumDisplay& d = view_.Display();
  const int points = std::min(d.Width(), frame_.layout.spectrum.width);
  // Fewer than two points make no polyline.
  if (points <= 1) return;
  const float* levels = d.AveragedLevels();
  const LevelAxis& axis = frame_.levels;
  const int y0 = frame_.layout.scaleLineY;
  for (int i = 0; i < points; ++i) {
    // Each level, offset by kSpectrumFloorDb, is mapped to y and clamped to the scale line, so the
    // trace never drops into the scale.
    const int y = std::min(axis.Y(static_cast<double>(levels[i]) + kSpectrumFloorDb), y0);
    trace_[static_cast<std::size_t>(i)] = QPointF(i + 0.5, y + 0.5);
  }
  if (frame_.fill) {
    // The first device row under the trace in each device column.
    const double dpr = dpr_;
    const int columns = std::min(static_cast<int>(points * dpr), static_cast<int>(fillTop_.size()));
    for (int x = 0; x < columns; ++x) {
      // Each device column takes the trace's y at logical column x / dpr. At dpr 2, columns 6 and
      // 7 both use point 3. A y of 40.5 gives (40.5 + 0.5) × 2 = 82, so the fill starts at row 82.
      fillTop_[static_cast<std::size_t>(x)] = static_cast<int>(std::lround((trace_[static_cast<std::size_t>(x / dpr)].y() + 0.5) * dpr));
    }
  }
  if (frame_.fill) FillUnderTrace(image, points);
  p.setPen(tracePen_);
  p.drawPolyline(trace_.data(), points);
}

void MainSpectrumCompositor::FillUnderTrace(QImage& image, int points) {
  // Column by column in device pixels, each blended with its row's colour of the gradient:
  // a polygon of a thousand edges with a gradient brush costs the rasteriser many times more.
  const double dpr = image.devicePixelRatio();
  const int bottom = std::min(static_cast<int>(std::lround(frame_.layout.scaleLineY * dpr)), image.height());
  const int columns = std::min(static_cast<int>(points * dpr), image.width());
  const int rows = std::min(bottom, static_cast<int>(fillRows_.size()));
  for (int y = 0; y < rows; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    const QRgb colour = fillRows_[static_cast<std::size_t>(y)];
    // This is source-over in premultiplied form: each channel becomes c + d × (255 − a) / 255. At
    // alpha 80, 175/255 of the pixel below is kept.
    const int keep = 255 - qAlpha(colour);
    for (int x = 0; x < columns; ++x) {
      // Pixels above the trace are left untouched.
      if (y < fillTop_[static_cast<std::size_t>(x)]) continue;
      const QRgb d = line[x];
      line[x] = qRgba(qRed(colour) + qRed(d) * keep / 255, qGreen(colour) + qGreen(d) * keep / 255,
                      qBlue(colour) + qBlue(d) * keep / 255, qAlpha(colour) + qAlpha(d) * keep / 255);
    }
  }
}

void MainSpectrumCompositor::DrawBackground() {
  const MainSpectrumLayout& l = frame_.layout;
  // The backdrop picture is remade only when the backdrop index changes.
  if (pictureBuilt_ != frame_.backdrop) {
    picture_ = SpectrumBackdrop(frame_.backdrop, area_, dpr_);
    pictureBuilt_ = frame_.backdrop;
  }
  QPainter p(&background_);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  if (frame_.mode == MainDisplayMode::kCombined) {
    // The combined colour replaces the pixels with frame_.comboAlpha, so the waterfall that
    // Compose draws first shows through it.
    p.fillRect(QRect(QPoint(0, 0), area_), QColor(kComboRed, kComboGreen, kComboBlue, frame_.comboAlpha));
  } else {
    p.drawImage(QPoint(0, 0), picture_);
  }
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  const int w = l.spectrum.width;
  const int y0 = l.scaleLineY;

  // The passband of the VRX.
  if (frame_.passbandShown) {
    // The passband is clipped to the area and drawn at least 1 pixel wide. An edge line is drawn
    // only when that edge lies inside the area.
    const int x0 = std::max(frame_.passbandX0, 0);
    const int x1 = std::min(frame_.passbandX1, w - 1);
    p.fillRect(QRect(x0, 0, std::max(x1 - x0 + 1, 1), y0), QColor::fromRgba(kPassbandShade));
    p.setPen(QColor::fromRgba(kPassbandEdge));
    if (frame_.passbandX0 >= 0) p.drawLine(QLineF(x0 + 0.5, 0, x0 + 0.5, y0));
    if (frame_.passbandX1 < w) p.drawLine(QLineF(x1 + 0.5, 0, x1 + 0.5, y0));
  }

  // The dB grid and its labels.
  p.setFont(scaleFont_);
  const QFontMetrics metrics(scaleFont_);
  frame_.levels.ForEachGridLine(SpectrumKind::kMain, [&](int db, int y) {
    p.setPen(QColor::fromRgba(kGridColour));
    p.drawLine(QLineF(kGridLineLeft, y + 0.5, w, y + 0.5));
    // A label that would be cut by the top edge is left out; its line says enough.
    if (y - kGridLabelAbove - metrics.ascent() + metrics.descent() < 0) return;
    p.setPen(QColor::fromRgb(kScaleInk));
    // The baseline sits 5 pixels above the grid line, plus the descent.
    p.drawText(QPointF(kGridLabelX, y + 0.5 - kGridLabelAbove + metrics.descent()), QString::fromStdString(LevelAxis::GridLabel(db)));
    if (db == 0) p.drawText(QPointF(kDbUnitX, y + 0.5 - kGridLabelAbove + metrics.descent()), QStringLiteral("dB"));
  });

  DrawScale(p);

  if (l.meterShown) {
    // Only the meter frame is cached here. The bar changes every frame and is drawn in Compose.
    p.drawImage(QPoint(l.meter.x, l.meter.y), Picture(QStringLiteral("SMFRAME"), dpr_));
  }
  // This serial stops the next Compose from rebuilding the background again.
  backgroundBuilt_ = frame_.backgroundSerial;
}

void MainSpectrumCompositor::DrawScale(QPainter& p) {
  const MainSpectrumLayout& l = frame_.layout;
  const int w = l.spectrum.width;
  const int y0 = l.scaleLineY;
  // A shaded box below the scale line, kScaleBoxHeight tall, holds the ticks and labels.
  p.fillRect(QRect(0, y0, w, kScaleBoxHeight), QColor::fromRgba(kScaleBoxShade));
  const QPen ink(QColor::fromRgb(kScaleInk), 0);
  const QPen grid(QColor::fromRgba(kGridColour), 0);
  p.setPen(ink);
  p.drawLine(QLineF(0, y0 + 0.5, w, y0 + 0.5));
  for (const ScaleTick& t : frame_.ticks) {
    if (t.gridLine) {
      p.setPen(grid);
      p.drawLine(QLineF(t.x + 0.5, 0, t.x + 0.5, y0));
    }
    p.setPen(ink);
    // Ticks hang down from one pixel below the line, long or short.
    p.drawLine(QLineF(t.x + 0.5, y0 + 1, t.x + 0.5, y0 + 1 + (t.longTick ? kScaleLongTickPx : kScaleShortTickPx)));
    if (t.labelled) {
      const QRect box(t.x - kScaleLabelLeftOfTickPx, y0 + kScaleLabelBelowLinePx, kScaleLabelWidthPx, kScaleLabelHeightPx);
      p.drawText(box, Qt::AlignCenter, QString::fromStdString(t.label));
    }
  }
  if (frame_.overviewShown) {
    const ScaleRect& r = frame_.overview;
    // The overview mark is drawn at least 1 pixel wide.
    p.fillRect(QRect(r.x, r.y, std::max(r.width, 1), r.height), QColor::fromRgba(kOverviewColour));
  }
}

void MainSpectrumCompositor::Paint(QPainter& p) {
  Waterfall& wf = view_.Lines();
  // The bitmap lock is held through the whole paint, the same lock Compose takes to switch shown_
  // and the waterfall drawing takes.
  std::lock_guard bitmap(wf.BitmapLock());
  const QImage& shown = images_[shown_];
  const QPoint origin(paintLayout_.spectrum.x, paintLayout_.spectrum.y);
  if (!shown.isNull()) p.drawImage(origin, shown);
  if (paintCombined_) {
    // The waterfall runs inside the spectrum image.
    DrawTimeMarkLabels(p, origin);
    return;
  }
  // In spectrum-only mode there is nothing further to draw.
  if (paintSpectrumOnly_) return;  // its one-row waterfall area stays the panel's
  const QPoint waterfallOrigin(paintLayout_.waterfall.x, paintLayout_.waterfall.y);
  // The bitmap's top-left rows are drawn, cut to the smaller of the bitmap and the waterfall area.
  const int cols = std::min(wf.Width(), paintLayout_.waterfall.width);
  const int rows = std::min(wf.Height(), paintLayout_.waterfall.height);
  if (cols > 0 && rows > 0) {
    p.drawImage(QRectF(waterfallOrigin, QSizeF(cols, rows)), waterfallImage_, QRectF(0, 0, cols, rows));
  }
  DrawTimeMarkLabels(p, waterfallOrigin);
}

void MainSpectrumCompositor::DrawTimeMarkLabels(QPainter& p, QPoint rowZero) const {
  const std::vector<TimeMarkLabel>& labels = view_.Lines().Labels();
  if (labels.empty()) return;
  p.setFont(scaleFont_);
  p.setPen(QColor::fromRgb(kTimeMarkColour));
  const QFontMetrics m(scaleFont_);
  for (const TimeMarkLabel& label : labels) {
    // Adding the ascent makes label.y the top of the text, not its baseline.
    p.drawText(QPointF(rowZero.x() + label.x, rowZero.y() + label.y + m.ascent()), QString::fromStdString(label.text));
  }
}

QImage MainSpectrumCompositor::ShownImage() const {
  std::lock_guard bitmap(view_.Lines().BitmapLock());
  // A deep copy, so a later Compose drawing into the same image cannot change what the caller
  // holds.
  return images_[shown_].copy();
}

}  // namespace zv
