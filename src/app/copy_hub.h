#pragma once

// What running copies of the program say to each other, over the copy channel.
//
// Copy 0 is the hub: only it drives the rigs and the Tmate controller, so the other copies
// send it their requests, and it keeps what the controller's server needs to know:
// - the Tmate messages to the hub: code 1000 (the RX control window that has Tmate
//   control, or none) and code 1001 (the RX control window activated last);
// - the Tmate 2 status record (56 bytes, copy-data kind 0), which the VRX holding the
//   controller sends for its display, answered 1 when taken;
// - the rig-synchronisation messages (lParam = rig × 65536 + code): code 1 names the RX
//   control window that owns the rig, code 7 the copy and VRX shown as its user; the
//   others are requests for the rig, handed to the rig link when one is attached.
//
// Every copy listens under its main window's caption ("Zelvar Main <n>"). Nothing read is
// trusted: each message is checked for its code and for every value's range (window
// handles, rig numbers, frequencies, the record's step index and finite numbers) before it
// changes anything, and the rest is refused and counted.
//
// An RX control window is named across copies by its copy and VRX:
//   handle = (copy + 1) × 65536 + VRX index; 0 names no window.
//
// Threads: the messages arrive on the channel's thread; the hub's state is kept under a
// lock, and every call is safe from any thread.

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "app/instances.h"
#include "platform/copy_channel.h"

namespace zv {

inline constexpr int kMaxVrxPerCopy = 16;

// The handle of VRX `vrx`'s RX control window in copy `instance`; 0 when either is out of
// range.
std::int64_t RxWindowHandle(int instance, int vrx);
struct RxWindowAddress {
  int instance = 0;
  int vrx = 0;
};
// The copy and VRX a handle names; nullopt for 0 and for anything no window can have.
std::optional<RxWindowAddress> ParseRxWindowHandle(std::int64_t handle);

// The Tmate 2 status record, decoded. Little-endian on the wire:
//   0 frequency of the active VFO (double, Hz)   8 active VFO (int32, 0 A / 1 B)
//  12 tuning-step item (int32, 2 … 15)           16 mode (int32, 0 … 7)
//  20 SAM sideband (int32, 0 … 2)                24 FM submode (int32, 0 … 3)
//  32 S-meter level (double)                     40 stereo shown, 41 NR on, 42 NB on,
//  43 function selector (0 … 4), 44 filter edge select (0/1), 45 step lock (bytes)
//  48 last adjusted value (float)                52 value changed (byte)
//  53 the VRX's colour (3 bytes, R G B); 28 … 31 and 46 … 47 are not used.
struct Tmate2Status {
  double frequencyHz = 0;
  std::int32_t vfo = 0;
  std::int32_t stepIndex = 2;
  std::int32_t mode = 0;
  std::int32_t samSideband = 0;
  std::int32_t fmSubMode = 0;
  double sMeter = 0;
  bool stereo = false;
  bool nrOn = false;
  bool nbOn = false;
  std::uint8_t function = 0;
  std::uint8_t edgeSelect = 0;
  bool stepLock = false;
  float lastValue = 0;
  bool valueChanged = false;
  std::array<std::uint8_t, 3> colour{};

  bool operator==(const Tmate2Status&) const = default;
};
CopyDataRecord EncodeTmate2Status(const Tmate2Status& status);
// nullopt when any field is out of its range or a number is not finite.
std::optional<Tmate2Status> DecodeTmate2Status(const CopyDataRecord& record);

// Copy-data kind of the Tmate 2 status record.
inline constexpr std::uint32_t kTmate2StatusKind = 0;
// Tmate codes to the hub.
inline constexpr int kTmateAssign = 1000;
inline constexpr int kTmateActivated = 1001;
// Rig-synchronisation codes.
enum RigSyncCode : int {
  kRigOwner = 1,
  kRigFrequencyA = 2,
  kRigFrequencyB = 3,
  kRigMode = 4,
  kRigTransmit = 5,
  kRigUsedBy = 7,
  kRigVfo = 8,
  kRigReadBack = 9,
};
inline constexpr int kRigSlots = 2;
// Highest frequency a rig is sent, Hz.
inline constexpr std::int64_t kMaxRigFrequencyHz = 0x7FFFFFF8;

// Where the hub hands the rig requests (frequency, mode, transmit, VFO, read-back) once a
// rig link exists. Called on the channel's thread.
class RigRequestSink {
 public:
  virtual ~RigRequestSink() = default;
  virtual void OnRigRequest(int rig, RigSyncCode code, std::int64_t value) = 0;
};

// What the hub knows.
struct CopyHubState {
  std::int64_t tmateAssigned = 0;   // handle, 0: none
  std::int64_t lastActivated = 0;   // handle, 0: none
  std::optional<Tmate2Status> tmate2;  // the last record taken
  std::array<std::int64_t, kRigSlots> rigOwner{};  // handle per rig, 0: not used
  std::array<std::string, kRigSlots> rigUsedBy{};  // "Not used", "Inst.#1 VRX#0"
  std::uint64_t refused = 0;  // messages refused by the checks or dropped by the channel
};

class CopyHub final : public CopyChannelHandler {
 public:
  // `instance`: this copy's number; `folder`: the channel's folder.
  CopyHub(int instance, std::string folder);
  ~CopyHub() override;  // stops listening
  CopyHub(const CopyHub&) = delete;
  CopyHub& operator=(const CopyHub&) = delete;

  // Starts listening under this copy's caption; the error in words, empty when it listens.
  std::string Open();
  void Close();
  bool IsOpen() const noexcept { return channel_.IsOpen(); }

  // True while copy 0 listens.
  bool MasterFound() const;

  // --- What this copy tells the hub (false: copy 0 is not there or did not take it) ---
  bool ReportActivated(int vrx) const;
  bool ReportTmateAssigned(int vrx, bool assigned) const;
  bool SendTmate2Status(const Tmate2Status& status) const;
  bool PostRigRequest(int rig, RigSyncCode code, std::int64_t value) const;

  // --- The hub's side (copy 0) ---
  CopyHubState State() const;
  void SetRigRequestSink(RigRequestSink* sink);
  // The VRX's window is gone (deleted VRX): the hub forgets it wherever it held it.
  void ForgetWindow(std::int64_t handle);

 private:
  void OnCopyMessage(std::uint32_t messageId, std::int64_t wParam, std::int64_t lParam) override;
  std::int64_t OnCopyData(std::uint32_t dataKind, std::int64_t wParam,
                          const CopyDataRecord& record) override;
  bool OnTmate(std::int64_t wParam, int code);
  bool OnRigSync(std::int64_t wParam, int rig, int code);
  bool PostToMaster(std::uint32_t messageId, std::int64_t wParam, std::int64_t lParam) const;

  const int instance_;
  const AppMessages messages_;
  CopyChannel channel_;
  mutable std::mutex mutex_;
  CopyHubState state_;          // under mutex_
  RigRequestSink* rig_ = nullptr;  // under mutex_
};

}  // namespace zv
