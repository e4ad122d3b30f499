/*
 * Links the running copies of the program through a message channel named by each main window's
 * caption, with copy 0 acting as the hub. A VRX window is addressed by a 64-bit handle that packs
 * copy and VRX, and a controller status travels as a fixed-layout byte record. Every copy posts to
 * copy 0; only copy 0 serves what arrives. It records the controller assignment, the last
 * activated window and the rig owners, and passes rig requests to a sink. All of that state sits
 * under mutex_, and State() hands out a copy of it.
 */
#include "app/copy_hub.h"

#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>

namespace zv {
namespace {

// Put and Get copy native bytes, so the record has its little-endian layout only on a
// little-endian machine.
static_assert(std::endian::native == std::endian::little,
              "the status record is little-endian and copied as it stands");

// One copy's share of the handle space. A handle is (instance + 1) × 65536 + vrx, and a rig
// message's lParam is rig × 65536 + code.
constexpr std::int64_t kHandleCopyUnit = 65536;
// How long a sender waits for copy 0 to take a record (it answers from its channel thread).
constexpr std::chrono::milliseconds kRecordReplyWait{200};

// memcpy avoids alignment and aliasing limits on the byte buffer; callers pass fixed offsets whose
// value fits inside the record.
template <typename T>
void Put(CopyDataRecord& r, std::size_t at, T value) {
  std::memcpy(r.data() + at, &value, sizeof value);
}

template <typename T>
T Get(const CopyDataRecord& r, std::size_t at) {
  T value;
  std::memcpy(&value, r.data() + at, sizeof value);
  return value;
}

bool InRange(std::int64_t v, std::int64_t low, std::int64_t high) { return v >= low && v <= high; }

// A byte that stands for a yes/no: the sender writes 0 or 1 and nothing else.
std::optional<bool> Flag(std::uint8_t byte) {
  // Any byte other than 0 or 1 makes the caller refuse the whole record.
  if (byte > 1) return std::nullopt;
  return byte == 1;
}

// Takes copy × 65536 + vrx without the +1 a handle has, so 65539 gives "Inst.#1 VRX#3".
std::string UsedByText(std::int64_t value) {
  const std::int64_t copy = value / kHandleCopyUnit;
  const std::int64_t vrx = value % kHandleCopyUnit;
  return "Inst.#" + std::to_string(copy) + " VRX#" + std::to_string(vrx);
}

}  // namespace

// Returns 0 when either index is out of range. The +1 keeps copy 0's handles nonzero, so 0 can
// mean "no window": instance 0, VRX 2 gives 65538.
std::int64_t RxWindowHandle(int instance, int vrx) {
  if (!InRange(instance, 0, kMaxInstances - 1) || !InRange(vrx, 0, kMaxVrxPerCopy - 1)) return 0;
  return (static_cast<std::int64_t>(instance) + 1) * kHandleCopyUnit + vrx;
}

std::optional<RxWindowAddress> ParseRxWindowHandle(std::int64_t handle) {
  // Rejects 0 (no window) and negative values, whose % would give a negative VRX.
  if (handle <= 0) return std::nullopt;
  // For example, 131077 gives copy 1 and VRX 5.
  const std::int64_t copy = handle / kHandleCopyUnit - 1;
  const std::int64_t vrx = handle % kHandleCopyUnit;
  if (!InRange(copy, 0, kMaxInstances - 1) || !InRange(vrx, 0, kMaxVrxPerCopy - 1)) {
    return std::nullopt;
  }
  return RxWindowAddress{static_cast<int>(copy), static_cast<int>(vrx)};
}

// Bytes not written (28–31, 36–39, 46–47, 56 onward) stay zero from the value-initialised record.
CopyDataRecord EncodeTmate2Status(const Tmate2Status& s) {
  CopyDataRecord r{};
  Put(r, 0, s.frequencyHz);
  Put(r, 8, s.vfo);
  Put(r, 12, s.stepIndex);
  Put(r, 16, s.mode);
  Put(r, 20, s.samSideband);
  Put(r, 24, s.fmSubMode);
  Put(r, 32, s.sMeter);
  r[40] = s.stereo;
  r[41] = s.nrOn;
  r[42] = s.nbOn;
  r[43] = s.function;
  r[44] = s.edgeSelect;
  r[45] = s.stepLock;
  Put(r, 48, s.lastValue);
  r[52] = s.valueChanged;
  r[53] = s.colour[0];
  r[54] = s.colour[1];
  r[55] = s.colour[2];
  return r;
}

// Reads every field first, then checks them. Any value out of range refuses the whole record
// rather than clamping it.
std::optional<Tmate2Status> DecodeTmate2Status(const CopyDataRecord& r) {
  Tmate2Status s;
  s.frequencyHz = Get<double>(r, 0);
  s.vfo = Get<std::int32_t>(r, 8);
  s.stepIndex = Get<std::int32_t>(r, 12);
  s.mode = Get<std::int32_t>(r, 16);
  s.samSideband = Get<std::int32_t>(r, 20);
  s.fmSubMode = Get<std::int32_t>(r, 24);
  s.sMeter = Get<double>(r, 32);
  s.function = r[43];
  s.edgeSelect = r[44];
  s.lastValue = Get<float>(r, 48);
  s.colour = {r[53], r[54], r[55]};
  // The controller's display shows these numbers as they come: each must be one a VRX
  // can have.
  if (!std::isfinite(s.frequencyHz) || s.frequencyHz < 0 || s.frequencyHz > 2e9) return std::nullopt;
  if (!std::isfinite(s.sMeter) || !std::isfinite(s.lastValue)) return std::nullopt;
  if (!InRange(s.vfo, 0, 1) || !InRange(s.stepIndex, 2, 15) || !InRange(s.mode, 0, 7) ||
      !InRange(s.samSideband, 0, 2) || !InRange(s.fmSubMode, 0, 3) || s.function > 4 ||
      s.edgeSelect > 1) {
    return std::nullopt;
  }
  // The yes/no bytes are checked last; a single bad one refuses the record.
  const auto stereo = Flag(r[40]), nr = Flag(r[41]), nb = Flag(r[42]), lock = Flag(r[45]),
             changed = Flag(r[52]);
  if (!stereo || !nr || !nb || !lock || !changed) return std::nullopt;
  s.stereo = *stereo;
  s.nrOn = *nr;
  s.nbOn = *nb;
  s.stepLock = *lock;
  s.valueChanged = *changed;
  return s;
}

// Every rig slot starts as "Not used"; nothing listens until Open is called.
CopyHub::CopyHub(int instance, std::string folder)
    : instance_(instance), messages_(RegisterAppMessages()), channel_(std::move(folder)) {
  state_.rigUsedBy.fill("Not used");
}

CopyHub::~CopyHub() { Close(); }

// Returns an empty string on success, otherwise a message for the user. kBadCaption and
// kSocketError fall through to the general text.
std::string CopyHub::Open() {
  const std::string caption = MainWindowCaption(instance_);
  switch (channel_.Open(caption, *this)) {
    case CopyChannelStatus::kOk: return {};
    case CopyChannelStatus::kUnsafeFolder:
      return "The folder " + channel_.Folder() +
             " for messages between copies of Zelvar cannot be made, or others can get at it.";
    case CopyChannelStatus::kInUse:
      return "Another program already listens as \"" + caption + "\" in " + channel_.Folder() + ".";
    case CopyChannelStatus::kBadCaption:
    case CopyChannelStatus::kSocketError: break;
  }
  return "Zelvar cannot listen for the other copies in " + channel_.Folder() + ".";
}

void CopyHub::Close() { channel_.Close(); }

// Copy 0 is the hub; it is found by its main window caption.
bool CopyHub::MasterFound() const { return channel_.PeerExists(MainWindowCaption(0)); }

bool CopyHub::PostToMaster(std::uint32_t messageId, std::int64_t wParam,
                           std::int64_t lParam) const {
  return channel_.PostMessage(MainWindowCaption(0), messageId, wParam, lParam);
}

// A zero handle means the VRX index is out of range, so nothing is posted and the result is false.
bool CopyHub::ReportActivated(int vrx) const {
  const std::int64_t handle = RxWindowHandle(instance_, vrx);
  return handle != 0 && PostToMaster(messages_.tmate, handle, kTmateActivated);
}

bool CopyHub::ReportTmateAssigned(int vrx, bool assigned) const {
  const std::int64_t handle = RxWindowHandle(instance_, vrx);
  // Unassigning posts handle 0, which OnTmate takes as the controller being free.
  return handle != 0 && PostToMaster(messages_.tmate, assigned ? handle : 0, kTmateAssign);
}

// Waits up to kRecordReplyWait. The result is true only when copy 0 answers 1, which OnCopyData
// does for a record that decodes.
bool CopyHub::SendTmate2Status(const Tmate2Status& status) const {
  const auto reply = channel_.SendCopyData(MainWindowCaption(0), kTmate2StatusKind, 0,
                                           EncodeTmate2Status(status), kRecordReplyWait);
  return reply == 1;
}

// The rig and code share lParam: rig 2 with code 3 gives 131075, and OnCopyMessage splits it again
// with / and %.
bool CopyHub::PostRigRequest(int rig, RigSyncCode code, std::int64_t value) const {
  if (!InRange(rig, 1, kRigSlots)) return false;
  return PostToMaster(messages_.rigSync, value, rig * kHandleCopyUnit + code);
}

// Adds the channel's own drop count, so State shows both kinds of refusal together.
CopyHubState CopyHub::State() const {
  std::lock_guard lock(mutex_);
  CopyHubState s = state_;
  s.refused += channel_.DroppedCount();
  return s;
}

void CopyHub::SetRigRequestSink(RigRequestSink* sink) {
  std::lock_guard lock(mutex_);
  rig_ = sink;
}

// Clears every reference to a window that is gone. Handle 0 is skipped because 0 already means
// "none".
void CopyHub::ForgetWindow(std::int64_t handle) {
  if (handle == 0) return;
  std::lock_guard lock(mutex_);
  if (state_.tmateAssigned == handle) state_.tmateAssigned = 0;
  if (state_.lastActivated == handle) state_.lastActivated = 0;
  for (int r = 0; r < kRigSlots; ++r) {
    if (state_.rigOwner[r] == handle) {
      state_.rigOwner[r] = 0;
      state_.rigUsedBy[r] = "Not used";
    }
  }
}

// Only copy 0 serves messages. lParam must fit in 32 bits; its low part is the code, and a
// controller message must have no rig part. Whatever is not taken counts as refused.
void CopyHub::OnCopyMessage(std::uint32_t messageId, std::int64_t wParam, std::int64_t lParam) {
  bool taken = false;
  // Only the hub serves the controller and the rigs; the messages that a rig or the
  // controller sends to a VRX's window are not served by this program yet.
  if (instance_ == 0 && InRange(lParam, 0, 0xFFFFFFFF)) {
    const int code = static_cast<int>(lParam % kHandleCopyUnit);
    if (messageId == messages_.tmate) {
      taken = lParam < kHandleCopyUnit && OnTmate(wParam, code);
    } else if (messageId == messages_.rigSync) {
      taken = OnRigSync(wParam, static_cast<int>(lParam / kHandleCopyUnit), code);
    }
  }
  if (!taken) {
    std::lock_guard lock(mutex_);
    ++state_.refused;
  }
}

// Assign takes a valid handle or 0 (release); Activated needs a valid handle.
bool CopyHub::OnTmate(std::int64_t wParam, int code) {
  const bool window = ParseRxWindowHandle(wParam).has_value();
  std::lock_guard lock(mutex_);
  if (code == kTmateAssign && (window || wParam == 0)) {
    state_.tmateAssigned = wParam;
    return true;
  }
  if (code == kTmateActivated && window) {
    state_.lastActivated = wParam;
    return true;
  }
  return false;
}

// Rigs 1 … kRigSlots map to slots 0 … kRigSlots − 1. Frequency, mode, transmit, VFO and read-back
// values are only range-checked here, then passed to the sink.
bool CopyHub::OnRigSync(std::int64_t wParam, int rig, int code) {
  if (!InRange(rig, 1, kRigSlots)) return false;
  const std::size_t slot = static_cast<std::size_t>(rig - 1);
  bool valid = false;
  switch (code) {
    case kRigOwner: {
      if (wParam != 0 && !ParseRxWindowHandle(wParam)) return false;
      std::lock_guard lock(mutex_);
      state_.rigOwner[slot] = wParam;
      if (wParam == 0) state_.rigUsedBy[slot] = "Not used";
      return true;
    }
    case kRigUsedBy: {
      // The used-by text is kept only while the slot has an owner, so a late report after release
      // cannot revive it.
      if (!ParseRxWindowHandle(wParam + kHandleCopyUnit)) return false;  // copy × 65536 + VRX
      std::lock_guard lock(mutex_);
      if (state_.rigOwner[slot] != 0) state_.rigUsedBy[slot] = UsedByText(wParam);
      return true;
    }
    case kRigFrequencyA:
    case kRigFrequencyB: valid = InRange(wParam, 0, kMaxRigFrequencyHz); break;
    case kRigMode: valid = InRange(wParam, 0, 9); break;
    case kRigTransmit:
    case kRigVfo: valid = InRange(wParam, 0, 1); break;
    case kRigReadBack: valid = wParam == 0; break;
    default: return false;
  }
  if (!valid) return false;
  // The sink is called while holding the lock, so once SetRigRequestSink has replaced it the old
  // sink is not called again.
  std::lock_guard lock(mutex_);
  // Without a rig link the requests are ignored, as a rig that cannot be reached ignores
  // them; they were still well-formed.
  if (rig_ != nullptr) rig_->OnRigRequest(rig, static_cast<RigSyncCode>(code), wParam);
  return true;
}

// Decodes outside the lock. A refused record answers 0 and leaves tmate2 as it was; an accepted
// one replaces it and answers 1.
std::int64_t CopyHub::OnCopyData(std::uint32_t dataKind, std::int64_t, const CopyDataRecord& record) {
  std::optional<Tmate2Status> status;
  if (instance_ == 0 && dataKind == kTmate2StatusKind) status = DecodeTmate2Status(record);
  std::lock_guard lock(mutex_);
  if (!status) {
    ++state_.refused;
    return 0;
  }
  state_.tmate2 = *status;
  return 1;
}

}  // namespace zv
