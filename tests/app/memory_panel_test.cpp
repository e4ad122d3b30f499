/*
 * Tests the memory panel: storing a receiver's tuning into the bank table, recalling a row onto a
 * receiver, and the filter that shows only rows at the tuned frequency. It also covers opening,
 * saving, importing and clearing banks, and carrying the panel's settings to a new panel. The
 * fixture gives the panel two receiver control models over one engine. They share the
 * memory-control state, and the panel reaches each model through an index lookup. Bank files are
 * written into a temporary folder that is also the panel's banks folder.
 */
#include "app/memory_panel.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "dsp/modes.h"
#include "vrx/rx_base.h"
#include "engine/input_engine.h"
#include "support/temp_folder.h"
#include "support/waiting.h"

namespace zv {
namespace {

// At 48000 samples/s the band is 6 976 000 … 7 024 000 Hz. So every memory in the small bank, and
// the 7021000 used later, can be reached by moving a VRX alone.
constexpr double kLoHz = 7000000.0;

// Two receivers on an unopened sound card at 48000 samples/s (band LO ± 24 kHz), their
// control models, and the memory panel over them.
class MemoryPanelTest : public ::testing::Test {
 protected:
  MemoryPanelTest() {
    // The engine starts with VRX 0. Adding one gives VRX 1, so both control models have a receiver
    // behind them.
    engine_.AddVrx();
    engine_.SetLo(kLoHz);
    models_[0] = std::make_unique<RxControlModel>(engine_, 0, shared_);
    models_[1] = std::make_unique<RxControlModel>(engine_, 1, shared_);
    panel_.SetBanksFolder(folder_.path());
  }
  RxControlModel& Model(int vrx) { return *models_[vrx]; }
  RXbase& Vrx(int vrx) { return engine_.Vrx(vrx); }
  void WriteText(const std::string& name, const std::string& text) {
    // The temporary stream is flushed and closed at the end of the statement. Binary mode keeps
    // the "\r\n" line ends exactly as written.
    std::ofstream(folder_ / name, std::ios::binary) << text;
  }
  // A bank on disk with memories at 7010000 (USB), 7020000 (CW) and 7010000 again (AM).
  std::string SmallBank() {
    // The header line becomes row 0, so the memories are rows 1…3. The lower-case "usb" checks
    // that recall ignores the case of the mode.
    WriteText("small.zvb",
              ",Frequency,S,Mode,Description,UTC\r\n"
              ",7010000,Y,usb,first,\r\n"
              ",7020000,Y,CW,second,\r\n"
              ",7010000,Y,AM,third,\r\n");
    return folder_ / "small.zvb";
  }

  test::TempFolder folder_{"zv_mem_"};
  test::CollectingNotifier notifier_;
  InputEngine engine_{notifier_};
  RxControlShared shared_;
  std::unique_ptr<RxControlModel> models_[2];
  // The lookup gives null for any index other than 0 and 1.
  MemoryPanel panel_{shared_, [this](int vrx) { return vrx >= 0 && vrx < 2 ? models_[vrx].get() : nullptr; },
                     notifier_};
};

TEST_F(MemoryPanelTest, StoreAddsTheReceiversTuningAfterTheSelectedRow) {
  EXPECT_FALSE(panel_.Store()) << "no receiver has memory control";
  Model(1).PressMemoryControl(true);
  Model(1).PressMode(kModeUsb);
  ASSERT_EQ(Model(1).TuneTo(7012345.0), TuneResult::kVrxMoved);
  // Storing inserts after the selected row. With row 3 selected, the new memory lands at row 4 and
  // the selection follows it, so the next store goes to row 5.
  panel_.SelectedRow = 3;
  ASSERT_TRUE(panel_.Store());
  EXPECT_EQ(panel_.SelectedRow, 4);
  EXPECT_EQ(panel_.Table().RowCount(), BankTable::kNewBankRows + 1);
  const BankRow r = panel_.Table().Row(4);
  EXPECT_EQ(r.frequency, "7012345");
  EXPECT_EQ(r.stored, "Y");
  EXPECT_EQ(r.mode, "USB");

  // In the middle of a mode switch the receiver has no mode to store.
  Vrx(1).ForgetMode();
  ASSERT_TRUE(panel_.Store());
  // The frequency is still stored, taken from the same tuning as the row before.
  EXPECT_EQ(panel_.Table().Row(5).mode, "");
  EXPECT_EQ(panel_.Table().Row(5).frequency, "7012345");

  // Ctrl+S in VRX 0's window stores VRX 0, whoever has memory control.
  Vrx(0).SelectVfo(1);
  Vrx(0).SetVfoHz(1, 7001000.0);
  // VRX 0's active VFO was switched to VFO 1 and set to 7001000. The stored row therefore shows
  // 7001000, even though VRX 1 holds memory control.
  panel_.StoreFrom(Model(0));
  EXPECT_EQ(panel_.Table().Row(6).frequency, "7001000");
}

TEST_F(MemoryPanelTest, RecallTunesAndSetsTheModeIgnoringCase) {
  ASSERT_TRUE(panel_.Load(SmallBank()));
  Model(0).PressMemoryControl(true);
  Model(0).PressMode(kModeAm);
  ASSERT_TRUE(panel_.Recall(1));
  EXPECT_EQ(Vrx(0).ActiveVfoHz(), 7010000.0);
  EXPECT_EQ(Vrx(0).Mode(), kModeUsb) << "\"usb\" is USB";
  EXPECT_EQ(panel_.SelectedRow, 1);

  // The header row reads as 0 Hz: refused while VRX 0 moves the LO.
  const double lo = engine_.Lo();
  EXPECT_FALSE(panel_.Recall(0));
  EXPECT_EQ(engine_.Lo(), lo);
  EXPECT_EQ(Vrx(0).ActiveVfoHz(), 7010000.0);
}

TEST_F(MemoryPanelTest, TheFilterFollowsTheReceiverAfterTwoTicks) {
  ASSERT_TRUE(panel_.Load(SmallBank()));
  Model(1).PressMemoryControl(true);
  ASSERT_EQ(Model(1).TuneTo(7010000.0), TuneResult::kVrxMoved);
  panel_.SetFilterOn(true);
  // After the first tick the filter still shows all three memories. It only narrows to the
  // receiver's frequency on the second.
  panel_.FilterTick();
  EXPECT_EQ(panel_.Table().VisibleRows().size(), 3u) << "one tick is not enough";
  panel_.FilterTick();
  EXPECT_EQ(panel_.Table().VisibleRows(), (std::vector<int>{1, 3}));

  ASSERT_EQ(Model(1).TuneTo(7020000.0), TuneResult::kVrxMoved);
  panel_.FilterTick();
  EXPECT_EQ(panel_.Table().VisibleRows(), (std::vector<int>{1, 3}));
  panel_.FilterTick();
  EXPECT_EQ(panel_.Table().VisibleRows(), (std::vector<int>{2}));

  ASSERT_EQ(Model(1).TuneTo(7021000.0), TuneResult::kVrxMoved);
  panel_.FilterTick();
  panel_.FilterTick();
  EXPECT_TRUE(panel_.Table().VisibleRows().empty()) << "a frequency without memories";

  // Nobody has memory control: every row, the filter still on.
  Model(1).PressMemoryControl(false);
  panel_.FilterTick();
  EXPECT_EQ(panel_.Table().VisibleRows().size(), 3u);
  EXPECT_TRUE(panel_.FilterOn());
}

TEST_F(MemoryPanelTest, OpenAndSaveKeepTheFilterImportAndNewTurnItOff) {
  const std::string bank = SmallBank();
  panel_.SetFilterOn(true);
  ASSERT_TRUE(panel_.Load(bank));
  EXPECT_TRUE(panel_.FilterOn());
  EXPECT_EQ(panel_.CurrentFile(), bank);
  EXPECT_EQ(panel_.FileLabel(), "small.zvb");
  ASSERT_TRUE(panel_.Save());
  EXPECT_TRUE(panel_.FilterOn());

  // EiBi lines are separated by semicolons and give kHz. 9420.5 kHz becomes the text 9420500 in
  // the table's frequency column.
  WriteText("eibi.csv", "kHz;Time(UTC);Days;ITU;Station;Lng\n9420.5;0000-0100;;GRC;Voice of Greece;G\n");
  const ImportResult r = panel_.ImportEiBi(folder_ / "eibi.csv");
  EXPECT_EQ(r.rows, 1);
  EXPECT_FALSE(panel_.FilterOn());
  EXPECT_EQ(panel_.CurrentFile(), "") << "an imported bank has no file yet";
  EXPECT_EQ(panel_.Table().Row(1).frequency, "9420500");
  EXPECT_FALSE(panel_.Save()) << "Save asks for a name first";

  panel_.SetFilterOn(true);
  panel_.NewBank();
  EXPECT_FALSE(panel_.FilterOn());
  EXPECT_EQ(panel_.Table().RowCount(), BankTable::kNewBankRows);
}

TEST_F(MemoryPanelTest, ABrokenOrMissingFileLeavesTheBankAsItWas) {
  const std::string bank = SmallBank();
  ASSERT_TRUE(panel_.Load(bank));
  EXPECT_FALSE(panel_.Load(folder_ / "missing.zvb"));
  EXPECT_TRUE(notifier_.Texts().empty()) << "a missing file is ignored silently";
  WriteText("empty.zvb", "");
  EXPECT_FALSE(panel_.Load(folder_ / "empty.zvb"));
  ASSERT_EQ(notifier_.Texts().size(), 1u);
  EXPECT_EQ(notifier_.Texts()[0], "File is empty");
  EXPECT_EQ(panel_.CurrentFile(), bank) << "Save must not go to the broken file";
  EXPECT_EQ(panel_.Table().Row(2).description, "second");
}

TEST_F(MemoryPanelTest, SettingsRoundTripAndTheLastBankOpensAtStart) {
  const std::string bank = SmallBank();
  ASSERT_TRUE(panel_.SaveAs(bank));
  // This moves display column 4 to position 1. The new order must come back through the stored
  // settings.
  ASSERT_TRUE(panel_.Table().MoveDisplayColumn(4, 1));
  panel_.HideFilesPane = true;
  CommonSettings stored;
  panel_.StoreSettings(stored);
  // The stored path is the banks folder with a trailing slash.
  EXPECT_EQ(stored.memPath, folder_.path() + "/");
  EXPECT_EQ(stored.memLastUsedFile, bank);

  MemoryPanel next(shared_, [](int) { return nullptr; }, notifier_);
  // Applying the settings reopens the last-used bank, even though this panel's lookup has no
  // receivers.
  next.ApplySettings(stored);
  EXPECT_EQ(next.CurrentFile(), bank);
  EXPECT_TRUE(next.HideFilesPane);
  EXPECT_EQ(next.Table().DisplayOrder(), panel_.Table().DisplayOrder());
  EXPECT_EQ(next.BankFiles(), (std::vector<std::string>{"small.zvb"}));
}

}  // namespace
}  // namespace zv
