#include "controls/led_label.h"

#include <QPainter>
#include <algorithm>
#include <array>

namespace zv {
namespace {

// Segments a … g as bits 0 … 6 for the digits 0 … 9.
constexpr std::array<int, 10> kSegments = {0x3F, 0x06, 0x5B, 0x4F, 0x66,
                                           0x6D, 0x7D, 0x07, 0x7F, 0x6F};
constexpr int kUnlitAlpha = 34;

// Rectangles of the seven segments inside `cell`.
std::array<QRectF, 7> SegmentRects(const QRectF& cell) {
  const double t = std::max(1.5, cell.height() * 0.12);  // stroke
  const double x0 = cell.left(), x1 = cell.right() - t;
  const double y0 = cell.top(), ym = cell.center().y() - t / 2, y1 = cell.bottom() - t;
  const double w = cell.width() - 2 * t - 1;        // horizontal segment length
  const double h = (cell.height() - 3 * t) / 2 - 1;  // vertical segment length
  return {QRectF(x0 + t + 0.5, y0, w, t),        // a
          QRectF(x1, y0 + t + 0.5, t, h),        // b
          QRectF(x1, ym + t + 0.5, t, h),        // c
          QRectF(x0 + t + 0.5, y1, w, t),        // d
          QRectF(x0, ym + t + 0.5, t, h),        // e
          QRectF(x0, y0 + t + 0.5, t, h),        // f
          QRectF(x0 + t + 0.5, ym, w, t)};       // g
}

}  // namespace

TLedLabel::TLedLabel(QWidget* parent) : TZvControl(parent) {
  SetBackColor(0xFF0E0F11);
  SetCapColor(0xFFFF4A2A);
}

void TLedLabel::SetNumber(int n) {
  number_ = std::max(0, n);
  Redraw();
}

void TLedLabel::SetDigits(int count) {
  digits_ = std::clamp(count, 1, 9);
  Redraw();
}

void TLedLabel::Render(QPainter& p) {
  DrawBackground(p);
  const QColor lit = QColor::fromRgba(CapColor());
  QColor unlit = lit;
  unlit.setAlpha(kUnlitAlpha);
  const double cellWidth = double(width()) / digits_;
  const double margin = std::max(1.0, height() * 0.15);
  int rest = number_;
  p.setPen(Qt::NoPen);
  // Right to left: the lowest digit is always shown, higher cells only while digits remain.
  for (int cell = digits_ - 1; cell >= 0; --cell) {
    const bool shown = cell == digits_ - 1 || rest > 0;
    const int pattern = shown ? kSegments[rest % 10] : 0;
    rest /= 10;
    const QRectF area(cell * cellWidth + margin / 2, margin, cellWidth - margin,
                      height() - 2 * margin);
    const auto segments = SegmentRects(area);
    for (int s = 0; s < 7; ++s) {
      p.setBrush(pattern & (1 << s) ? lit : unlit);
      const double radius = std::min(segments[s].width(), segments[s].height()) / 2;
      p.drawRoundedRect(segments[s], radius, radius);
    }
  }
  DrawFrame(p);
}

}  // namespace zv
