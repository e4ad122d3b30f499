#pragma once

// One VRX with its chain driven block by block, for the chain tests.

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "dsp/modes.h"
#include "vrx/process_in.h"
#include "vrx/rx_base.h"
#include "input/sample_hub.h"
#include "support/iq_feed.h"

namespace zv::test {

constexpr double kFullScale = 8388607.0;  // the chain's audio is at 24-bit scale

// One VRX on an input of rate `finSps`, with its chain driven block by block.
class ChainRig {
 public:
  explicit ChainRig(double finSps, int outRateSps = 48000) {
    hub_.Open({IqSourceKind::kSoundCard, 0, IqSampleFormat::kInt24In32, 512, finSps}, 16);
    vrx_.SetInputRate(finSps, false);
    vrx_.SetOutRate(outRateSps);
  }

  RXbase& Vrx() { return vrx_; }

  // Tunes to offsetHz from the band centre in `mode` and rebuilds the chain for it.
  void Tune(int mode, double offsetHz, int fmSubMode = kNfm, int samSideband = kSamBoth) {
    vrx_.ChangeMode(mode, fmSubMode, samSideband);
    vrx_.SetTuning(offsetHz, std::llround(offsetHz));
    vrx_.RequestReinit();
    vrx_.RestartAgc();
    chain_ = std::make_unique<VrxProcessor>(vrx_);
  }

  using Audio = std::pair<std::vector<float>, std::vector<float>>;

  // Runs `iq` (whole 512-sample blocks) through the chain; returns left and right audio
  // at the device rate, as fractions of full scale.
  Audio Run(const std::vector<cf32>& iq) {
    Audio out;
    Append(iq.data(), iq.size(), out);
    return out;
  }

  // Runs n samples (whole 512-sample blocks) and appends the audio to `out`.
  void Append(const cf32* iq, std::size_t n, Audio& out) {
    for (std::size_t b = 0; b + 512 <= n; b += 512) {
      for (int i = 0; i < 512; ++i) {
        chain_->InputI()[i] = To24(iq[b + i].real());
        chain_->InputQ()[i] = To24(iq[b + i].imag());
      }
      const int produced = chain_->ProcessIqBlock();
      for (int i = 0; i < produced; ++i) {
        out.first.push_back(static_cast<float>(chain_->OutputLeft()[i] / kFullScale));
        out.second.push_back(static_cast<float>(chain_->OutputRight()[i] / kFullScale));
      }
    }
  }

  VrxProcessor& Chain() { return *chain_; }

 private:
  SampleHub hub_;
  ReceiverSettings settings_;
  StderrNotifier notifier_;
  RXbase vrx_{hub_, settings_, notifier_};
  std::unique_ptr<VrxProcessor> chain_;
};

}  // namespace zv::test
