#include "app/workspaces.h"

#include <stdexcept>

#include "app/byte_layout.h"

namespace zv {

namespace {

// Length of the UTF-8 sequence starting at text[i]: 2 … 4 for a well-formed multi-byte
// character, otherwise 1 (ASCII, or a malformed byte that is kept as a unit of its own, so
// a cut never depends on bytes past the end of a broken sequence).
std::size_t SequenceLength(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  std::size_t n = 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
  }
  if (n == 1 || i + n > text.size()) return 1;
  for (std::size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 1;
  }
  return n;
}

}  // namespace

Workspaces::Workspaces() {
  for (int w = 0; w < kCount; ++w) slots_[static_cast<std::size_t>(w)].name = "Workspace " + std::to_string(w);
  slots_[0].name = "Default Workspace";
}

std::size_t Workspaces::Index(int w) {
  if (w < 0 || w >= kCount) throw std::out_of_range("workspace number outside 0 … 9");
  return static_cast<std::size_t>(w);
}

void Workspaces::SetCurrent(int w) noexcept {
  if (w >= 0 && w < kCount) current_ = w;
}

void Workspaces::SetName(int w, std::string_view name) { slots_.at(Index(w)).name = CutName(name); }

void Workspaces::SaveSlot(int w, const WorkspaceWindows& windowsNow) {
  WorkspaceSlot& slot = slots_.at(Index(w));
  slot.windows = windowsNow;
  // The label shows the current workspace's name, so saving into another slot copies
  // that name (renamed first, it is how a layout gets its name in a new slot).
  slot.name = Label();
}

const WorkspaceWindows& Workspaces::ApplySlot(int w) {
  current_ = static_cast<int>(Index(w));
  return slots_[static_cast<std::size_t>(w)].windows;
}

std::string Workspaces::StartRename() {
  renaming_ = true;
  return Label();
}

bool Workspaces::FinishRename(RenameKey key, std::string_view editedText) {
  renaming_ = false;
  if (key != RenameKey::kEnter) return false;
  slots_[static_cast<std::size_t>(current_)].name = CutName(LimitUtf8Chars(editedText, kNameEditMaxChars));
  return true;
}

std::vector<std::uint8_t> Workspaces::MemoryWindowBytes() const {
  ByteLayout r(kMemoryWindowBytes);
  for (std::size_t w = 0; w < slots_.size(); ++w) {
    PutWindowPlacement(r, w * kWindowPlacementBytes, slots_[w].windows.memoryWindow);
  }
  return r.Bytes();
}

bool Workspaces::ParseMemoryWindowBytes(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != kMemoryWindowBytes) {
    for (WorkspaceSlot& slot : slots_) slot.windows.memoryWindow = WorkspaceWindows{}.memoryWindow;
    return false;
  }
  const ByteLayout r(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  for (std::size_t w = 0; w < slots_.size(); ++w) {
    slots_[w].windows.memoryWindow = GetWindowPlacement(r, w * kWindowPlacementBytes);
  }
  return true;
}

std::string Workspaces::CutUtf8(std::string_view text, std::size_t maxBytes) {
  std::size_t end = 0;
  while (end < text.size()) {
    const std::size_t n = SequenceLength(text, end);
    if (end + n > maxBytes) break;
    end += n;
  }
  return std::string(text.substr(0, end));
}

std::string Workspaces::LimitUtf8Chars(std::string_view text, std::size_t maxChars) {
  std::size_t end = 0;
  for (std::size_t chars = 0; end < text.size() && chars < maxChars; ++chars) end += SequenceLength(text, end);
  return std::string(text.substr(0, end));
}

}  // namespace zv
