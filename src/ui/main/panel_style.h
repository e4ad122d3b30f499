#pragma once

// The main window's look in one place: dark slate buttons with light captions that turn
// amber while pushed, light-grey captions on the brushed background.

#include <QRect>
#include <QString>

#include "controls/vers_button.h"
#include "controls/vers_label.h"

namespace zv {

inline constexpr QRgb kPanelButtonOff = 0xFF2B3038;
inline constexpr QRgb kPanelButtonOn = 0xFF3C4550;
inline constexpr QRgb kPanelCaption = 0xFFD3D9DF;
inline constexpr QRgb kPanelCaptionOn = 0xFFFFA630;
inline constexpr QRgb kPanelFrame = 0xFF5A6470;
inline constexpr QRgb kPanelText = 0xFFB9C2CB;
inline constexpr QRgb kPanelDimText = 0xFF6C747D;

// A button at `geometry` (logical pixels in `parent`) with the panel's colours; `hint`
// becomes its tooltip.
TVersButton* MakePanelButton(QWidget* parent, const QRect& geometry, const QString& caption,
                             TVersButton::ButtonType type = TVersButton::BT_PushButt, const QString& hint = {});
// A caption on the window background.
TVersLabel* MakePanelLabel(QWidget* parent, const QRect& geometry, const QString& caption,
                           HAlign align = HAlign::kNear, double pointSize = 7.5);
// A button whose window does not exist yet: drawn dimmed and deaf to the mouse, so the
// panel keeps its final layout.
void SetUnavailable(TVersButton* button);

}  // namespace zv
