/*
 * Creates panel buttons, labels and sliders as children of the given parent and gives them the
 * shared colours, font and frame. An empty name or hint leaves the objectName or tooltip unset.
 * MakePanelButton delegates all styling to StylePanelButton, so a button made elsewhere can take
 * the same look. SetAvailable switches a button between usable and dimmed.
 */
#include "ui/panel/panel_style.h"

#include "controls/ribbon_slider.h"

namespace zv {

void StylePanelButton(TVersButton* b, const QRect& geometry, const QString& caption,
                      const PanelButtonOptions& options) {
  if (!options.name.isEmpty()) b->setObjectName(options.name);
  b->setGeometry(geometry);
  b->SetButtonType(options.type);
  b->SetIlockGroup(options.group);
  b->SetCaption(caption);
  // Button captions are 7-point bold, smaller than the labels' 7.5-point default.
  b->SetCapFont(QString::fromLatin1(kPanelFont), 7.0, true);
  b->SetOffColor(kPanelButtonOff);
  b->SetOnColor(kPanelButtonOn);
  b->SetCapOffColor(kPanelCaption);
  b->SetCapOnColor(kPanelCaptionOn);
  b->SetDoFrame(true);
  b->SetFrameColor(kPanelFrame);
  if (!options.hint.isEmpty()) b->setToolTip(options.hint);
}

TVersButton* MakePanelButton(QWidget* parent, const QRect& geometry, const QString& caption,
                             const PanelButtonOptions& options) {
  auto* b = new TVersButton(parent);
  StylePanelButton(b, geometry, caption, options);
  return b;
}

TVersLabel* MakePanelLabel(QWidget* parent, const QRect& geometry, const QString& caption,
                           const PanelLabelOptions& options) {
  auto* l = new TVersLabel(parent);
  if (!options.name.isEmpty()) l->setObjectName(options.name);
  l->setGeometry(geometry);
  l->SetCaption(caption);
  l->SetCapFont(QString::fromLatin1(kPanelFont), options.pointSize, options.bold);
  l->SetCapColor(options.colour);
  l->SetHalign(options.align);
  return l;
}

TRibbonSlider* MakePanelSlider(QWidget* parent, const QRect& geometry, const PanelSliderOptions& options) {
  auto* s = new TRibbonSlider(parent);
  if (!options.name.isEmpty()) s->setObjectName(options.name);
  s->setGeometry(geometry);
  s->SetBackColor(kPanelFieldBack);
  s->SetFrameColor(kPanelFrame);
  s->SetMinColor(options.low);
  s->SetMaxColor(options.high);
  if (!options.hint.isEmpty()) s->setToolTip(options.hint);
  return s;
}

void SetAvailable(TVersButton* button, bool available) {
  // Returns early when the input state already matches. Otherwise it sets the input and swaps the
  // off caption colour between the normal and the dim one.
  if (button->EnableInput() == available) return;
  button->SetEnableInput(available);
  button->SetCapOffColor(available ? kPanelCaption : kPanelDimText);
}

}  // namespace zv
