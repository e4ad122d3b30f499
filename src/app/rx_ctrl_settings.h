#pragma once

// The RX control window's part of the stored receiver state: puts a loaded RxCtrlRecord into
// the receiver through its control model (pressing the buttons the values stand for), and
// gathers it back for saving. The extended control window's fields, the window places and
// the rig coupling flag are left to their own owners: Apply ignores them and Capture leaves
// them as they are in the record.

namespace zv {

class RxControlModel;
struct RxCtrlRecord;

// Applies the control window's fields: CW pitch, the per-mode filter memory, the VFO
// frequencies, the AF and squelch sliders, the receiver buttons (S-meter PEAK, CW peak, NR,
// notches, squelch, mute), the tuning-step item, then presses the mode (the receiver first
// drops its mode so the mode's stored filter is taken; an unknown mode or one the input rate
// cannot run gives LSB) with its FM submode and SAM sideband, the VFO (tuning to it), NB and
// AGC. Values out of range leave their control as it is.
void ApplyRxCtrlRecord(RxControlModel& model, const RxCtrlRecord& record);

// Gathers the same fields from the receiver. The filter memory includes the edges in force
// for the current mode; while the receiver has no mode, the record's mode choices stay.
void CaptureRxCtrlRecord(const RxControlModel& model, RxCtrlRecord& record);

}  // namespace zv
