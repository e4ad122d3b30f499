/*
 * Builds the status window as eight caption and value label pairs, then a block of loss lines that
 * stays hidden until figures arrive. Show writes only the captions whose text changed. When the
 * number of loss lines changes, Show toggles their visibility, resizes the window and calls
 * RebuildBackground. DecorateBackground draws the loss title only while at least one line is
 * shown. The read-back methods return a label's caption, or an empty string for a row out of range
 * or not shown. Closing the window emits Closed after the base handling.
 */
#include "ui/main/status_form.h"

#include <QCloseEvent>
#include <QLocale>
#include <QPainter>

#include <algorithm>

#include "controls/pictures.h"
#include "controls/vers_label.h"
#include "ui/panel/panel_style.h"

namespace zv {

namespace {
constexpr int kWidth = 300;
constexpr int kRowHeight = 18;
constexpr int kLossTitleHeight = 16;
constexpr const char* kCaptions[] = {
    "Input buffers queue length", "Output buffers queue length", "Fractional downsampler ratio",
    "Input latency (ms)",         "Output latency (ms)",         "Current working set size",
    "Number of page faults",      "Prescale factor"};
}  // namespace

TFStatus::TFStatus(QWidget* parent) : PanelWindow(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setWindowTitle(QStringLiteral("  Zelvar  Status"));
  // A 6-pixel margin above and below the rows: 12 + 8 × 18 = 156 pixels high while no loss line is
  // shown.
  setFixedSize(kWidth, 12 + kRows * kRowHeight);
  for (int r = 0; r < kRows; ++r) {
    const int y = 6 + r * kRowHeight;
    MakePanelLabel(this, {10, y, 180, kRowHeight}, QString::fromUtf8(kCaptions[r]));
    values_[static_cast<std::size_t>(r)] =
        MakePanelLabel(this, {190, y, 100, kRowHeight}, QString(), {.align = HAlign::kFar});
  }
  // The first loss row starts at 6 + 144 + 16 = 166, leaving a 16-pixel band for the title that
  // DecorateBackground draws.
  const int lossTop = 6 + kRows * kRowHeight + kLossTitleHeight;
  for (int r = 0; r < kLossRows; ++r) {
    const int y = lossTop + r * kRowHeight;
    const std::size_t k = static_cast<std::size_t>(r);
    lossCaptions_[k] = MakePanelLabel(this, {10, y, 190, kRowHeight}, QString());
    lossValues_[k] = MakePanelLabel(this, {200, y, 90, kRowHeight}, QString(), {.align = HAlign::kFar});
    lossCaptions_[k]->hide();
    lossValues_[k]->hide();
  }
}

void TFStatus::DecorateBackground(QPainter& p) {
  if (lossRowsShown_ > 0) {
    // The title rectangle starts at 8 + 144 = 152 and is 12 pixels high, inside the band between
    // 150 and 166.
    DrawGroupTitle(p, QRect(10, 8 + kRows * kRowHeight, kWidth - 20, kLossTitleHeight - 4),
                   QStringLiteral("LOST SINCE START"));
  }
}

void TFStatus::Show(const MainStatusFigures& f) {
  const auto q = [](const std::string& s) { return QString::fromStdString(s); };
  const QString workingSet = QLocale().toString(static_cast<qulonglong>(f.workingSetKb)) + QStringLiteral("   kB");
  const QString texts[kRows] = {q(f.inQue), q(f.outQue),  q(f.downFact),    q(f.inLat),
                                q(f.outLat), workingSet, q(f.pageFault), q(f.presFact)};
  for (int r = 0; r < kRows; ++r) {
    TVersLabel* l = values_[static_cast<std::size_t>(r)];
    // Only a changed caption is set again, so figures that stay the same are left alone on each
    // pass.
    if (l->Caption() != texts[r]) l->SetCaption(texts[r]);
  }
  // At most 17 lines are shown; any further entries in f.losses are dropped.
  const int shown = std::min(static_cast<int>(f.losses.size()), kLossRows);
  for (int r = 0; r < shown; ++r) {
    const std::size_t k = static_cast<std::size_t>(r);
    const QString caption = q(f.losses[k].first);
    const QString value = q(f.losses[k].second);
    if (lossCaptions_[k]->Caption() != caption) lossCaptions_[k]->SetCaption(caption);
    if (lossValues_[k]->Caption() != value) lossValues_[k]->SetCaption(value);
  }
  // lossRowsShown_ starts at -1, so the first Show always runs this block, even with no losses.
  // For example, 3 lines give 156 + 16 + 3 × 18 = 226 pixels.
  if (shown != lossRowsShown_) {
    // Receivers were added or removed: the window grows or shrinks to its lines.
    lossRowsShown_ = shown;
    for (int r = 0; r < kLossRows; ++r) {
      lossCaptions_[static_cast<std::size_t>(r)]->setVisible(r < shown);
      lossValues_[static_cast<std::size_t>(r)]->setVisible(r < shown);
    }
    const int lossHeight = shown > 0 ? kLossTitleHeight + shown * kRowHeight : 0;
    setFixedSize(kWidth, 12 + kRows * kRowHeight + lossHeight);
    RebuildBackground();
  }
}

QString TFStatus::LossCaption(int row) const {
  // The clamp to 0 makes every row read empty before the first Show, while lossRowsShown_ is still
  // -1.
  return row >= 0 && row < std::max(lossRowsShown_, 0) ? lossCaptions_[static_cast<std::size_t>(row)]->Caption() : QString();
}

QString TFStatus::LossText(int row) const {
  return row >= 0 && row < std::max(lossRowsShown_, 0) ? lossValues_[static_cast<std::size_t>(row)]->Caption() : QString();
}

QString TFStatus::FieldText(int row) const {
  return row >= 0 && row < kRows ? values_[static_cast<std::size_t>(row)]->Caption() : QString();
}

void TFStatus::closeEvent(QCloseEvent* e) {
  QWidget::closeEvent(e);
  emit Closed();
}

}  // namespace zv
