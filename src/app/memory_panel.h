#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/common_settings.h"
#include "app/rx_control_model.h"
#include "memory/bank_table.h"
#include "memory/schedule_import.h"
#include "platform/notifier.h"

namespace zv {

// The memory panel of one running copy, without its window: one bank (the table the grid
// shows), the file it came from, STORE and recall on the receiver whose memory-control
// button (MCTR) is down, the schedule imports and the filter that shows only the memories
// on that receiver's frequency. Control (GUI) thread only.
class MemoryPanel {
 public:
  // Period of the filter's timer, ms: the table follows a retune after two ticks.
  static constexpr int kFilterTickMs = 500;

  // The control model of a receiver by its index, or null when it has none.
  using ModelLookup = std::function<RxControlModel*(int vrxIndex)>;

  // shared: the copy's panels' shared state (who has MCTR down). Both must outlive the panel.
  MemoryPanel(RxControlShared& shared, ModelLookup models, Notifier& notifier);

  BankTable& Table() noexcept { return table_; }
  const BankTable& Table() const noexcept { return table_; }

  // --- Settings ("MemPath", "MemLastUsedFile", "MemColState", "MemHideFilesPane") ---
  // Takes the stored values; loads the last used bank when there is one.
  void ApplySettings(const CommonSettings& settings);
  void StoreSettings(CommonSettings& settings) const;
  // The banks folder, ending in '/'.
  const std::string& BanksFolder() const noexcept { return banksFolder_; }
  void SetBanksFolder(const std::string& folder);
  bool HideFilesPane = false;
  // The files pane: the "*.zvb" files of the banks folder, sorted by name.
  std::vector<std::string> BankFiles() const;

  // --- The bank and its file ---
  // The open bank file; "" for a new, unsaved or imported bank.
  const std::string& CurrentFile() const noexcept { return currentFile_; }
  // The file name label: the current file without its folder.
  std::string FileLabel() const;
  // "New bank": the filter goes off and stays off.
  void NewBank();
  // Opens a bank file. A missing file changes nothing (false, no message). A file that
  // cannot be read shows why and leaves the table and the current file as they were.
  bool Load(const std::string& path);
  // "Save bank": false (nothing written) when there is no current file — ask for a name and
  // call SaveAs. A failed write shows why.
  bool Save();
  // "Save bank as...": the chosen file becomes the current file when it was written.
  bool SaveAs(const std::string& path);
  // "Import": the filter goes off and stays off; a file with entries replaces the table and
  // leaves no current file.
  ImportResult ImportEiBi(const std::string& path, const ImportProgress& progress = {});
  ImportResult ImportPerseus(const std::string& path, const ImportProgress& progress = {});

  // --- STORE and recall (on the receiver with MCTR down; nothing without one) ---
  // The grid's current row (1 … rows − 1; 0 before any selection).
  int SelectedRow = 0;
  // STORE: a new row after the selected one, which becomes selected: the receiver's
  // active-VFO frequency, S "Y", and its mode when it has one (empty while it switches).
  bool Store();
  // The same for a given receiver (Ctrl+S in its control window).
  void StoreFrom(const RxControlModel& model);
  // A click on `row`: it becomes the current row; the receiver is tuned to its Frequency
  // (text that is not a number is 0 Hz, which the tuning rules refuse where 0 Hz is out of
  // reach) and switched to its Mode when that is a mode and not the one it has.
  bool Recall(int row);

  // --- "Filter by VRX freq." ---
  bool FilterOn() const noexcept { return filterOn_; }
  void SetFilterOn(bool on);
  // One tick of the filter's timer (every kFilterTickMs while on): the table shows the rows
  // of the receiver's frequency once it has stayed the same for two ticks; without a
  // receiver with MCTR down, all rows.
  void FilterTick();

 private:
  RxControlModel* MemoryControlled() const;
  // Runs `change` with the filter off, then puts it back on when it was on.
  template <typename F>
  auto WithFilterSuspended(F change);
  bool Write(const std::string& path);

  RxControlShared& shared_;
  ModelLookup models_;
  Notifier& notifier_;
  BankTable table_;
  std::string banksFolder_;
  std::string currentFile_;
  bool filterOn_ = false;
  double lastSeenHz_ = 0.0;
  double lastAppliedHz_ = 0.0;
};

}  // namespace zv
