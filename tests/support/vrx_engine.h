#pragma once

// A real input engine for the control-panel tests: the (unopened) sound card at 48000
// samples/s, so each receiver's band is LO ± 24000 Hz, with `vrxCount` receivers and the LO
// at loHz. Nothing is started; the panels act on the VRX fields and the engine's LO.

#include "app/rx_control_model.h"
#include "engine/input_engine.h"
#include "support/waiting.h"

namespace zv::test {

struct VrxEngine {
  explicit VrxEngine(int vrxCount = 2, double loHz = 7000000.0) {
    while (engine.VrxCount() < vrxCount) engine.AddVrx();
    engine.SetLo(loHz);
  }

  CollectingNotifier notifier;
  InputEngine engine{notifier};
  RxControlShared shared;
};

}  // namespace zv::test
