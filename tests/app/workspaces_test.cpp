/*
 * Tests Workspaces, which keeps slots 0 to 9, each with a name and a window layout, plus a current
 * slot whose name serves as the label. ApplySlot makes a slot current and returns its layout,
 * SaveSlot stores a layout under the current label, and StartRename with FinishRename edits the
 * current slot's name. Names are cut to whole UTF-8 characters within kNameMaxBytes, and all
 * slots' memory window placements travel as one fixed-size byte block.
 */
#include "app/workspaces.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace zv {
namespace {

// Each field gets a different offset from base and recorderLeft goes negative, so layouts from
// different bases never compare equal.
WorkspaceWindows Layout(std::int16_t base) {
  WorkspaceWindows w;
  w.mainLeft = base;
  w.mainTop = static_cast<std::int16_t>(base + 1);
  w.recorderLeft = static_cast<std::int16_t>(-base);
  w.recorderTop = static_cast<std::int16_t>(base + 3);
  w.recorderVisible = true;
  w.memoryWindow = {static_cast<std::int16_t>(base + 4), static_cast<std::int16_t>(base + 5), 800, 600, true};
  return w;
}

TEST(Workspaces, DefaultNamesCaptionsAndGeometry) {
  const Workspaces ws;
  EXPECT_EQ(ws.Current(), 0);
  EXPECT_EQ(ws.Label(), "Default Workspace");
  EXPECT_EQ(ws.MenuCaption(0), " Default Workspace");
  for (int w = 1; w < Workspaces::kCount; ++w) {
    EXPECT_EQ(ws.Slot(w).name, "Workspace " + std::to_string(w));
    EXPECT_EQ(ws.MenuCaption(w), " Workspace " + std::to_string(w));
  }
  const WorkspaceWindows& win = ws.Slot(9).windows;
  EXPECT_EQ(win.mainLeft, 0);
  EXPECT_EQ(win.recorderTop, 0);
  EXPECT_FALSE(win.recorderVisible);
  EXPECT_EQ(win.memoryWindow, (WindowPlacement{0, 0, 430, 240, false}));
  EXPECT_THROW((void)ws.Slot(10), std::out_of_range);
  EXPECT_THROW((void)ws.Slot(-1), std::out_of_range);
}

TEST(Workspaces, SavedSlotIsRestoredWhenApplied) {
  Workspaces ws;
  ws.SaveSlot(3, Layout(100));
  ws.SaveSlot(0, Layout(200));
  // Saving leaves the current workspace alone.
  EXPECT_EQ(ws.Current(), 0);

  EXPECT_EQ(ws.ApplySlot(3), Layout(100));
  EXPECT_EQ(ws.Current(), 3);
  EXPECT_EQ(ws.ApplySlot(0), Layout(200));
  EXPECT_EQ(ws.Current(), 0);
  // A slot never saved returns the default layout; the throwing ApplySlot(10) leaves the current
  // slot at 7.
  EXPECT_EQ(ws.ApplySlot(7), WorkspaceWindows{});
  EXPECT_THROW(ws.ApplySlot(10), std::out_of_range);
  EXPECT_EQ(ws.Current(), 7);
}

TEST(Workspaces, SavingTakesTheLabelAsTheSlotName) {
  Workspaces ws;
  ws.StartRename();
  ASSERT_TRUE(ws.FinishRename(RenameKey::kEnter, "Contest"));
  // SaveSlot names slot 4 after the label typed for slot 0, without making slot 4 current.
  ws.SaveSlot(4, Layout(10));
  EXPECT_EQ(ws.Slot(4).name, "Contest");
  EXPECT_EQ(ws.MenuCaption(4), " Contest");
  EXPECT_EQ(ws.Label(), "Contest");  // still workspace 0

  ws.ApplySlot(2);
  EXPECT_EQ(ws.Label(), "Workspace 2");
}

TEST(Workspaces, RenameEnterStoresEscapeKeeps) {
  Workspaces ws;
  ws.ApplySlot(5);
  EXPECT_EQ(ws.StartRename(), "Workspace 5");
  EXPECT_TRUE(ws.Renaming());
  // Escape discards the typed text and returns false; Enter returns true and renames only the
  // current slot.
  EXPECT_FALSE(ws.FinishRename(RenameKey::kEscape, "Thrown away"));
  EXPECT_FALSE(ws.Renaming());
  EXPECT_EQ(ws.Label(), "Workspace 5");
  EXPECT_EQ(ws.MenuCaption(5), " Workspace 5");

  ws.StartRename();
  EXPECT_TRUE(ws.FinishRename(RenameKey::kEnter, "Night DX"));
  EXPECT_EQ(ws.Label(), "Night DX");
  EXPECT_EQ(ws.MenuCaption(5), " Night DX");
  EXPECT_EQ(ws.Slot(0).name, "Default Workspace");
}

TEST(Workspaces, RenameLimitsTheName) {
  struct Case {
    const char* typed;
    const char* stored;
  };
  // Both limits hold at once: at most 20 characters and at most 20 bytes, never splitting a
  // character; é is 2 bytes, € is 3, and F0 9F 93 BB is one 4-byte character.
  const Case cases[] = {
      {"12345678901234567890", "12345678901234567890"},        // 20 characters: in full
      {"1234567890123456789012345", "12345678901234567890"},   // the edit takes 20
      {"", ""},
      // 12 two-byte characters: 20 bytes hold 10 of them.
      {"éééééééééééé", "éééééééééé"},
      // 19 bytes + a three-byte character would need 22: the character is left out whole.
      {"abcdefghijklmnopqrs€", "abcdefghijklmnopqrs"},
      // 18 bytes + a four-byte character likewise.
      {"abcdefghijklmnopqr\xF0\x9F\x93\xBB", "abcdefghijklmnopqr"},
      // 16 bytes + a four-byte character fit exactly.
      {"abcdefghijklmnop\xF0\x9F\x93\xBBxyz", "abcdefghijklmnop\xF0\x9F\x93\xBB"},
  };
  for (const Case& c : cases) {
    Workspaces ws;
    ws.StartRename();
    ws.FinishRename(RenameKey::kEnter, c.typed);
    EXPECT_EQ(ws.Label(), c.stored) << c.typed;
    EXPECT_LE(ws.Label().size(), Workspaces::kNameMaxBytes);
  }
}

TEST(Workspaces, Utf8CutsNeverSplitACharacter) {
  // With 2 bytes, é would need bytes 2 and 3, so only "a" stays; 5 bytes hold one 3-byte € but not
  // two.
  EXPECT_EQ(Workspaces::CutUtf8("aé", 2), "a");
  EXPECT_EQ(Workspaces::CutUtf8("aé", 3), "aé");
  EXPECT_EQ(Workspaces::CutUtf8("€€", 5), "€");
  // Malformed bytes (a stray continuation, a lone 0xFF, a sequence cut short) count as one
  // byte each.
  EXPECT_EQ(Workspaces::CutUtf8("\x80\xFF" "ab", 3), "\x80\xFF" "a");
  EXPECT_EQ(Workspaces::CutUtf8("ab\xE2\x82", 3), "ab\xE2");
  // Characters, not bytes, are counted: a, € and the four-byte character make three, so only "bc"
  // goes.
  EXPECT_EQ(Workspaces::LimitUtf8Chars("a€\xF0\x9F\x93\xBB" "bc", 3), "a€\xF0\x9F\x93\xBB");
  EXPECT_EQ(Workspaces::LimitUtf8Chars("abc", 20), "abc");
}

TEST(Workspaces, SetNameCutsStoredText) {
  Workspaces ws;
  ws.SetName(1, "an overly long name for a slot");
  EXPECT_EQ(ws.Slot(1).name, "an overly long name ");
  ws.SetCurrent(12);  // outside 0 … 9: ignored
  EXPECT_EQ(ws.Current(), 0);
  ws.SetCurrent(9);
  EXPECT_EQ(ws.Current(), 9);
}

TEST(Workspaces, MemoryWindowBytesLayout) {
  Workspaces ws;
  WorkspaceWindows w2;
  w2.memoryWindow = {-5, 7, 640, 480, true};
  ws.SetWindows(2, w2);

  const std::vector<std::uint8_t> bytes = ws.MemoryWindowBytes();
  // Ten slots of ten bytes: signed 16-bit left and top, width and height, a visible byte and a
  // reserved zero, little-endian; slot 2 starts at byte 20, and -5 becomes FB FF.
  ASSERT_EQ(bytes.size(), 100u);
  // Slot 0 default: 0, 0, 430 (0x01AE), 240 (0x00F0), hidden, reserved 0.
  const std::vector<std::uint8_t> slot0{0, 0, 0, 0, 0xAE, 0x01, 0xF0, 0x00, 0, 0};
  const std::vector<std::uint8_t> slot2{0xFB, 0xFF, 7, 0, 0x80, 0x02, 0xE0, 0x01, 1, 0};
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 10), slot0);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 20, bytes.begin() + 30), slot2);

  Workspaces back;
  EXPECT_TRUE(back.ParseMemoryWindowBytes(bytes));
  EXPECT_EQ(back.Slot(2).windows.memoryWindow, w2.memoryWindow);
  EXPECT_EQ(back, ws);

  // A block of another size: every slot back to its default placement.
  std::vector<std::uint8_t> shortBlock(bytes.begin(), bytes.end() - 1);
  // A 99-byte block is refused and every slot's placement, not only slot 2's, returns to the
  // default.
  EXPECT_FALSE(back.ParseMemoryWindowBytes(shortBlock));
  EXPECT_EQ(back.Slot(2).windows.memoryWindow, (WindowPlacement{0, 0, 430, 240, false}));
}

}  // namespace
}  // namespace zv
