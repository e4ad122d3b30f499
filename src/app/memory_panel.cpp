/*
 * Keeps one bank table, its file and the panel's stored settings, and connects the table to the
 * receiver whose MCTR is down. Load and Write run through WithFilterSuspended, so they work on the
 * whole table and the filter comes back on afterwards if it was on. NewBank and both imports turn
 * the filter off and leave it off. Store, Recall and FilterTick look the receiver up again on
 * every call through the shared state and the lookup, so a receiver released between calls just
 * makes them do nothing.
 */
#include "app/memory_panel.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "vrx/rx_base.h"
#include "memory/bank_file.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// An empty folder stays empty; any other gets exactly one trailing '/', so "banks" and "banks/"
// give the same folder.
std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// A Frequency cell as a number of hertz; 0 when it is not one.
double CellHz(const std::string& text) {
  double hz = 0.0;
  const char* end = text.data() + text.size();
  // The whole cell must parse: "14074.1" gives 14074.1 Hz, but "14074 kHz" stops at the space and
  // gives 0.
  const auto [ptr, ec] = std::from_chars(text.data(), end, hz);
  if (ec != std::errc() || ptr != end) return 0.0;
  return hz;
}

}  // namespace

MemoryPanel::MemoryPanel(RxControlShared& shared, ModelLookup models, Notifier& notifier)
    : shared_(shared), models_(std::move(models)), notifier_(notifier) {}

template <typename F>
auto MemoryPanel::WithFilterSuspended(F change) {
  const bool wasOn = filterOn_;
  // SetFilterOn also clears the table's filter and lastAppliedHz_, so when the filter is switched
  // back on, the next steady FilterTick applies it again.
  SetFilterOn(false);
  auto result = change();
  SetFilterOn(wasOn);
  return result;
}

// --- Settings ---

void MemoryPanel::ApplySettings(const CommonSettings& settings) {
  SetBanksFolder(settings.memPath);
  HideFilesPane = settings.memHideFilesPane;
  // Empty stored values leave the table's own column state and the new bank in place.
  if (!settings.memColState.empty()) table_.ApplyColumnState(settings.memColState);
  if (!settings.memLastUsedFile.empty()) Load(settings.memLastUsedFile);
}

void MemoryPanel::StoreSettings(CommonSettings& settings) const {
  settings.memPath = banksFolder_;
  settings.memHideFilesPane = HideFilesPane;
  settings.memColState = table_.ColumnState();
  settings.memLastUsedFile = currentFile_;
}

void MemoryPanel::SetBanksFolder(const std::string& folder) { banksFolder_ = WithSlash(folder); }

std::vector<std::string> MemoryPanel::BankFiles() const {
  std::vector<std::string> files;
  std::error_code ec;
  // The error_code overloads mean a missing or unreadable folder gives an empty list instead of
  // throwing. The extension test is case-sensitive.
  for (const fs::directory_entry& e : fs::directory_iterator(banksFolder_, ec)) {
    if (e.path().extension() == ".zvb" && e.is_regular_file(ec)) files.push_back(e.path().filename().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// --- The bank and its file ---

std::string MemoryPanel::FileLabel() const { return fs::path(currentFile_).filename().string(); }

void MemoryPanel::NewBank() {
  SetFilterOn(false);
  table_.ResetToNew();
  SelectedRow = 1;
  currentFile_.clear();
}

bool MemoryPanel::Load(const std::string& path) {
  std::error_code ec;
  // A path that is not a regular file returns before the filter is touched.
  if (!fs::is_regular_file(path, ec)) return false;
  return WithFilterSuspended([&] {
    std::string error;
    if (!LoadBankFile(path, table_, error)) {
      notifier_.ShowError(error);
      return false;
    }
    currentFile_ = path;
    // Selects the first row after row 0 when there is one; otherwise 0, meaning no selection.
    SelectedRow = table_.RowCount() > 1 ? 1 : 0;
    return true;
  });
}

bool MemoryPanel::Write(const std::string& path) {
  return WithFilterSuspended([&] {
    std::string error;
    if (!SaveBankFile(path, table_, error)) {
      notifier_.ShowError(error);
      return false;
    }
    return true;
  });
}

// With no current file the && short-circuits, so nothing is written and no message is shown.
bool MemoryPanel::Save() { return !currentFile_.empty() && Write(currentFile_); }

bool MemoryPanel::SaveAs(const std::string& path) {
  if (!Write(path)) return false;
  currentFile_ = path;
  return true;
}

ImportResult MemoryPanel::ImportEiBi(const std::string& path, const ImportProgress& progress) {
  SetFilterOn(false);
  const ImportResult r = zv::ImportEiBi(path, table_, progress);
  // An import that brought no rows keeps the current file, so Save still writes to it.
  if (r.rows > 0) currentFile_.clear();
  return r;
}

ImportResult MemoryPanel::ImportPerseus(const std::string& path, const ImportProgress& progress) {
  SetFilterOn(false);
  const ImportResult r = zv::ImportPerseus(path, table_, progress);
  if (r.rows > 0) currentFile_.clear();
  return r;
}

// --- STORE and recall ---

RxControlModel* MemoryPanel::MemoryControlled() const {
  const int vrx = shared_.MemoryControlVrx();
  // A negative index means no MCTR is down. The lookup itself can still return null.
  return vrx < 0 ? nullptr : models_(vrx);
}

bool MemoryPanel::Store() {
  RxControlModel* model = MemoryControlled();
  if (model == nullptr) return false;
  StoreFrom(*model);
  return true;
}

void MemoryPanel::StoreFrom(const RxControlModel& model) {
  const RXbase& v = model.Vrx();
  // The clamp keeps the insert point inside the table: with SelectedRow 7 and 5 rows, the new row
  // goes after row 4.
  const int row = table_.InsertRowAfter(std::clamp(SelectedRow, 0, table_.RowCount() - 1));
  BankRow memory;
  memory.frequency = BankFrequencyText(v.ActiveVfoHz());
  memory.stored = "Y";
  // While a mode switch is under way the mode is no mode of the list: left empty.
  memory.mode = BankModeName(v.Mode());
  table_.SetRow(row, memory);
  SelectedRow = row;
}

bool MemoryPanel::Recall(int row) {
  if (row < 0 || row >= table_.RowCount()) return false;
  SelectedRow = row;
  RxControlModel* model = MemoryControlled();
  if (model == nullptr) return false;
  const TuneResult tuned = model->TuneTo(CellHz(table_.Cell(row, kBankFrequency)));
  const int mode = BankModeIndex(table_.Cell(row, kBankMode));
  // The mode is switched even when the tuning was refused; the result reflects only the tuning.
  if (mode >= 0 && mode != model->Vrx().Mode()) model->PressMode(mode);
  return tuned != TuneResult::kRefused;
}

// --- Filter ---

void MemoryPanel::SetFilterOn(bool on) {
  filterOn_ = on;
  lastAppliedHz_ = 0.0;
  table_.SetFrequencyFilter(std::nullopt);
}

void MemoryPanel::FilterTick() {
  if (!filterOn_) return;
  RxControlModel* model = MemoryControlled();
  if (model == nullptr) {
    lastAppliedHz_ = 0.0;
    table_.SetFrequencyFilter(std::nullopt);
    return;
  }
  const double f = model->Vrx().ActiveVfoHz();
  // The tuning must hold for two ticks in a row: a knob being turned does not make the
  // table flicker through every frequency it passes.
  if (f != lastSeenHz_) {
    lastSeenHz_ = f;
    return;
  }
  // Re-applying the same frequency is skipped. lastAppliedHz_ is reset to 0 whenever the filter is
  // cleared, which forces the next steady reading to apply.
  if (f == lastAppliedHz_) return;
  lastAppliedHz_ = f;
  table_.SetFrequencyFilter(BankFrequencyText(f));
}

}  // namespace zv
