#pragma once

// What a test may do to a receiver that no front end may: hold its parameter lock (which
// parks its processing thread at the top of a block), set its stop event without waiting
// for the thread, publish values in the chain's place, and look at (or clear) the work the
// control side has asked of the chain.

#include <mutex>

#include "vrx/rx_base.h"

namespace zv {

struct RXbaseTestPeer {
  static std::mutex& ParameterLock(RXbase& v) { return v.parameterLock_; }
  static AutoResetEvent& StopEvent(RXbase& v) { return v.stopEvent_; }
  static void PublishAuxSpecScale(RXbase& v, float scale) { v.auxSpecScale_.store(scale); }
  static void PublishMeasurements(RXbase& v, const RXbase::Measurements& m) { v.Publish(m); }
  static void PublishFmStatus(RXbase& v, const RXbase::FmStatus& status) { v.PublishFmStatus(status); }
  static void PublishSquelchGain(RXbase& v, float gain) { v.squelchGain_.store(gain); }
  static void AddTuneCorrection(RXbase& v, double hz) { v.pendingTuneCorrection_.fetch_add(hz); }
  static double PendingTuneCorrection(const RXbase& v) { return v.pendingTuneCorrection_.load(); }
  // ChainRebuild bits asked for and not yet taken by a chain.
  static bool WorkAsked(const RXbase& v, unsigned work) { return (v.rebuild_.load() & work) != 0; }
  static void ClearWork(RXbase& v, unsigned work) { v.rebuild_.fetch_and(~work); }
  static void ClearReinitRequest(RXbase& v) { v.ClearReinitRequest(); }
  static CxAGC& MainAgc(RXbase& v) { return v.mainAgc_; }
};

}  // namespace zv
