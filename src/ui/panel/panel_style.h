#pragma once

// The front panel's look in one place, shared by every window: dark slate buttons with light
// captions that turn amber while pushed, light-grey captions on the brushed background,
// green read-outs in dark inset fields, dark slider troughs.

#include <QRect>
#include <QRgb>
#include <QString>

#include "controls/vers_button.h"
#include "controls/vers_label.h"

namespace zv {

class TRibbonSlider;

inline constexpr char kPanelFont[] = "DejaVu Sans";

inline constexpr QRgb kPanelButtonOff = 0xFF22272D;
inline constexpr QRgb kPanelButtonOn = 0xFF2E343B;
inline constexpr QRgb kPanelFrame = 0xFF46505A;
inline constexpr QRgb kPanelCaption = 0xFFC5CDD5;  // button captions, figures on the background
inline constexpr QRgb kPanelText = 0xFFB8C2CC;     // labels on the background
inline constexpr QRgb kPanelDimText = 0xFF58626C;  // a control that cannot be used now
inline constexpr QRgb kPanelGreen = 0xFF48DD90;    // indicators that are on
inline constexpr QRgb kPanelAmber = 0xFFE98C1D;    // settings in force, pushed captions
inline constexpr QRgb kPanelRed = 0xFFFF5A4A;      // warnings
inline constexpr QRgb kPanelCaptionOn = kPanelAmber;
inline constexpr QRgb kPanelFieldBack = 0xFF0F1215;  // inset fields and slider troughs
inline constexpr QRgb kPanelFieldText = 0xFF7CF0A8;  // figures in inset fields

// Options are given with designated initializers, any of them left out; the members without
// a default of their own carry an empty one so GCC 12 does not call them missing.
struct PanelButtonOptions {
  TVersButton::ButtonType type = TVersButton::BT_PushButt;
  int group = 0;   // interlock group of a BT_Interlock button
  QString name{};  // objectName
  QString hint{};  // tooltip
};

// Gives `button` the panel's look, `geometry` (logical pixels in its parent) and `caption`.
void StylePanelButton(TVersButton* button, const QRect& geometry, const QString& caption,
                      const PanelButtonOptions& options = {});
// A new TVersButton styled by StylePanelButton.
TVersButton* MakePanelButton(QWidget* parent, const QRect& geometry, const QString& caption,
                             const PanelButtonOptions& options = {});

struct PanelLabelOptions {
  HAlign align = HAlign::kNear;
  QRgb colour = kPanelText;
  double pointSize = 7.5;
  bool bold = false;
  QString name{};  // objectName
};

// A caption on the window background.
TVersLabel* MakePanelLabel(QWidget* parent, const QRect& geometry, const QString& caption,
                           const PanelLabelOptions& options = {});

struct PanelSliderOptions {
  QRgb low = kPanelGreen;   // ramp colour at the left end
  QRgb high = kPanelGreen;  // at the right end
  QString name{};           // objectName
  QString hint{};           // tooltip
};

// A ribbon slider in a dark trough with the panel's frame.
TRibbonSlider* MakePanelSlider(QWidget* parent, const QRect& geometry, const PanelSliderOptions& options = {});

// An unavailable button keeps its place in the layout, drawn dimmed and deaf to the mouse (a
// press on it goes to the window, which does not move for it). Changes nothing when the
// button already is as asked.
void SetAvailable(TVersButton* button, bool available);

}  // namespace zv
