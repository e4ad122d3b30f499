/*
 * Builds the main window's buttons and labels from one font and the panel colours in the header,
 * so callers pass only parent, geometry, caption and the few settings that differ.
 */
#include "ui/main/panel_style.h"

namespace zv {

namespace {
constexpr char kFont[] = "DejaVu Sans";
}

TVersButton* MakePanelButton(QWidget* parent, const QRect& geometry, const QString& caption,
                             TVersButton::ButtonType type, const QString& hint) {
  auto* b = new TVersButton(parent);
  b->setGeometry(geometry);
  b->SetButtonType(type);
  b->SetCaption(caption);
  b->SetCapFont(kFont, 7.0, true);
  b->SetOffColor(kPanelButtonOff);
  b->SetOnColor(kPanelButtonOn);
  b->SetCapOffColor(kPanelCaption);
  b->SetCapOnColor(kPanelCaptionOn);
  b->SetDoFrame(true);
  b->SetFrameColor(kPanelFrame);
  // An empty hint leaves the tooltip untouched.
  if (!hint.isEmpty()) b->setToolTip(hint);
  return b;
}

TVersLabel* MakePanelLabel(QWidget* parent, const QRect& geometry, const QString& caption, HAlign align,
                           double pointSize) {
  auto* l = new TVersLabel(parent);
  l->setGeometry(geometry);
  l->SetCaption(caption);
  l->SetCapFont(kFont, pointSize);
  l->SetCapColor(kPanelText);
  l->SetHalign(align);
  return l;
}

// Only input and the off-caption colour change; geometry, type and caption stay as they were made.
void SetUnavailable(TVersButton* button) {
  button->SetEnableInput(false);
  button->SetCapOffColor(kPanelDimText);
}

}  // namespace zv
