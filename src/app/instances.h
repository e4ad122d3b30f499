#pragma once

// Several copies of the program may run at once. Each takes the lowest free instance
// number 0 … 31 at start-up, keeps its settings under its own "AppInst_<n>" key and shows
// the number in its captions. Copy 0 is the master: the others end themselves when it is
// gone.
//
// What stands for what:
// - the instance mutex is a lock file, waited for while the slot table is read and written;
// - the slot table is the registry value "RunningAppInstances" (32 bytes, byte i = 1
//   while copy i runs) under "Software\Norvane\Zelvar\1.0\Control";
// - each slot also has a lock file that its copy holds while it runs. The kernel lets go
//   of it however the copy ends, so the lock, not the byte, says whether a slot is in use:
//   the byte of a copy that crashed stays 1 but its slot counts as free and is taken again;
// - the master event is a lock file that copy 0 holds while it runs; the other copies
//   test it without waiting.
//
// All lock files live in one folder, owner-only, normally the folder of the settings store.

#include <cstdint>
#include <string>

#include "platform/file_lock.h"

namespace zv {

class Registry;

inline constexpr int kMaxInstances = 32;
inline constexpr char kControlKeyPath[] = "Software\\Norvane\\Zelvar\\1.0\\Control";
inline constexpr char kRunningInstancesValue[] = "RunningAppInstances";

// Result codes of taking (10 … 30, 70) and giving back (40 … 60) a slot, shown to the user
// as "Err. 1000 <code>".
enum class InstanceResult : int {
  kOk = 0,
  kNoSlotTable = 10,     // other copies run but the table is missing or not 32 bytes
  kNoControlKey = 20,    // other copies run but the Control key is missing
  kNoInstanceLock = 30,  // the lock folder or the instance lock file is unusable
  kNotRegistered = 40,   // giving back a slot that was never taken
  kSlotTableLost = 50,   // giving back: the table is missing or not 32 bytes
  kControlKeyLost = 60,  // giving back: the Control key is missing
  kNoFreeSlot = 70,      // 32 copies run already
};

// "Err. 1000 " followed by the code, e.g. "Err. 1000 70".
std::string InstanceErrorText(InstanceResult result);

// "Zelvar Main " followed by the instance number: the main window's caption, by which the
// other copies find it.
std::string MainWindowCaption(int instanceNumber);

// The two messages running copies send each other: rig synchronisation and the Tmate
// encoder. Each copy registers them by name (the ids are its own) before it starts
// listening.
inline constexpr char kRigSyncMessageName[] = "ZVGMESSAGE_RIG_SYNC_2A9F";
inline constexpr char kTmateMessageName[] = "ZVGMESSAGE_TMATE_ENC_43F7";
struct AppMessages {
  std::uint32_t rigSync = 0;
  std::uint32_t tmate = 0;
};
AppMessages RegisterAppMessages();

// This copy's slot and, for copy 0, the master lock.
class AppInstance {
 public:
  // The folder of the settings store (Registry::DefaultPath()'s folder).
  static std::string DefaultLockFolder();

  // `registry` holds the slot table and must outlive this object; `lockFolder` holds the
  // lock files (made 0700 when missing; refused when others may write to it).
  AppInstance(Registry& registry, std::string lockFolder);
  // Lets go of the slot and master locks without touching the table: a copy that does not
  // give its slot back leaves a byte that the next copy finds free.
  ~AppInstance();
  AppInstance(const AppInstance&) = delete;
  AppInstance& operator=(const AppInstance&) = delete;

  // take = true: takes the lowest free slot (start-up); once taken, further calls change
  // nothing. take = false: gives the slot back (shutdown); the slot is free afterwards even
  // when the table could not be updated. The table written back lists exactly the copies
  // running at that moment.
  InstanceResult RegisterInstance(bool take);

  // Copy 0 takes the master lock (set = true) or lets go of it (false); for the other
  // copies there is nothing to do. False when copy 0 could not take the lock in time.
  bool MasterEvent(bool set);

  // True while copy 0 runs (holds the master lock); checked without waiting.
  bool MasterAlive() const;

  // The result in words for the user, with its code: "Err. 1000 70: 32 copies of Zelvar
  // are running already; close one to start another."
  std::string Explain(InstanceResult result) const;

  // 0 … 31 once a slot is taken, -1 before and after.
  int InstanceNumber() const noexcept { return number_; }
  const std::string& LockFolder() const noexcept { return folder_; }

 private:
  std::string SlotPath(int slot) const;

  Registry& registry_;
  std::string folder_;
  FileLock instanceLock_;
  FileLock slotLock_;
  FileLock masterLock_;
  int number_ = -1;
};

}  // namespace zv
