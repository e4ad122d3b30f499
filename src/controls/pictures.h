#pragma once

// The front panel's pictures, drawn by code at the requested device pixel ratio and cached
// per name and ratio (thread-safe: the spectrum thread draws the F dial's digits).
//
// Logical sizes:
//   "DIGITB0".."DIGITB9"  16 × 25  frequency dial digits, white on transparent
//   "DIGIT0".."DIGIT9"    12 × 19  spectrum read-out digits, white on transparent
//   "SMETERBACK"         125 × 40  S-meter face, one pixel per dB: S1 at x = 12.7, S9 at
//                                  x = 60.7, S9+60 dB at x = 120.7 (needle x = 20·L + 121.5
//                                  for a level L in log10 units, 20·L − 12.18 dBm)
//   "TMETERBACK"         125 × 40  tuning meter face, centre mark at x = 62
//   "PLATEON", "PLATEOFF" 170 × 18 title plate, lit and dim (caption goes between x = 49
//                                  and x = 120)
//   "SMFRAME"            264 × 12  frame of the digital S-meter bar (260 × 8 inside, at 2, 2)

#include <QImage>
#include <QRect>
#include <QRgb>
#include <QSize>
#include <QString>

class QPainter;

namespace zv {

// Colour of the digits in the digit pictures, before a dial tints them.
inline constexpr QRgb kDigitPictureColour = 0xFFFFFFFF;

// Unknown names give a null QImage. The image's devicePixelRatio() is `dpr`.
QImage Picture(const QString& name, qreal dpr = 1.0);

// `picture` with red, green and blue scaled by 236/255, 255/255 and 254/255: the dials' digit
// colour.
QImage TintDigits(const QImage& picture);
QRgb TintDigitColour(QRgb c);

// The dark front-panel background of a window of `size` (brushed dark gradient, subtle
// border); windows draw their own group titles on it.
QImage PanelBackground(QSize size, qreal dpr = 1.0);

// Group title on a panel background: small spaced capitals in light grey at the left of
// `area`, centred vertically, with a hairline running on to the right edge.
void DrawGroupTitle(QPainter& p, const QRect& area, const QString& title);

}  // namespace zv
