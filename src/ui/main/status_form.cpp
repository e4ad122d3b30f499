#include "ui/main/status_form.h"

#include <QCloseEvent>
#include <QLocale>

#include "controls/vers_label.h"
#include "ui/panel/panel_style.h"

namespace zv {

namespace {
constexpr int kWidth = 300;
constexpr int kRowHeight = 18;
constexpr const char* kCaptions[] = {
    "Input buffers queue length", "Output buffers queue length", "Fractional downsampler ratio",
    "Input latency (ms)",         "Output latency (ms)",         "Current working set size",
    "Number of page faults",      "Prescale factor"};
}  // namespace

TFStatus::TFStatus(QWidget* parent) : PanelWindow(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setWindowTitle(QStringLiteral("  Zelvar  Status"));
  setFixedSize(kWidth, 12 + kRows * kRowHeight);
  for (int r = 0; r < kRows; ++r) {
    const int y = 6 + r * kRowHeight;
    MakePanelLabel(this, {10, y, 180, kRowHeight}, QString::fromUtf8(kCaptions[r]));
    values_[static_cast<std::size_t>(r)] =
        MakePanelLabel(this, {190, y, 100, kRowHeight}, QString(), {.align = HAlign::kFar});
  }
}

void TFStatus::Show(const MainStatusFigures& f) {
  const auto q = [](const std::string& s) { return QString::fromStdString(s); };
  const QString workingSet = QLocale().toString(static_cast<qulonglong>(f.workingSetKb)) + QStringLiteral("   kB");
  const QString texts[kRows] = {q(f.inQue), q(f.outQue),  q(f.downFact),    q(f.inLat),
                                q(f.outLat), workingSet, q(f.pageFault), q(f.presFact)};
  for (int r = 0; r < kRows; ++r) {
    TVersLabel* l = values_[static_cast<std::size_t>(r)];
    if (l->Caption() != texts[r]) l->SetCaption(texts[r]);
  }
}

QString TFStatus::FieldText(int row) const {
  return row >= 0 && row < kRows ? values_[static_cast<std::size_t>(row)]->Caption() : QString();
}

void TFStatus::closeEvent(QCloseEvent* e) {
  QWidget::closeEvent(e);
  emit Closed();
}

}  // namespace zv
