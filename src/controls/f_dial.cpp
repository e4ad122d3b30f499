/*
 * Draws a ten-place frequency read-out into a painter the caller supplies. It tints the digit
 * pictures for the painter's device pixel ratio and caches them, and it marks the hovered place
 * and the thousands separators. Each method takes the one mutex, so a frequency or hover set on
 * one thread never interleaves with a draw on another.
 */
#include "controls/f_dial.h"

#include <QPainter>
#include <algorithm>

#include "controls/freq_dial.h"
#include "controls/pictures.h"

namespace zv {
namespace {

constexpr int kDigitTop = 3;
constexpr int kUnderlineY = kDigitTop - 2;
constexpr int kPitchExtra = 6;  // pitch = digit width + 6
constexpr int kSeparatorSize = 4;

bool SeparatorAfter(int place) { return place == 0 || place == 3 || place == 6; }

}  // namespace

FDial::FDial()
    : digitSize_(Picture(QStringLiteral("DIGIT0")).deviceIndependentSize().toSize()) {}

void FDial::SetFreq(quint64 hz) {
  const std::lock_guard lock(mutex_);
  freqHz_ = std::min(hz, kMaxDialFreqHz);
}

QSize FDial::Size() const {
  const std::lock_guard lock(mutex_);
  const int pitch = digitSize_.width() + kPitchExtra;
  // The last place has no trailing gap, hence the minus kPitchExtra; with 12 × 19 digits this
  // gives 10·18 − 6 = 174 by 3 + 19 + 1 = 23.
  return QSize(kPlaces * pitch - kPitchExtra, kDigitTop + digitSize_.height() + 1);
}

int FDial::HitTest(QPoint point) const {
  const std::lock_guard lock(mutex_);
  const int pitch = digitSize_.width() + kPitchExtra;
  if (point.x() < 0 || point.y() < 0 || point.y() > kDigitTop + digitSize_.height()) return -1;
  // The gap after a digit counts as that digit's place: x = 40 with a pitch of 18 gives place 2.
  const int place = point.x() / pitch;
  return place < kPlaces ? place : -1;
}

void FDial::SetHover(int place) {
  const std::lock_guard lock(mutex_);
  hover_ = place >= 0 && place < kPlaces ? place : -1;
}

void FDial::Draw(QPainter& p, QPoint topLeft) {
  const std::lock_guard lock(mutex_);
  const qreal dpr = p.device()->devicePixelRatioF();
  // The whole set is retinted only when the ratio changes; digitsDpr_ starts at 0, so the first
  // draw always loads it.
  if (digitsDpr_ != dpr) {
    for (int d = 0; d < 10; ++d) digits_[d] = TintDigits(Picture(QStringLiteral("DIGIT%1").arg(d), dpr));
    digitsDpr_ = dpr;
  }
  const int pitch = digitSize_.width() + kPitchExtra;
  const QColor ink = QColor::fromRgba(TintDigitColour(kDigitPictureColour));
  // Place 0 weighs 10^9 Hz, and each later place is one tenth of the one before.
  quint64 step = 1000000000;
  quint64 remaining = freqHz_;
  bool started = false;
  for (int k = 0; k < kPlaces; ++k, step /= 10) {
    const int value = int(remaining / step);
    remaining %= step;
    // Leading zeros stay blank, but the last place always draws, so 0 Hz shows a single 0; for
    // 7100000 Hz, places 0 to 2 stay blank.
    started = started || value != 0 || k == kPlaces - 1;
    const int x = topLeft.x() + k * pitch;
    if (started) p.drawImage(QPoint(x, topLeft.y() + kDigitTop), digits_[value]);
    if (k == hover_) p.fillRect(QRect(x, topLeft.y() + kUnderlineY, digitSize_.width(), 1), Qt::white);
    // Dots follow only drawn digits, so 7100000 Hz shows dots after places 3 and 6 but none after
    // the blank place 0.
    if (started && SeparatorAfter(k)) {
      p.fillRect(QRect(x + digitSize_.width() + (kPitchExtra - kSeparatorSize) / 2,
                       topLeft.y() + kDigitTop + digitSize_.height() - kSeparatorSize,
                       kSeparatorSize, kSeparatorSize),
                 ink);
    }
  }
}

}  // namespace zv
