#include "app/instances.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/copy_channel.h"
#include "platform/registry.h"

namespace zv {
namespace {

// The lock files keep the names of the objects they stand for.
constexpr char kInstanceLockName[] = "NorvaneZV_0C4F.lock";
constexpr char kMasterLockName[] = "NorvaneZVevent_10F2.lock";
constexpr char kSlotLockPrefix[] = "NorvaneZV_0C4F.slot";

// Copy 0 takes the master lock at once unless another copy is testing it at that instant
// (a shared lock held for microseconds); the bound only keeps a broken file system from
// hanging the start-up.
constexpr std::chrono::milliseconds kMasterLockWait{2000};

// Lets go of the instance lock on every way out of a slot table update.
class InstanceLockGuard {
 public:
  explicit InstanceLockGuard(FileLock& lock) : lock_(lock) {}
  ~InstanceLockGuard() { lock_.Unlock(); }
  InstanceLockGuard(const InstanceLockGuard&) = delete;
  InstanceLockGuard& operator=(const InstanceLockGuard&) = delete;

 private:
  FileLock& lock_;
};

bool ReadSlotTable(const RegistryKey& key, std::vector<std::uint8_t>& table) {
  return key.ReadBinary(kRunningInstancesValue, table) == RegistryStatus::kOk &&
         table.size() == static_cast<std::size_t>(kMaxInstances);
}

}  // namespace

std::string InstanceErrorText(InstanceResult result) {
  return "Err. 1000 " + std::to_string(static_cast<int>(result));
}

std::string MainWindowCaption(int instanceNumber) {
  return "Zelvar Main " + std::to_string(instanceNumber);
}

AppMessages RegisterAppMessages() {
  return {RegisterCopyMessage(kRigSyncMessageName), RegisterCopyMessage(kTmateMessageName)};
}

std::string AppInstance::DefaultLockFolder() {
  const std::string path = Registry::DefaultPath();
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

AppInstance::AppInstance(Registry& registry, std::string lockFolder)
    : registry_(registry),
      folder_(std::move(lockFolder)),
      instanceLock_(folder_ + "/" + kInstanceLockName),
      slotLock_(std::string()),
      masterLock_(folder_ + "/" + kMasterLockName) {}

AppInstance::~AppInstance() = default;

std::string AppInstance::SlotPath(int slot) const {
  return folder_ + "/" + kSlotLockPrefix + std::to_string(slot) + ".lock";
}

InstanceResult AppInstance::RegisterInstance(bool take) {
  if (!take) {
    if (number_ < 0) return InstanceResult::kNotRegistered;
    const int mine = std::exchange(number_, -1);
    // The slot is given back whatever happens to the table: its lock is what counts.
    if (!instanceLock_.Lock(kWaitForever)) {
      slotLock_.Unlock();
      return InstanceResult::kNotRegistered;
    }
    InstanceLockGuard guard(instanceLock_);
    slotLock_.Unlock();
    std::optional<RegistryKey> key = registry_.OpenKey(kControlKeyPath, false);
    if (!key) return InstanceResult::kControlKeyLost;
    std::vector<std::uint8_t> table;
    if (!ReadSlotTable(*key, table)) return InstanceResult::kSlotTableLost;
    for (int i = 0; i < kMaxInstances; ++i) {
      table[i] = i != mine && IsLockHeld(SlotPath(i)) ? 1 : 0;
    }
    key->WriteBinary(kRunningInstancesValue, table);
    return InstanceResult::kOk;
  }

  if (number_ >= 0) return InstanceResult::kOk;
  if (PreparePrivateFolder(folder_, FolderAccess::kNoOtherWriters) != FolderStatus::kOk ||
      !instanceLock_.Lock(kWaitForever)) {
    return InstanceResult::kNoInstanceLock;
  }
  InstanceLockGuard guard(instanceLock_);

  // Slot locks change hands only under the instance lock, so what is seen here holds
  // until the table is written.
  std::array<bool, kMaxInstances> inUse{};
  bool othersRun = false;
  for (int i = 0; i < kMaxInstances; ++i) {
    inUse[i] = IsLockHeld(SlotPath(i));
    othersRun = othersRun || inUse[i];
  }

  // The first copy starts a fresh table; later ones need the one the first copy wrote.
  std::optional<RegistryKey> key;
  if (othersRun) {
    key = registry_.OpenKey(kControlKeyPath, false);
    if (!key) return InstanceResult::kNoControlKey;
    std::vector<std::uint8_t> table;
    if (!ReadSlotTable(*key, table)) return InstanceResult::kNoSlotTable;
  }

  int slot = -1;
  for (int i = 0; i < kMaxInstances && slot < 0; ++i) {
    if (inUse[i]) continue;
    FileLock candidate(SlotPath(i));
    // Free yet not lockable means the file is unusable (not ours, not a plain file):
    // the slot is skipped but not listed as running.
    if (candidate.TryLock()) {
      slotLock_ = std::move(candidate);
      slot = i;
    }
  }
  if (slot < 0) return InstanceResult::kNoFreeSlot;

  std::vector<std::uint8_t> table(kMaxInstances, 0);
  for (int i = 0; i < kMaxInstances; ++i) table[i] = i == slot || inUse[i] ? 1 : 0;
  if (!othersRun) key = registry_.OpenKey(kControlKeyPath, true);
  // As on the first start, a table that cannot be written does not stop this copy; the
  // next copy reports it.
  if (key) key->WriteBinary(kRunningInstancesValue, table);
  number_ = slot;
  return InstanceResult::kOk;
}

std::string AppInstance::Explain(InstanceResult result) const {
  std::string why;
  switch (result) {
    case InstanceResult::kOk: return {};
    case InstanceResult::kNoSlotTable:
    case InstanceResult::kNoControlKey:
      why = "other copies of Zelvar are running, but the list of running copies in the "
            "settings store is missing or damaged";
      break;
    case InstanceResult::kNoInstanceLock:
      why = "the lock files in " + folder_ +
            " cannot be made or locked (the folder must be yours and writable, and no one "
            "else may write to it)";
      break;
    case InstanceResult::kNotRegistered:
      why = "this copy held no place in the list of running copies";
      break;
    case InstanceResult::kSlotTableLost:
    case InstanceResult::kControlKeyLost:
      why = "this copy could not be taken off the list of running copies in the settings "
            "store (the list is missing or damaged); the next copy to start mends it";
      break;
    case InstanceResult::kNoFreeSlot:
      why = "32 copies of Zelvar are running already; close one to start another";
      break;
  }
  return InstanceErrorText(result) + ": " + why + ".";
}

bool AppInstance::MasterEvent(bool set) {
  if (!set) {
    masterLock_.Unlock();
    return true;
  }
  if (number_ != 0) return true;
  return masterLock_.Lock(kMasterLockWait);
}

bool AppInstance::MasterAlive() const { return IsLockHeld(masterLock_.Path()); }

}  // namespace zv
