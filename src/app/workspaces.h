#pragma once

// The ten workspaces: named window layouts the user saves and recalls with one menu click.
// This is the layout state only; the front end reads the windows' geometry when a slot is
// saved and moves the windows when one is applied (each VRX keeps its own windows per slot
// beside this). The state changes only in memory; the common settings store it at shutdown.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/rx_settings_record.h"  // WindowPlacement, shared with the VRXs' windows

namespace zv {

// What one workspace keeps of the main window's companions. Only the memory window keeps
// its size; the main window and the recorder are moved, never resized.
struct WorkspaceWindows {
  std::int16_t mainLeft = 0;
  std::int16_t mainTop = 0;
  std::int16_t recorderLeft = 0;
  std::int16_t recorderTop = 0;
  bool recorderVisible = false;
  WindowPlacement memoryWindow{0, 0, 430, 240, false};

  bool operator==(const WorkspaceWindows&) const = default;
};

struct WorkspaceSlot {
  std::string name;  // UTF-8, at most Workspaces::kNameMaxBytes bytes
  WorkspaceWindows windows;

  bool operator==(const WorkspaceSlot&) const = default;
};

// How the rename edit box was closed.
enum class RenameKey { kEnter, kEscape };

class Workspaces {
 public:
  static constexpr int kCount = 10;
  static_assert(kCount == kVrxWorkspaces, "each VRX keeps its windows for every workspace");
  // A name fills a 21-byte record field with its terminating zero.
  static constexpr std::size_t kNameMaxBytes = 20;
  // The rename edit box takes at most this many characters (code points).
  static constexpr std::size_t kNameEditMaxChars = 20;
  // The memory window's placement in every slot: ten entries of left, top, width, height
  // (little-endian int16), visible (byte) and one reserved byte.
  static constexpr std::size_t kMemoryWindowBytes = kCount * kWindowPlacementBytes;

  // Slot 0 "Default Workspace", slots 1 … 9 "Workspace 1" … "Workspace 9"; every window at
  // 0, 0 with the recorder hidden; the memory window at 0, 0, 430 × 240, hidden; slot 0
  // current.
  Workspaces();

  // w: 0 … 9 (std::out_of_range otherwise).
  const WorkspaceSlot& Slot(int w) const { return slots_.at(Index(w)); }
  int Current() const noexcept { return current_; }
  // The workspace label shows the current workspace's name.
  const std::string& Label() const noexcept { return slots_[static_cast<std::size_t>(current_)].name; }
  // Menu item caption of slot w: " " + its name.
  std::string MenuCaption(int w) const { return " " + Slot(w).name; }

  // Settings loaded from the store. SetCurrent ignores w outside 0 … 9; SetName cuts the
  // text to kNameMaxBytes bytes on a character boundary.
  void SetCurrent(int w) noexcept;
  void SetName(int w, std::string_view name);
  void SetWindows(int w, const WorkspaceWindows& windows) { slots_.at(Index(w)).windows = windows; }

  // Menu item w with Ctrl held: slot w takes the windows' geometry as they are now and the
  // label's text as its name. The current workspace stays.
  void SaveSlot(int w, const WorkspaceWindows& windowsNow);
  // Menu item w: slot w becomes current; returns the geometry to give the windows.
  const WorkspaceWindows& ApplySlot(int w);

  // Renaming the current workspace. StartRename hides the label behind an edit box holding
  // the current name; FinishRename closes it: Enter stores the edited text (limited to
  // kNameEditMaxChars characters, then cut to kNameMaxBytes bytes on a character
  // boundary) as the current workspace's name; Escape keeps the old name. Returns true
  // when a name was stored.
  std::string StartRename();
  bool Renaming() const noexcept { return renaming_; }
  bool FinishRename(RenameKey key, std::string_view editedText);

  // The memory window placements as stored (kMemoryWindowBytes bytes; reserved bytes 0).
  std::vector<std::uint8_t> MemoryWindowBytes() const;
  // Takes the stored placements; a block of any other size gives every slot the default
  // placement (returns false).
  bool ParseMemoryWindowBytes(std::span<const std::uint8_t> bytes);

  // UTF-8 text cut to at most maxBytes bytes without splitting a character (a malformed
  // sequence is cut as single bytes).
  static std::string CutUtf8(std::string_view text, std::size_t maxBytes);
  // UTF-8 text limited to at most maxChars characters (code points).
  static std::string LimitUtf8Chars(std::string_view text, std::size_t maxChars);
  // The name a slot keeps for `text`.
  static std::string CutName(std::string_view text) { return CutUtf8(text, kNameMaxBytes); }

  bool operator==(const Workspaces& other) const {
    return slots_ == other.slots_ && current_ == other.current_;
  }

 private:
  static std::size_t Index(int w);

  std::array<WorkspaceSlot, kCount> slots_;
  int current_ = 0;
  bool renaming_ = false;
};

}  // namespace zv
