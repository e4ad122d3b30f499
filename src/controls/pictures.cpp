/*
 * Draws the panel's pictures by code into transparent canvases scaled by the device pixel ratio.
 * Picture caches each result per name and ratio under one lock, and Draw picks the painter by
 * name. The digit pictures come from one shared set of glyph outlines scaled to their box. Both
 * meter faces draw on a common bezel and face, and their marks are positioned by needle formulas.
 * TintDigits recolours a digit picture afterwards. PanelBackground and DrawGroupTitle paint every
 * call, without a cache.
 */
#include "controls/pictures.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <utility>

namespace zv {
namespace {

constexpr QSize kDigitBSize(16, 25);
constexpr QSize kDigitSize(12, 19);
constexpr QSize kMeterSize(125, 40);
constexpr QSize kPlateSize(170, 18);
constexpr QSize kSmFrameSize(264, 12);

// The needle is 2.3 px wide with its left edge at the formula's x: scale marks sit under its
// middle.
constexpr double kNeedleHalfWidth = 1.15;

QImage Canvas(QSize logical, qreal dpr) {
  QImage image(QSize(qCeil(logical.width() * dpr), qCeil(logical.height() * dpr)),
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::transparent);
  return image;
}

void Smooth(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
}

QFont PanelFont(double pixelSize, bool bold, bool condensed) {
  QFont font(condensed ? QStringLiteral("DejaVu Sans Condensed") : QStringLiteral("DejaVu Sans"));
  // Plain DejaVu Sans is the fallback family when the condensed face is not installed.
  font.setFamilies({font.family(), QStringLiteral("DejaVu Sans")});
  font.setPixelSize(qRound(pixelSize));  // the faces are laid out in pixels, not points
  font.setBold(bold);
  if (condensed) font.setStretch(QFont::Condensed);
  return font;
}

// Outlines of "0".."9" at one common scale: bold condensed sans, shifted so that all digits
// share one baseline and each is centred in its advance.
std::array<QPainterPath, 10> DigitOutlines() {
  const QFont font = PanelFont(100, true, true);
  std::array<QPainterPath, 10> paths;
  for (int d = 0; d < 10; ++d) paths[d].addText(0, 0, font, QString(QChar(u'0' + d)));
  return paths;
}

QImage DigitPicture(int digit, QSize box, qreal dpr) {
  // The outlines are built once, on the first call. The union of all ten bounds gives every digit
  // the same scale, top and baseline.
  static const std::array<QPainterPath, 10> outlines = DigitOutlines();
  QRectF all;
  for (const QPainterPath& path : outlines) all = all.united(path.boundingRect());
  // Leave 1.5 px above and below and 1 px at the sides; digits are never squashed taller.
  const double scaleY = (box.height() - 3.0) / all.height();
  // Width is scaled no more than height, and shrinks further if the widest extent would exceed the
  // box. For 16 × 25 the height budget is 22 px and the width budget 14 px.
  const double scaleX = std::min(scaleY, (box.width() - 2.0) / all.width());
  const QRectF own = outlines[digit].boundingRect();
  QTransform placement;
  // The scale is applied before the translation, so the offsets are in box pixels. Each digit's
  // own centre goes to the box centre, and the common top goes to y = 1.5.
  placement.translate(box.width() / 2.0 - own.center().x() * scaleX, 1.5 - all.top() * scaleY);
  placement.scale(scaleX, scaleY);

  QImage image = Canvas(box, dpr);
  QPainter p(&image);
  Smooth(p);
  p.fillPath(placement.map(outlines[digit]), QColor::fromRgba(kDigitPictureColour));
  return image;
}

// Backlit ivory face with a dark bezel, shared by both meters.
void MeterFace(QPainter& p) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x14, 0x16, 0x1a));
  p.drawRoundedRect(QRectF(0, 0, kMeterSize.width(), kMeterSize.height()), 4, 4);
  QLinearGradient light(0, 2, 0, kMeterSize.height() - 2);
  light.setColorAt(0.0, QColor(0xf6, 0xee, 0xd8));
  light.setColorAt(1.0, QColor(0xdf, 0xd0, 0xa8));
  p.setBrush(light);
  p.drawRoundedRect(QRectF(2, 2, kMeterSize.width() - 4, kMeterSize.height() - 4), 2.5, 2.5);
}

void ScaleLabel(QPainter& p, double x, const QString& text, QColor colour) {
  p.setFont(PanelFont(7, true, true));
  p.setPen(colour);
  // Example: a label 12 px wide at x = 121.83 would start at 115.83. It is clamped to 125 − 3 − 12
  // = 110, so it stays on the face.
  const double w = QFontMetricsF(p.font()).horizontalAdvance(text);
  // Centred on its mark but kept on the face.
  const double left = std::clamp(x - w / 2, 3.0, kMeterSize.width() - 3.0 - w);
  p.drawText(QRectF(left, 1, w + 1, 8), Qt::AlignLeft | Qt::AlignVCenter, text);
}

void Tick(QPainter& p, double x, double length, QColor colour, double width) {
  // Flat caps keep each tick exactly `length` long, starting at the base line at y = 10.
  p.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
  p.drawLine(QPointF(x, 10), QPointF(x, 10 + length));
}

const QColor kInk(0x26, 0x24, 0x20);
const QColor kRed(0xc4, 0x24, 0x1c);

QImage SMeterFace(qreal dpr) {
  QImage image = Canvas(kMeterSize, dpr);
  QPainter p(&image);
  Smooth(p);
  MeterFace(p);
  // One pixel per dB; x of a level of `dBm`: needle x = 20·L + 121.5 with 20·L − 12.18 dBm.
  const auto x = [](double dBm) { return dBm + 12.18 + 121.5 + kNeedleHalfWidth; };
  // x(dBm) = dBm + 134.83, the needle's middle. S9 (−73 dBm) lands at 61.83, S1 (−121) at 13.83,
  // and S9+60 (−13) at 121.83.
  constexpr double kS9Dbm = -73.0;
  // Base line: dark up to S9, red beyond.
  p.setPen(QPen(kInk, 1.0, Qt::SolidLine, Qt::FlatCap));
  // The 1 px line at y = 10.5 fills one pixel row exactly. The 2 px red line centred at y = 11
  // fills rows 10 and 11.
  p.drawLine(QPointF(x(kS9Dbm - 48), 10.5), QPointF(x(kS9Dbm), 10.5));
  p.setPen(QPen(kRed, 2.0, Qt::SolidLine, Qt::FlatCap));
  p.drawLine(QPointF(x(kS9Dbm), 11), QPointF(x(kS9Dbm + 60), 11));
  // S units are 6 dB apart. Odd S values get long ticks and labels, so 1, 3, 5, 7 and 9 are
  // labelled.
  for (int s = 1; s <= 9; ++s) {
    const double at = x(kS9Dbm - 6.0 * (9 - s));
    const bool major = s % 2 == 1;
    Tick(p, at, major ? 6 : 4, kInk, major ? 1.2 : 1.0);
    if (major) ScaleLabel(p, at, QString::number(s), kInk);
  }
  // Above S9, ticks fall every 10 dB and only +20, +40 and +60 get labels.
  for (int over = 10; over <= 60; over += 10) {
    const double at = x(kS9Dbm + over);
    const bool major = over % 20 == 0;
    Tick(p, at, major ? 6 : 4, kRed, major ? 1.2 : 1.0);
    if (major) ScaleLabel(p, at, QStringLiteral("+%1").arg(over), kRed);
  }
  p.setFont(PanelFont(8, true, false));
  p.setPen(kInk);
  p.drawText(QRectF(4, 24, 20, 12), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("S"));
  p.setFont(PanelFont(7, false, true));
  p.setPen(kRed);
  p.drawText(QRectF(kMeterSize.width() - 28, 24, 24, 12), Qt::AlignRight | Qt::AlignVCenter,
             QStringLiteral("dB"));
  return image;
}

QImage TMeterFace(qreal dpr) {
  QImage image = Canvas(kMeterSize, dpr);
  QPainter p(&image);
  Smooth(p);
  MeterFace(p);
  // Ticks run every 10 px from centre − 50 to centre + 50. The two ends (k = ±5) are longer, and
  // the centre is skipped here because it gets the red mark.
  const double centre = 62 + kNeedleHalfWidth;  // needle x = TMValue + 62
  p.setPen(QPen(kInk, 1.0, Qt::SolidLine, Qt::FlatCap));
  p.drawLine(QPointF(centre - 50, 10.5), QPointF(centre + 50, 10.5));
  for (int k = -5; k <= 5; ++k) {
    if (k == 0) continue;
    Tick(p, centre + 10 * k, k % 5 == 0 ? 6 : 4, kInk, 1.0);
  }
  // The centre mark: a red wedge above a long tick.
  Tick(p, centre, 9, kRed, 1.6);
  QPainterPath wedge;
  wedge.moveTo(centre - 3.5, 2.5);
  wedge.lineTo(centre + 3.5, 2.5);
  wedge.lineTo(centre, 8);
  wedge.closeSubpath();
  p.fillPath(wedge, kRed);
  p.setFont(PanelFont(11, true, false));
  p.setPen(kInk);
  p.drawText(QRectF(4, 0, 14, 11), Qt::AlignCenter, QStringLiteral("\u2212"));
  p.drawText(QRectF(kMeterSize.width() - 18, 0, 14, 11), Qt::AlignCenter, QStringLiteral("+"));
  return image;
}

QImage PlateFace(bool lit, qreal dpr) {
  QImage image = Canvas(kPlateSize, dpr);
  QPainter p(&image);
  Smooth(p);
  // The half-pixel inset puts the 1 px outline on whole pixel rows.
  const QRectF outer(0.5, 0.5, kPlateSize.width() - 1, kPlateSize.height() - 1);
  QLinearGradient fill(0, 0, 0, kPlateSize.height());
  if (lit) {
    fill.setColorAt(0.0, QColor(0xff, 0xf1, 0xc8));
    fill.setColorAt(0.5, QColor(0xf7, 0xd8, 0x8c));
    fill.setColorAt(1.0, QColor(0xe8, 0xbe, 0x62));
  } else {
    fill.setColorAt(0.0, QColor(0x9a, 0x9d, 0xa2));
    fill.setColorAt(1.0, QColor(0x6e, 0x71, 0x76));
  }
  p.setBrush(fill);
  p.setPen(QPen(lit ? QColor(0x7a, 0x5a, 0x1e) : QColor(0x3a, 0x3c, 0x40), 1.0));
  p.drawRoundedRect(outer, 3, 3);
  // Top highlight and two screw heads: the plate sits on the panel.
  p.setPen(QPen(QColor(255, 255, 255, lit ? 150 : 70), 1.0));
  p.drawLine(QPointF(3, 1.5), QPointF(kPlateSize.width() - 3, 1.5));
  const QColor screw = lit ? QColor(0x8a, 0x6a, 0x2a) : QColor(0x4a, 0x4c, 0x50);
  p.setPen(Qt::NoPen);
  // Two screws sit 9 px in from each end, centred vertically. Each gets a small highlight offset
  // up and left.
  for (double cx : {9.0, kPlateSize.width() - 9.0}) {
    p.setBrush(screw);
    p.drawEllipse(QPointF(cx, kPlateSize.height() / 2.0), 2.6, 2.6);
    p.setBrush(QColor(255, 255, 255, lit ? 120 : 60));
    p.drawEllipse(QPointF(cx - 0.7, kPlateSize.height() / 2.0 - 0.7), 0.9, 0.9);
  }
  return image;
}

QImage SmFrame(qreal dpr) {
  QImage image = Canvas(kSmFrameSize, dpr);
  QPainter p(&image);
  p.setPen(Qt::NoPen);
  const double w = kSmFrameSize.width();
  const double h = kSmFrameSize.height();
  // Sunken bevel two pixels wide round a 260 × 8 window: dark above and left, light below and
  // right; the window itself stays transparent.
  QPainterPath ring;
  // Under the default odd-even fill rule the inner rectangle becomes a hole, so only the 2 px ring
  // is painted.
  ring.addRect(QRectF(0, 0, w, h));
  ring.addRect(QRectF(2, 2, w - 4, h - 4));
  p.fillPath(ring, QColor(0x3a, 0x3e, 0x44));
  p.fillRect(QRectF(0, 0, w - 1, 1), QColor(0x0c, 0x0d, 0x0f));
  p.fillRect(QRectF(0, 0, 1, h - 1), QColor(0x0c, 0x0d, 0x0f));
  p.fillRect(QRectF(1, h - 1, w - 1, 1), QColor(0x6a, 0x70, 0x78));
  p.fillRect(QRectF(w - 1, 1, 1, h - 1), QColor(0x6a, 0x70, 0x78));
  return image;
}

QImage Draw(const QString& name, qreal dpr) {
  for (const auto& [prefix, box] : {std::pair{QStringLiteral("DIGITB"), kDigitBSize},
                                    std::pair{QStringLiteral("DIGIT"), kDigitSize}}) {
    // Requiring exactly one character after the prefix keeps "DIGIT" from matching "DIGITB5" (7
    // characters, not 6) and rejects "DIGIT12".
    if (name.size() == prefix.size() + 1 && name.startsWith(prefix) && name.back().isDigit()) {
      return DigitPicture(name.back().digitValue(), box, dpr);
    }
  }
  if (name == u"SMETERBACK") return SMeterFace(dpr);
  if (name == u"TMETERBACK") return TMeterFace(dpr);
  if (name == u"PLATEON") return PlateFace(true, dpr);
  if (name == u"PLATEOFF") return PlateFace(false, dpr);
  if (name == u"SMFRAME") return SmFrame(dpr);
  // Unknown names return a null image, which Picture caches like any other result.
  return {};
}

// Scales a channel by numerator/255 with rounding: 255 × 236 gives 236, and 128 × 236 gives (30208
// + 127) / 255 = 118.
int TintChannel(int value, int numerator) { return (value * numerator + 127) / 255; }

}  // namespace

QImage Picture(const QString& name, qreal dpr) {
  // An empty name or a non-positive ratio returns a null image without touching the cache.
  if (name.isEmpty() || dpr <= 0) return {};
  static std::mutex mutex;
  static std::map<std::pair<QString, qreal>, QImage> cache;
  // The lock is held across the lookup and the drawing, so two threads asking for the same picture
  // draw it only once. The ratio is part of the key and compared exactly, so each ratio gets its
  // own entry.
  const std::lock_guard lock(mutex);
  const auto key = std::pair(name, dpr);
  auto found = cache.find(key);
  if (found == cache.end()) found = cache.emplace(key, Draw(name, dpr)).first;
  return found->second;
}

QRgb TintDigitColour(QRgb c) {
  // Green and alpha pass through unchanged, so white becomes (236, 255, 254, 255).
  return qRgba(TintChannel(qRed(c), 236), qGreen(c), TintChannel(qBlue(c), 254), qAlpha(c));
}

QImage TintDigits(const QImage& picture) {
  // Premultiplied channels scale the same way as straight ones.
  QImage tinted = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < tinted.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(tinted.scanLine(y));
    for (int x = 0; x < tinted.width(); ++x) line[x] = TintDigitColour(line[x]);
  }
  return tinted;
}

QImage PanelBackground(QSize size, qreal dpr) {
  QImage image = Canvas(size, dpr);
  QPainter p(&image);
  QLinearGradient fill(0, 0, 0, size.height());
  fill.setColorAt(0.0, QColor(0x2e, 0x32, 0x38));
  fill.setColorAt(1.0, QColor(0x1c, 0x1f, 0x23));
  p.fillRect(QRect(QPoint(0, 0), size), fill);
  // Brushed metal: faint horizontal streaks of pseudo-random brightness (fixed seed, so the
  // same size always looks the same).
  quint32 seed = 0x2545F491u;
  for (int y = 0; y < size.height(); ++y) {
    // Each row advances a 32-bit linear congruential state, with unsigned wraparound. The top four
    // bits give an alpha of 0 to 15, and bit 8 chooses a light streak at half that alpha or a dark
    // one. The edge lines are drawn afterwards so streaks never cover them.
    seed = seed * 1664525u + 1013904223u;
    const int alpha = int(seed >> 28);  // 0 … 15
    p.fillRect(QRect(0, y, size.width(), 1),
               (seed & 0x100u) ? QColor(255, 255, 255, alpha / 2) : QColor(0, 0, 0, alpha));
  }
  // Raised edge: light above and left, dark below and right.
  p.fillRect(QRect(0, 0, size.width(), 1), QColor(0x4a, 0x50, 0x58));
  p.fillRect(QRect(0, 0, 1, size.height()), QColor(0x4a, 0x50, 0x58));
  p.fillRect(QRect(0, size.height() - 1, size.width(), 1), QColor(0x0b, 0x0c, 0x0e));
  p.fillRect(QRect(size.width() - 1, 0, 1, size.height()), QColor(0x0b, 0x0c, 0x0e));
  return image;
}

void DrawGroupTitle(QPainter& p, const QRect& area, const QString& title) {
  // Saving and restoring leaves the caller's painter font, pen and hints as they were.
  p.save();
  p.setRenderHint(QPainter::TextAntialiasing);
  QFont font = PanelFont(9, true, false);
  font.setCapitalization(QFont::AllUppercase);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
  p.setFont(font);
  p.setPen(QColor(0xb4, 0xba, 0xc2));
  QRectF used;
  p.drawText(QRectF(area), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title, &used);
  // `used` receives the drawn text's bounds, so the hairline starts 6 px after the text. With no
  // title it starts at the left of the area.
  const double lineStart = title.isEmpty() ? area.left() : used.right() + 6;
  if (lineStart < area.right()) {
    // A half-pixel y makes a crisp one-pixel line. The end uses right() + 1 because QRect::right()
    // is one pixel short of the full width.
    const double y = qFloor(area.center().y()) + 0.5;
    p.setPen(QPen(QColor(0x5a, 0x61, 0x6b), 1.0));
    p.drawLine(QPointF(lineStart, y), QPointF(area.right() + 1, y));
  }
  p.restore();
}

}  // namespace zv
