// zelvar-rx settings: dump with the records decoded, reset with and without asking, and a
// store that is not a database.

#include "cli/settings_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/common_settings.h"
#include "app/rx_settings_record.h"
#include "app/spectrum_settings_record.h"
#include "platform/registry.h"
#include "support/settings_store.h"

namespace zv {
namespace {

class SettingsStore : public testing::Test {
 protected:
  // Runs the command with `input` as the user's answers.
  int Run(SettingsOptions o, const std::string& input = "") {
    std::istringstream in(input);
    out_.str("");
    err_.str("");
    return RunSettings(o, path_, in, out_, err_);
  }

  test::TempSettingsStore dir_{"zv_settings_"};
  const std::string& path_ = dir_.StorePath();
  std::ostringstream out_, err_;
};

TEST_F(SettingsStore, DumpDecodesTheRecordsOfThisRelease) {
  {
    Registry reg(path_);
    CommonSettings common = CommonSettings::Defaults("/opt/zelvar/");
    common.usedVrxCount = 3;
    ASSERT_TRUE(SaveCommon(reg, 0, "LastUsed", common));
    RxSettingsRecord rx;
    rx.mfTaps = 1001;
    ASSERT_TRUE(rx.Save(reg, 0, 2));
    SpectrumSettingsRecord sp1(SpectrumWindowKind::kMain);
    ASSERT_TRUE(sp1.Save(reg, 0, 2));
    // A key of another release: shown raw, noted, and left alone by the dump.
    reg.OpenKey(SpectrumSettingsKeyPath(0, 2, SpectrumWindowKind::kAux), true)->WriteString("Version", "SP2 0.9");
  }
  ASSERT_EQ(Run({}), 0) << err_.str();
  const std::string dump = out_.str();
  for (const char* expected :
       {"[Software\\Norvane\\Zelvar\\1.0]", "[Software\\Norvane\\Zelvar\\1.0\\AppInst_0\\Common]",
        "Config_LastUsed (binary) = 992 bytes", "UsedVRXsCount (integer) = 3",
        "[Software\\Norvane\\Zelvar\\1.0\\AppInst_0\\RXInst_2\\RX]", "Version (string) = \"RXSettingsVersion 1.1.5\"",
        "-- decoded:", "mfTaps = 1001", "version \"SP2 0.9\" is not \"SP2SettingsVersion 1.1.1\""}) {
    EXPECT_NE(dump.find(expected), std::string::npos) << expected;
  }
  Registry reg(path_);
  EXPECT_TRUE(reg.KeyExists(SpectrumSettingsKeyPath(0, 2, SpectrumWindowKind::kAux)));

  // A sub-tree only.
  SettingsOptions rxOnly;
  rxOnly.key = RxSettingsKeyPath(0, 2);
  ASSERT_EQ(Run(rxOnly), 0);
  EXPECT_EQ(out_.str().find("Common"), std::string::npos);
  rxOnly.key = "Software\\Nobody";
  EXPECT_EQ(Run(rxOnly), 1);
  EXPECT_NE(err_.str().find("no settings under Software\\Nobody"), std::string::npos);
}

TEST_F(SettingsStore, ResetAsksUnlessToldYes) {
  {
    Registry reg(path_);
    ASSERT_TRUE(RxSettingsRecord().Save(reg, 0, 0));
    ASSERT_TRUE(RxSettingsRecord().Save(reg, 0, 1));
  }
  SettingsOptions reset;
  reset.reset = true;
  reset.key = RxSettingsKeyPath(0, 0);
  EXPECT_EQ(Run(reset, "n\n"), 1);
  EXPECT_NE(err_.str().find("Nothing was deleted."), std::string::npos);
  EXPECT_TRUE(Registry(path_).KeyExists(reset.key));
  EXPECT_EQ(Run(reset, ""), 1);  // no answer at all (end of input) is a no
  EXPECT_EQ(Run(reset, "y\n"), 0);
  EXPECT_FALSE(Registry(path_).KeyExists(reset.key));
  reset.key = RxSettingsKeyPath(0, 1);
  reset.yes = true;
  EXPECT_EQ(Run(reset), 0);
  EXPECT_FALSE(Registry(path_).KeyExists(reset.key));
}

// Looking at settings that were never stored creates nothing: no store, no folder.
TEST_F(SettingsStore, DumpOfAStoreThatDoesNotExistMakesNothing) {
  const std::string missing = dir_ / "not/yet/registry.sqlite3";
  std::istringstream in;
  SettingsOptions dumpAll, dumpKey, reset;
  dumpKey.key = "Software/Norvane";
  reset.reset = true;
  reset.yes = true;
  reset.key = "Software/Norvane/Zelvar/1.0/AppInst_0";
  const struct {
    const char* name;
    SettingsOptions options;
    int status;
  } cases[] = {{"the whole tree", dumpAll, 0}, {"one key", dumpKey, 1}, {"reset", reset, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    out_.str("");
    err_.str("");
    EXPECT_EQ(RunSettings(c.options, missing, in, out_, err_), c.status);
    EXPECT_EQ(err_.str(), "zelvar-rx: no settings are stored yet (" + missing + " does not exist)\n");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "not"));
  }
}

TEST_F(SettingsStore, KeysMayUseSlashes) {
  {
    Registry reg(path_);
    ASSERT_TRUE(RxSettingsRecord().Save(reg, 0, 1));
  }
  SettingsOptions dump;
  dump.key = "Software/Norvane/Zelvar/1.0/AppInst_0/RXInst_1";
  ASSERT_EQ(Run(dump), 0) << err_.str();
  EXPECT_NE(out_.str().find("[" + RxSettingsKeyPath(0, 1) + "]"), std::string::npos) << out_.str();
}

// A store that is not a database is set aside with a notice; nothing is lost or crashes.
TEST_F(SettingsStore, BadStoreIsSetAsideAndTheUserIsTold) {
  {
    std::ofstream f(path_, std::ios::binary);
    f << "these are not the settings you are looking for";
  }
  EXPECT_EQ(Run({}), 1);  // a fresh, empty store
  EXPECT_NE(err_.str().find("registry.sqlite3"), std::string::npos) << err_.str();
  int setAside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    if (entry.path().filename().string().starts_with("registry.sqlite3.bad-")) ++setAside;
  }
  EXPECT_EQ(setAside, 1);
}

}  // namespace
}  // namespace zv
