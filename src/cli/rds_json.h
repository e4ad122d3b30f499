#pragma once

// RDS of a receiver as one JSON object per line, for loggers and scripts:
//
//   {"vrx":0,"t":4.52,"pi":"D3C0","ps":"ZELVAR  ","rt":"Test text","pty":10,
//    "af":[87.6,98.1],"sync":true,"ber":0.0012,"sync_errors":0,"crc_errors":1,
//    "stereo":true,"pilot":0.45,"groups":{"0":40,"2":96}}
//
// pi: four upper-case hex digits ("0000" before the first group); ps and rt: the received
// characters up to the first zero, rt also ending at a carriage return, bytes outside
// printable ASCII written as \u00XX (RDS's own character set is not translated); af: the
// alternate frequencies in MHz in arrival order; groups: counts by group type code (A and B
// versions together), types never seen left out. A last line adds "final":true.

#include <array>
#include <cstdint>
#include <string>

#include "vrx/rx_base.h"
#include "rds/rds_info_store.h"

namespace zv {

// seconds : input time of the receiver;  final : the summary line at the end
std::string RdsJsonLine(int vrx, double seconds, const RdsVrxFields& rds, const RXbase::FmStatus& status,
                        bool final);

// Tells whether the decoded content (PI, PS, RT, PTY, AF, error and group counters, sync)
// differs from the last one seen; the first call always reports a change.
class RdsChangeTracker {
 public:
  bool Changed(const RdsVrxFields& rds, bool sync);

 private:
  bool seen_ = false;
  RdsVrxFields last_;
  bool lastSync_ = false;
};

}  // namespace zv
