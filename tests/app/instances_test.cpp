#include "app/instances.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/common_settings.h"
#include "platform/copy_channel.h"
#include "platform/registry.h"
#include "support/settings_store.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The copies' settings store and lock files; each use names its own prefix.
class TempFolder : public test::TempSettingsStore {
 public:
  TempFolder() : test::TempSettingsStore("zv_inst_") {}
};

// Another copy of the program in its own process, driven one step at a time over a pipe:
// Start() runs the start-up steps (take a slot, master lock) and returns
// "<result> <instance number>"; Quit() runs the shutdown steps and ends the process,
// returning the result of giving the slot back; Kill() ends it with SIGKILL, so none of
// its shutdown code runs. Forked at construction, before the test makes threads or opens
// the store, so the child shares nothing with the test process but the files.
class OtherCopy {
 public:
  explicit OtherCopy(const std::string& folder) {
    int commands[2];
    int replies[2];
    EXPECT_EQ(::pipe(commands), 0);
    EXPECT_EQ(::pipe(replies), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(commands[1]);
      ::close(replies[0]);
      RunChild(folder, commands[0], replies[1]);
    }
    ::close(commands[0]);
    ::close(replies[1]);
    commands_ = commands[1];
    replies_ = replies[0];
  }
  ~OtherCopy() {
    if (pid_ > 0) Kill();
    Reap();
    ::close(commands_);
    ::close(replies_);
  }

  std::string Start() { return Ask('s'); }
  std::string Quit() {
    const std::string reply = Ask('q');
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return reply;
  }
  // Does not wait for the process to be reaped: the test must see the lock go by itself.
  void Kill() {
    ::kill(pid_, SIGKILL);
    killed_ = pid_;
    pid_ = -1;
  }
  void Reap() {
    if (killed_ > 0) ::waitpid(killed_, nullptr, 0);
    killed_ = -1;
  }

 private:
  [[noreturn]] static void RunChild(const std::string& folder, int commands, int replies) {
    Registry registry(folder + "/registry.sqlite3");
    AppInstance instance(registry, folder);
    char command;
    while (::read(commands, &command, 1) == 1) {
      std::string reply;
      if (command == 's') {
        const InstanceResult result = instance.RegisterInstance(true);
        instance.MasterEvent(true);
        reply = std::to_string(static_cast<int>(result)) + " " +
                std::to_string(instance.InstanceNumber());
      } else {
        instance.MasterEvent(false);
        reply = std::to_string(static_cast<int>(instance.RegisterInstance(false)));
      }
      reply += '\n';
      [[maybe_unused]] const ssize_t n = ::write(replies, reply.data(), reply.size());
      if (command == 'q') break;
    }
    ::_exit(0);
  }

  std::string Ask(char command) {
    EXPECT_EQ(::write(commands_, &command, 1), 1);
    std::string reply;
    char c;
    while (::read(replies_, &c, 1) == 1 && c != '\n') reply += c;
    return reply;
  }

  pid_t pid_ = -1;
  pid_t killed_ = -1;
  int commands_ = -1;
  int replies_ = -1;
};

std::vector<std::uint8_t> SlotTable(Registry& registry) {
  std::vector<std::uint8_t> table;
  if (auto key = registry.OpenKey(kControlKeyPath, false)) {
    key->ReadBinary(kRunningInstancesValue, table);
  }
  return table;
}

// A 32-byte table with 1 at the given slots.
std::vector<std::uint8_t> TableOf(std::initializer_list<int> running) {
  std::vector<std::uint8_t> table(kMaxInstances, 0);
  for (const int i : running) table[i] = 1;
  return table;
}

void WriteTable(Registry& registry, const std::vector<std::uint8_t>& table) {
  auto key = registry.OpenKey(kControlKeyPath, true);
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->WriteBinary(kRunningInstancesValue, table));
}

TEST(AppInstance, SecondCopyGetsSlotOneAndGivenBackSlotsAreTakenAgain) {
  TempFolder temp;
  OtherCopy first(temp.path());
  OtherCopy third(temp.path());
  ASSERT_EQ(first.Start(), "0 0");

  Registry registry(temp.StorePath());
  AppInstance second(registry, temp.path());
  ASSERT_EQ(second.RegisterInstance(true), InstanceResult::kOk);
  EXPECT_EQ(second.InstanceNumber(), 1);
  EXPECT_EQ(CommonKeyPath(second.InstanceNumber()),
            "Software\\Norvane\\Zelvar\\1.0\\AppInst_1\\Common");
  EXPECT_EQ(MainWindowCaption(second.InstanceNumber()), "Zelvar Main 1");
  EXPECT_EQ(SlotTable(registry), TableOf({0, 1}));
  EXPECT_TRUE(second.MasterEvent(true));  // nothing to set outside copy 0
  EXPECT_TRUE(second.MasterAlive());      // copy 0 holds it

  // Copy 1 leaves and comes back: slot 1 again.
  EXPECT_EQ(second.RegisterInstance(false), InstanceResult::kOk);
  EXPECT_EQ(second.InstanceNumber(), -1);
  EXPECT_EQ(SlotTable(registry), TableOf({0}));
  ASSERT_EQ(second.RegisterInstance(true), InstanceResult::kOk);
  EXPECT_EQ(second.InstanceNumber(), 1);
  EXPECT_EQ(second.RegisterInstance(true), InstanceResult::kOk);  // taking twice keeps it
  EXPECT_EQ(second.InstanceNumber(), 1);

  // Copy 0 shuts down cleanly: the master is gone and slot 0 is the lowest free one.
  EXPECT_EQ(first.Quit(), "0");
  EXPECT_FALSE(second.MasterAlive());
  EXPECT_EQ(SlotTable(registry), TableOf({1}));
  EXPECT_EQ(third.Start(), "0 0");
  EXPECT_TRUE(second.MasterAlive());  // the new copy 0 is the master
  EXPECT_EQ(SlotTable(registry), TableOf({0, 1}));
  EXPECT_EQ(third.Quit(), "0");
  EXPECT_EQ(second.RegisterInstance(false), InstanceResult::kOk);
  EXPECT_EQ(SlotTable(registry), TableOf({}));
}

TEST(AppInstance, KilledMasterIsNoticedAndItsSlotIsTakenAgain) {
  TempFolder temp;
  OtherCopy master(temp.path());
  ASSERT_EQ(master.Start(), "0 0");
  Registry registry(temp.StorePath());
  AppInstance copy1(registry, temp.path());
  ASSERT_EQ(copy1.RegisterInstance(true), InstanceResult::kOk);
  ASSERT_EQ(copy1.InstanceNumber(), 1);
  ASSERT_TRUE(copy1.MasterAlive());

  master.Kill();
  // The kernel lets go of the lock as the killed process's files close; poll as copy 1's
  // one-second timer does. The bound is generous for a loaded machine, not a claim.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (copy1.MasterAlive() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_FALSE(copy1.MasterAlive());
  master.Reap();

  // The dead copy's byte is still 1, but its slot is free: the next copy takes it and
  // becomes the master.
  EXPECT_EQ(SlotTable(registry), TableOf({0, 1}));
  AppInstance next(registry, temp.path());
  ASSERT_EQ(next.RegisterInstance(true), InstanceResult::kOk);
  EXPECT_EQ(next.InstanceNumber(), 0);
  EXPECT_TRUE(next.MasterEvent(true));
  EXPECT_TRUE(copy1.MasterAlive());
  EXPECT_EQ(SlotTable(registry), TableOf({0, 1}));
}

TEST(AppInstance, ThirtyThirdCopyIsRefused) {
  TempFolder temp;
  Registry registry(temp.StorePath());
  // Each AppInstance opens its own lock files, so copies in one process exclude each other
  // as separate processes do.
  std::vector<std::unique_ptr<AppInstance>> copies;
  for (int i = 0; i < kMaxInstances; ++i) {
    copies.push_back(std::make_unique<AppInstance>(registry, temp.path()));
    ASSERT_EQ(copies.back()->RegisterInstance(true), InstanceResult::kOk);
    ASSERT_EQ(copies.back()->InstanceNumber(), i);
  }
  std::vector<std::uint8_t> all(kMaxInstances, 1);
  EXPECT_EQ(SlotTable(registry), all);

  AppInstance extra(registry, temp.path());
  const InstanceResult refused = extra.RegisterInstance(true);
  EXPECT_EQ(refused, InstanceResult::kNoFreeSlot);
  EXPECT_EQ(InstanceErrorText(refused), "Err. 1000 70");
  EXPECT_EQ(extra.InstanceNumber(), -1);
  EXPECT_EQ(SlotTable(registry), all);

  // One copy leaves: the 33rd now gets its slot.
  EXPECT_EQ(copies[5]->RegisterInstance(false), InstanceResult::kOk);
  EXPECT_EQ(extra.RegisterInstance(true), InstanceResult::kOk);
  EXPECT_EQ(extra.InstanceNumber(), 5);
  EXPECT_EQ(SlotTable(registry), all);
}

TEST(AppInstance, TableListsExactlyTheRunningCopies) {
  TempFolder temp;
  Registry registry(temp.StorePath());
  // Left over from copies that crashed: every byte set, no copy running. The first copy
  // starts afresh.
  WriteTable(registry, std::vector<std::uint8_t>(kMaxInstances, 1));
  AppInstance copy0(registry, temp.path());
  ASSERT_EQ(copy0.RegisterInstance(true), InstanceResult::kOk);
  EXPECT_EQ(copy0.InstanceNumber(), 0);
  EXPECT_EQ(SlotTable(registry), TableOf({0}));

  // Stale bytes beside a running copy are taken (the lowest first) and cleared; a running
  // copy whose byte was lost is listed again.
  WriteTable(registry, TableOf({1, 2, 7}));
  AppInstance copy1(registry, temp.path());
  ASSERT_EQ(copy1.RegisterInstance(true), InstanceResult::kOk);
  EXPECT_EQ(copy1.InstanceNumber(), 1);
  EXPECT_EQ(SlotTable(registry), TableOf({0, 1}));

  // A copy that ends without giving its slot back leaves its byte; the slot is free.
  {
    AppInstance vanishing(registry, temp.path());
    ASSERT_EQ(vanishing.RegisterInstance(true), InstanceResult::kOk);
    ASSERT_EQ(vanishing.InstanceNumber(), 2);
  }
  EXPECT_EQ(SlotTable(registry), TableOf({0, 1, 2}));
  EXPECT_EQ(copy1.RegisterInstance(false), InstanceResult::kOk);
  EXPECT_EQ(SlotTable(registry), TableOf({0}));
}

TEST(AppInstance, ResultCodesOfTakingAndGivingBack) {
  TempFolder temp;
  Registry registry(temp.StorePath());
  AppInstance copy0(registry, temp.path());
  AppInstance other(registry, temp.path());
  EXPECT_EQ(other.RegisterInstance(false), InstanceResult::kNotRegistered);
  EXPECT_EQ(InstanceErrorText(InstanceResult::kNotRegistered), "Err. 1000 40");
  ASSERT_EQ(copy0.RegisterInstance(true), InstanceResult::kOk);  // makes the Control key

  // Taking while copy 0 runs: the table must be there.
  struct TakeCase {
    const char* what;
    void (*damage)(Registry&);
    InstanceResult expected;
  };
  const TakeCase takeCases[] = {
      {"no Control key", [](Registry& r) { r.DeleteKey(kControlKeyPath); },
       InstanceResult::kNoControlKey},
      {"no table",
       [](Registry& r) { r.OpenKey(kControlKeyPath, true)->DeleteValue(kRunningInstancesValue); },
       InstanceResult::kNoSlotTable},
      {"short table",
       [](Registry& r) {
         r.OpenKey(kControlKeyPath, true)
             ->WriteBinary(kRunningInstancesValue, std::vector<std::uint8_t>(31, 0));
       },
       InstanceResult::kNoSlotTable},
      {"table of another type",
       [](Registry& r) {
         r.OpenKey(kControlKeyPath, true)->WriteInteger(kRunningInstancesValue, 1);
       },
       InstanceResult::kNoSlotTable},
  };
  for (const TakeCase& c : takeCases) {
    c.damage(registry);
    EXPECT_EQ(other.RegisterInstance(true), c.expected) << c.what;
    EXPECT_EQ(other.InstanceNumber(), -1) << c.what;
    WriteTable(registry, TableOf({0}));
  }
  EXPECT_EQ(InstanceErrorText(InstanceResult::kNoControlKey), "Err. 1000 20");
  EXPECT_EQ(InstanceErrorText(InstanceResult::kNoSlotTable), "Err. 1000 10");

  // Giving back with the table or its key gone reports it, and the slot is free anyway.
  struct GiveCase {
    const char* what;
    void (*damage)(Registry&);
    InstanceResult expected;
  };
  const GiveCase giveCases[] = {
      {"no Control key", [](Registry& r) { r.DeleteKey(kControlKeyPath); },
       InstanceResult::kControlKeyLost},
      {"no table",
       [](Registry& r) { r.OpenKey(kControlKeyPath, true)->DeleteValue(kRunningInstancesValue); },
       InstanceResult::kSlotTableLost},
  };
  for (const GiveCase& c : giveCases) {
    ASSERT_EQ(other.RegisterInstance(true), InstanceResult::kOk) << c.what;
    ASSERT_EQ(other.InstanceNumber(), 1) << c.what;
    c.damage(registry);
    EXPECT_EQ(other.RegisterInstance(false), c.expected) << c.what;
    EXPECT_EQ(other.InstanceNumber(), -1) << c.what;
    WriteTable(registry, TableOf({0, 1}));  // as if slot 1 were still listed
    AppInstance probe(registry, temp.path());
    EXPECT_EQ(probe.RegisterInstance(true), InstanceResult::kOk) << c.what;
    EXPECT_EQ(probe.InstanceNumber(), 1) << c.what;
    EXPECT_EQ(probe.RegisterInstance(false), InstanceResult::kOk) << c.what;
  }
  EXPECT_EQ(InstanceErrorText(InstanceResult::kControlKeyLost), "Err. 1000 60");
  EXPECT_EQ(InstanceErrorText(InstanceResult::kSlotTableLost), "Err. 1000 50");

  // No usable lock folder: the instance lock cannot be made.
  std::ofstream(temp / "plain") << "x";
  AppInstance noFolder(registry, temp / "plain");
  EXPECT_EQ(noFolder.RegisterInstance(true), InstanceResult::kNoInstanceLock);
  ASSERT_EQ(::mkdir((temp / "shared").c_str(), 0700), 0);
  ASSERT_EQ(::chmod((temp / "shared").c_str(), 0777), 0);
  AppInstance sharedFolder(registry, temp / "shared");
  EXPECT_EQ(sharedFolder.RegisterInstance(true), InstanceResult::kNoInstanceLock);
  EXPECT_EQ(InstanceErrorText(InstanceResult::kNoInstanceLock), "Err. 1000 30");
}

TEST(AppInstance, OnlyCopyZeroHoldsTheMasterLock) {
  TempFolder temp;
  Registry registry(temp.StorePath());
  AppInstance copy0(registry, temp.path());
  AppInstance copy1(registry, temp.path());
  ASSERT_EQ(copy0.RegisterInstance(true), InstanceResult::kOk);
  ASSERT_EQ(copy1.RegisterInstance(true), InstanceResult::kOk);
  EXPECT_FALSE(copy1.MasterAlive());  // copy 0 has not set it yet
  EXPECT_TRUE(copy1.MasterEvent(true));
  EXPECT_FALSE(copy1.MasterAlive());  // copy 1 never sets it
  ASSERT_TRUE(copy0.MasterEvent(true));
  EXPECT_TRUE(copy1.MasterAlive());
  EXPECT_TRUE(copy0.MasterAlive());
  EXPECT_TRUE(copy0.MasterEvent(false));
  EXPECT_FALSE(copy1.MasterAlive());
  EXPECT_EQ(AppInstance::DefaultLockFolder(),
            fs::path(Registry::DefaultPath()).parent_path().string());
}

// Every copy registers the same two names; the ids are fixed within a process.
TEST(AppMessages, BothMessagesAreRegisteredByName) {
  const AppMessages a = RegisterAppMessages();
  const AppMessages b = RegisterAppMessages();
  EXPECT_EQ(a.rigSync, b.rigSync);
  EXPECT_EQ(a.tmate, b.tmate);
  EXPECT_NE(a.rigSync, a.tmate);
  EXPECT_EQ(CopyMessageName(a.rigSync), std::optional<std::string>("ZVGMESSAGE_RIG_SYNC_2A9F"));
  EXPECT_EQ(CopyMessageName(a.tmate), std::optional<std::string>("ZVGMESSAGE_TMATE_ENC_43F7"));
}

}  // namespace
}  // namespace zv
