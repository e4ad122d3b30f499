#include "vrx/process_in.h"

#include <atomic>
#include <chrono>
#include <cmath>

#include "dsp/mode_table.h"
#include "dsp/vec_ops.h"
#include "vrx/audio_output.h"
#include "vrx/rx_base.h"
#include "platform/thread_priority.h"

namespace zv {
namespace {

// Output overflow control, in queued audio buffers: at the high mark input is dropped
// until the output has drained to the start level, so a device that plays slower than
// the input arrives loses whole blocks now and then instead of building an ever longer
// delay.
constexpr int kQueueHighMark = AudioOutput::kHighLevel;
constexpr int kQueueLowMark = AudioOutput::kStartLevel;

// A wait that returns neither event re-checks the FIFO: a missed wake-up costs at most
// this long.
constexpr std::chrono::milliseconds kWakeCheck{200};
// How often a file-playing VRX looks at its output queue while it waits for room.
constexpr std::chrono::milliseconds kFilePacePoll{10};

// 2^-23: 24-bit full scale to ±1.
constexpr float kInt24Scale = 1.0f / 8388608.0f;
// ExtIO type 1 drivers deliver 16-bit samples hotter than the others by 10 dB.
constexpr float kExtIoType1Trim = 0.3162255f;

// RDS blocks (512 samples at 48000) fed between copies of the decoded texts into the VRX:
// the copy goes with every 22nd block, about four times a second.
constexpr int kRdsBlocksPerPublication = 21;

std::int16_t SaturateToInt16(std::int32_t v) noexcept {
  return static_cast<std::int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

}  // namespace

VrxProcessor::VrxProcessor(RXbase& owner) : owner_(owner) {
  owner_.dataEvent_.Reset();
  owner_.stopEvent_.Reset();
  rds_.SetDemodInfoSink(&rdsStore_);
  rds_.SetGroupInfoSink(&rdsStore_);
  rds_.LinkCarrierChoice(fmChain_.RdsCarrierSineFlag());
}

VrxProcessor::~VrxProcessor() { Join(); }

void VrxProcessor::Start() {
  thread_ = std::thread([this] { Execute(); });
  // Bounded: a thread that cannot even start within this time is not worth waiting for;
  // it will still take its position when it runs.
  ready_.Wait(std::chrono::seconds(5));
}

void VrxProcessor::Join() {
  if (thread_.joinable()) thread_.join();
}

void VrxProcessor::Execute() {
  owner_.priorityRaised_.store(SetCurrentThreadPriority(ThreadPriority::kAboveNormal));
  SampleHub& hub = owner_.Hub();
  // Start with the next block to arrive, not with whatever other VRXs left queued.
  const IqSourceKind kind = hub.Source().kind;
  if (kind == IqSourceKind::kSoundCard || kind == IqSourceKind::kExtIo) hub.Resync(owner_.Index());
  owner_.dataEvent_.Reset();
  ready_.Set();

  for (;;) {
    // Stop first: a stop request is never hidden behind queued data.
    if (WaitEither(owner_.stopEvent_, owner_.dataEvent_, kWakeCheck) == WaitResult::kFirst) break;
    const IqSourceKind source = hub.Source().kind;
    bool carryOn = true;
    if (source == IqSourceKind::kSoundCard || source == IqSourceKind::kExtIo) {
      carryOn = RunFifoLoop();
    } else if (source == IqSourceKind::kWavFile) {
      carryOn = RunFileLoop();
    } else if (source == IqSourceKind::kLowLatency) {
      carryOn = RunLowLatencyLoop();
    }
    if (!carryOn) break;
  }
  ReleaseBlock();
  owner_.pendingBlocks_.store(0);
}

bool VrxProcessor::RunFifoLoop() {
  for (;;) {
    // Checked between blocks so a stop during a long backlog ends the thread promptly.
    if (owner_.stopEvent_.TryWait()) return false;
    if (owner_.pendingBlocks_.load(std::memory_order_relaxed) == 0 && !NextBlock()) return true;

    const int pending = owner_.pendingBlocks_.load(std::memory_order_relaxed);
    const unsigned sub = subBlocks_ - static_cast<unsigned>(pending);
    if (!Unpack512(block_.data, block_.format, sub, inputI_.data(), inputQ_.data())) {
      // Sound-card based driver types never deliver through a FIFO; if one does, the
      // routing is broken and processing this VRX any further would play garbage.
      owner_.Notify().ShowError("System Error....!!! ExtIO asserted, while it shouldn't");
      owner_.faulted_.store(true);
      return false;
    }
    inputIsFloat_ = block_.format == IqSampleFormat::kFloat32;
    TapInput();
    owner_.pendingBlocks_.store(pending - 1, std::memory_order_relaxed);
    if (pending == 1) ReleaseBlock();

    // Without an output there is nobody to play to (a driver plugin source is still
    // processed: it may be fed back its own data). Take the block anyway so the FIFO
    // position keeps up.
    const bool extIo = block_.kind == IqSourceKind::kExtIo;
    AudioOutput* output = owner_.Output();
    if ((output == nullptr && !extIo) || OutputOverflowing()) {
      owner_.blocksDropped_.fetch_add(1, std::memory_order_relaxed);
      CountInputTime();
      continue;
    }
    const int produced = ProcessIqBlock();
    owner_.blocksProcessed_.fetch_add(1, std::memory_order_relaxed);
    CountInputTime();
    if (produced > 0) DeliverAudio(produced);
    if (output != nullptr && chain_.runnable) {
      outResamp_.Control(chain_.vrxRateSps, owner_.queueLevel_.samples, output->Playing(), false,
                         params_.lockOutResampler);
    }
  }
}

bool VrxProcessor::RunLowLatencyLoop() {
  LowLatencyRings* rings = owner_.lowLatencyInput_.load(std::memory_order_acquire);
  if (rings == nullptr) return true;
  while (rings->TakeBlock()) {
    if (owner_.stopEvent_.TryWait()) return false;
    // The count is a hint taken at the last callback; the rings say what is really there.
    if (!rings->ReadInput(inputI_.data(), inputQ_.data())) break;
    inputIsFloat_ = false;
    TapInput();
    const int produced = ProcessIqBlock();
    owner_.blocksProcessed_.fetch_add(1, std::memory_order_relaxed);
    CountInputTime();
    // The server plays at the input rate: no resampler, the audio goes straight back.
    for (int done = 0; done < produced; done += static_cast<int>(kChainBlock)) {
      RealToInt32(outLeft_.data() + done, 0, pcmLeft_.data(), kChainBlock);
      RealToInt32(outRight_.data() + done, 0, pcmRight_.data(), kChainBlock);
      if (!rings->WriteOutput(pcmLeft_.data(), pcmRight_.data())) {
        owner_.blocksDropped_.fetch_add(1, std::memory_order_relaxed);
      }
    }
  }
  return true;
}

double VrxProcessor::BlockRateSps() const noexcept {
  // The chain learns the rate at its first block; before it, the source's.
  return chain_.inputRateSps > 0.0 ? chain_.inputRateSps : owner_.Hub().Source().rateSps;
}

void VrxProcessor::CountInputTime() noexcept {
  // Only this thread writes it: a load and a store, no read-modify-write needed.
  const double rate = BlockRateSps();
  if (rate <= 0.0) return;
  const double before = owner_.inputSeconds_.load(std::memory_order_relaxed);
  const double seconds = before + kChainBlock / rate;
  owner_.inputSeconds_.store(seconds, std::memory_order_relaxed);
  // A reading each time this block carried the clock past a multiple of the interval.
  const double interval = owner_.meterIntervalS_.load(std::memory_order_relaxed);
  if (interval > 0.0 && std::floor(seconds / interval) > std::floor(before / interval)) {
    const RXbase::MeterReading reading{seconds, owner_.Measured().sMeterLevel, owner_.FrequencyHz()};
    owner_.meterReadings_.Write(&reading, 1);  // a full queue counts the loss
  }
}

void VrxProcessor::TapInput() noexcept {
  const double rate = BlockRateSps();
  for (const auto* tap : {&owner_.rawDataTap_, &owner_.recordTap_}) {
    if (InputBlockTap* t = tap->load(std::memory_order_acquire)) {
      t->InputBlock(inputI_.data(), inputQ_.data(), kChainBlock, inputIsFloat_, rate);
    }
  }
}

bool VrxProcessor::RunFileLoop() {
  IqFileFeed* feed = owner_.FileFeed();
  if (feed == nullptr) return true;
  AudioOutput* output = owner_.Output();
  for (;;) {
    if (owner_.stopEvent_.TryWait()) return false;
    if (!feed->MayRead(owner_.Index())) return true;
    // A file can be read as fast as the disk allows: let the output set the pace, as a
    // sound card draining its queue would, by keeping at most 20 buffers queued.
    while (output != nullptr && owner_.queueLevel_.buffers.load(std::memory_order_relaxed) > kQueueLowMark) {
      if (owner_.stopEvent_.Wait(kFilePacePoll)) return false;
    }
    if (!ReadFileBlock(*feed)) return true;
    const int produced = ProcessIqBlock();
    owner_.blocksProcessed_.fetch_add(1, std::memory_order_relaxed);
    CountInputTime();
    if (produced > 0) DeliverAudio(produced);
    if (output != nullptr && chain_.runnable) {
      // Playing a file, the resampler only counts: the file has no clock to follow.
      outResamp_.Control(chain_.vrxRateSps, owner_.queueLevel_.samples, output->Playing(), true,
                         params_.lockOutResampler);
    }
  }
}

bool VrxProcessor::ReadFileBlock(IqFileFeed& feed) {
  inputIsFloat_ = false;
  if (feed.ReadBlock(owner_.Index(), inputI_.data(), inputQ_.data())) return true;
  // The end (a short last block is not played): let the output play out what it has, then
  // tell the player, which pauses once every reader is through; the next PLAY starts from
  // the beginning with a fresh chain.
  if (AudioOutput* output = owner_.Output()) output->Drain(owner_.stopEvent_);
  feed.Ended(owner_.Index());
  owner_.RequestReinit();
  return false;
}

bool VrxProcessor::NextBlock() {
  ReleaseBlock();
  if (!owner_.Hub().TakeBlock(owner_.Index(), block_)) return false;
  holdingBlock_ = true;
  subBlocks_ = block_.blockSize / kChainBlock;
  owner_.pendingBlocks_.store(static_cast<int>(subBlocks_), std::memory_order_relaxed);
  return true;
}

void VrxProcessor::ReleaseBlock() {
  if (!holdingBlock_) return;
  owner_.Hub().Release(owner_.Index());
  holdingBlock_ = false;
}

void VrxProcessor::DeliverAudio(int count) {
  AudioOutput* output = owner_.Output();
  for (int done = 0; done < count; done += static_cast<int>(kChainBlock)) {
    outResamp_.Put(outLeft_.data() + done, outRight_.data() + done);
    while (outResamp_.Take(resampledLeft_.data(), resampledRight_.data())) {
      if (output == nullptr) continue;
      // Audio is at 24-bit scale: round to integers, then keep the top 16 bits.
      RealToInt32(resampledLeft_.data(), 0, pcmLeft_.data(), kChainBlock);
      RealToInt32(resampledRight_.data(), 0, pcmRight_.data(), kChainBlock);
      for (std::size_t i = 0; i < kChainBlock; ++i) {
        pcmInterleaved_[2 * i] = SaturateToInt16(pcmLeft_[i] >> 8);
        pcmInterleaved_[2 * i + 1] = SaturateToInt16(pcmRight_[i] >> 8);
      }
      if (!output->Queue(pcmInterleaved_.data())) skipping_ = true;
    }
  }
}

bool VrxProcessor::OutputOverflowing() noexcept {
  const int queued = owner_.queueLevel_.buffers.load(std::memory_order_relaxed);
  if (queued >= kQueueHighMark) skipping_ = true;
  if (skipping_ && queued <= kQueueLowMark) skipping_ = false;
  return skipping_;
}

int VrxProcessor::ProcessIqBlock() {
  // This block's parameters, and the work asked for since the last one.
  const bool reinitRequested = owner_.ReinitRequested();
  pendingWork_ |= owner_.TakeChainParameters(params_);
  const ChainParameters& p = params_;
  // Mode and rate: on the first block, after every block that produced audio, and whenever
  // re-initialisation is asked for.
  if (snapshotDue_ || reinitRequested) SnapshotModeAndRate();
  if (firstBlock_ || reinitRequested) Reinitialise();
  if (chain_.runnable) RebuildFlaggedFilters();

  // Conversion to ±1 with the channel skew correction, channel mode and swap.
  const InputConversion conversion{p.skew, static_cast<IqChannelMode>(p.channelMode), p.swapIq, inputIsFloat_,
                                   chain_.inputScale, chain_.hardwareOffset};
  inputConverter_.Convert(inputI_.data(), inputQ_.data(), conversion, inputBlock_.data());
  if (p.nbMode == kNbWide && chain_.inputRateSps > 0.0) {
    wideBlanker_.Blank(inputBlock_.data(), NoiseBlanker::AveragingWeight(chain_.inputRateSps), p.nbThreshold);
  }
  // The history only serves a main spectrum: without one (the command line) its copy at
  // the input rate is saved.
  if (owner_.mainPass_ != nullptr) owner_.mainSpectrum_.Append(inputBlock_.data(), kChainBlock);

  int produced = 0;
  if (chain_.runnable) {
    const bool cw = chain_.mode == kModeCw;
    const double offsetHz = p.tuneOffsetHz - (cw ? p.cwPitchHz : 0.0f);
    const BandEdges band =
        BandLimitEdges(chain_.mode, chain_.fmSubMode, chain_.vrxRateSps, p.filterLowHz, p.filterHighHz, offsetHz,
                       chain_.inputRateSps, p.channelMode == static_cast<int>(IqChannelMode::kIq));
    const DownconverterParams params{offsetHz, p.loCalibrationPpm, p.transmitMute, band.loHz, band.hiHz};
    if (down_.ProcessToR1(inputBlock_.data(), params, designer_, r1Block_.data())) {
      if (p.nbMode == kNbNarrow) {
        narrowBlanker_.Blank(r1Block_.data(), NoiseBlanker::AveragingWeight(down_.Plan().r1Sps), p.nbThreshold);
      }
      if (down_.ProcessToChain(r1Block_.data(), channelBlock_.data())) produced = ProcessChannelBlock();
    }
  }
  if (produced > 0) snapshotDue_ = true;

  // The request stays set during the block that performs it.
  if (reinitRequested) owner_.ClearReinitRequest();
  return produced;
}

void VrxProcessor::UpdateAfc() {
  // FM AFC: pull the tuning towards the carrier, inside a window around where the user
  // switched it on. Only the control thread retunes; the chain hands it the correction.
  if (chain_.mode == kModeFm && params_.fmAfcOn) {
    const double tunedHz = params_.tuneOffsetHz + params_.pendingTuneCorrectionHz;
    if (!afc_.Started()) afc_.Start(tunedHz, params_.filterLowHz, params_.filterHighHz);
    const double correction = afc_.Update(demod_.AfcAverage(), chain_.fmSubMode, chain_.vrxRateSps, tunedHz);
    // Added, not stored: the control thread may have taken (and zeroed) the pending sum
    // since it was read at the top of the block.
    owner_.pendingTuneCorrection_.fetch_add(correction, std::memory_order_relaxed);
  } else if (afc_.Started()) {
    afc_.Reset();
  }
}

DemodSettings VrxProcessor::DemodulatorSettings() const {
  return {chain_.mode, chain_.fmSubMode, params_.amSoftOn, params_.cwPeakOn, params_.deemphOn, params_.pdbpfOn};
}

void VrxProcessor::MeasureAndDecide(const cf32* x) {
  sMeter_.Measure(x, SMeterPeakDecay(chain_.mode), params_.sMeterHold);
  squelch_.Decide(sMeter_.BlockPower(), params_.squelchOn, params_.squelchLevelDb, chain_.mode);
}

void VrxProcessor::PublishMeasurements() {
  const bool pkMode = !params_.sMeterRms;
  owner_.Publish({sMeter_.Level(pkMode, params_.sMeterCalibrationDb), demod_.AfcAverage(),
                  chain_.mode == kModeSam ? sam_.OffsetHz() : 0.0});
}

FinishSettings VrxProcessor::FinishingSettings() const {
  return {params_.volume, params_.mute, ModeAudioGain(chain_.mode, params_.samSideband), params_.nrOn,
          params_.outRouting};
}

bool VrxProcessor::TakeFadeRestart() noexcept {
  const bool restart = (pendingWork_ & kRestartFade) != 0;
  pendingWork_ &= ~kRestartFade;
  return restart;
}

int VrxProcessor::ProcessChannelBlock() {
  if (IsBroadcastFm(chain_.mode, chain_.fmSubMode)) return ProcessBroadcastBlock();
  cf32* x = channelBlock_.data();
  const bool fm = chain_.mode == kModeFm;
  UpdateAfc();

  static_assert(CNotchPool::kNotches == RXbase::kNotches);
  notches_.Process(x, params_.notches);

  // The aux spectrum shows the channel before or after its filter, or in FM the
  // discriminator's output (fed after the demodulator below).
  const bool auxFmAudio = fm && params_.auxFmAudio;
  const bool auxBeforeFilter = params_.auxFeedBeforeFilter;
  if (auxBeforeFilter && !auxFmAudio) FeedAux(x);
  if (chain_.mode == kModeSam) sam_.Process(x, owner_.pllAgc_, x);
  channel_.Process(x);
  if (!auxBeforeFilter && !auxFmAudio) FeedAux(x);

  MeasureAndDecide(x);
  if (!fm) {
    owner_.mainAgc_.Process(x, kChainBlock);
    limit_.Process(x);
  }
  demod_.Process(x, audio_.data(), DemodulatorSettings());
  if (auxFmAudio) FeedAuxFmAudio(demod_.FmBaseband());
  PublishMeasurements();
  return FinishMono();
}

void VrxProcessor::FeedAux(const cf32* x) {
  owner_.auxSpecScale_.store(1.0f, std::memory_order_relaxed);
  owner_.auxSpectrum_.Append(x, kChainBlock);
}

void VrxProcessor::FeedAuxFmAudio(const float* audio) {
  // The real audio as x + jx: one complex stream the aux spectrum takes like any other.
  for (std::size_t i = 0; i < kChainBlock; ++i) auxFeed_[i] = {audio[i], audio[i]};
  owner_.auxSpecScale_.store(Demodulator::FmBasebandFeedGain(chain_.fmSubMode), std::memory_order_relaxed);
  owner_.auxSpectrum_.Append(auxFeed_.data(), kChainBlock);
}

int VrxProcessor::ProcessBroadcastBlock() {
  // The channel block runs at 192000; the audio comes out at 48000 every fourth block.
  const cf32* x = channelBlock_.data();
  UpdateAfc();
  // The aux spectrum shows the whole 192000 baseband, or the multiplex.
  const bool auxFmAudio = params_.auxFmAudio;
  if (!auxFmAudio) FeedAux(x);
  MeasureAndDecide(x);
  demod_.Process(x, composite_.data(), DemodulatorSettings());
  if (auxFmAudio) FeedAuxFmAudio(composite_.data());
  PublishMeasurements();

  const bool stereoSubMode = chain_.fmSubMode == kSwfm;
  FmBroadcastSettings fm;
  fm.stereoSubMode = stereoSubMode;
  fm.stereoOn = stereoSubMode && FmStereoWanted(fmChain_.PilotLevel(), params_.fmMono);
  fm.deemphMode = params_.deemphMode;
  fm.snrOn = params_.fmSnrOn;
  fm.snrLevel = params_.fmSnrLevel;
  fm.rdsMode = rdsMode_;
  const bool ready = fmChain_.Run(composite_.data(), fm, owner_.rdsAgc_);

  if (ready && fmChain_.RdsReady()) {
    rds_.DemodulateBlock(fmChain_.Rds(), kChainBlock);
    // Four times a second is often enough for anyone reading the texts.
    if (++rdsFeedCount_ > kRdsBlocksPerPublication) {
      rdsFeedCount_ = 0;
      rdsStore_.PublishToVrx(owner_.rds_, owner_.rdsTextLock_);
    }
  }
  owner_.PublishFmStatus({fmChain_.PilotLevel(), fm.stereoOn, rds_.InSync()});
  if (owner_.TakeRdsResetRequest()) rds_.RequestExternalReset();
  rdsMode_ = params_.rdsMode;
  if (!ready) return 0;

  if (fm.stereoOn) {
    // Stereo keeps its separation: no fade-in, noise reduction or limiter, which would act
    // on the two channels differently.
    const float squelchGain = squelch_.AdvanceGain(kChainBlock);
    owner_.squelchGain_.store(squelchGain, std::memory_order_relaxed);
    TakeFadeRestart();
    owner_.limiterActive_.store(false, std::memory_order_relaxed);
    return finisher_.FinishStereo(fmChain_.Left(), fmChain_.Right(), FinishingSettings(), squelchGain,
                                  outLeft_.data(), outRight_.data());
  }
  Copy(fmChain_.Right(), audio_.data(), kChainBlock);
  if (!stereoSubMode && params_.pdbpfOn) demod_.PostDetectionBandPass(audio_.data());
  return FinishMono();
}

int VrxProcessor::FinishMono() {
  if (TakeFadeRestart()) finisher_.RestartFade();
  squelch_.ApplyGain(audio_.data(), kChainBlock);
  owner_.squelchGain_.store(squelch_.Gain(), std::memory_order_relaxed);
  finisher_.PreNoiseReduction(audio_.data());
  if ((pendingWork_ & kNrLevelChanged) != 0) {
    pendingWork_ &= ~kNrLevelChanged;
    noiseReducer_.LevelChanged();
  }
  noiseReducer_.Reduce(audio_.data(), params_.nrOn, params_.nrLevel, chain_.mode);
  const int produced = finisher_.Finish(audio_.data(), FinishingSettings(), outLeft_.data(), outRight_.data());
  owner_.limiterActive_.store(finisher_.Limited(), std::memory_order_relaxed);
  return produced;
}

void VrxProcessor::SnapshotModeAndRate() {
  // A mode change in progress keeps the previous mode for this block.
  if (params_.mode != kModeSwitching) chain_.mode = params_.mode;
  chain_.fmSubMode = params_.fmSubMode;
  if (params_.vrxRateSps != chain_.vrxRateSps) firstBlock_ = true;
  chain_.vrxRateSps = params_.vrxRateSps;
  snapshotDue_ = false;
}

void VrxProcessor::Reinitialise() {
  firstBlock_ = false;
  const IqSource source = owner_.Hub().Source();
  chain_.inputScale = (source.kind == IqSourceKind::kExtIo && source.extIoType == 1)
                          ? kInt24Scale * kExtIoType1Trim
                          : kInt24Scale;
  chain_.hardwareOffset = source.kind == IqSourceKind::kExtIo &&
                          (source.extIoType == 1 || source.extIoType == 3 || source.extIoType == 5);
  inputConverter_.Reset();
  chain_.processingRateSps = IsBroadcastFm(chain_.mode, chain_.fmSubMode) ? 192000 : chain_.vrxRateSps;
  chain_.inputRateSps = source.rateSps;
  // The chain can only run on an input at least as fast as its own rate.
  chain_.runnable = chain_.mode >= 0 && chain_.vrxRateSps > 0 && source.rateSps >= 8000.0 &&
                    source.rateSps >= chain_.processingRateSps;
  if (!chain_.runnable) return;

  const double fv = chain_.vrxRateSps;
  const bool broadcast = IsBroadcastFm(chain_.mode, chain_.fmSubMode);
  down_.Setup(source.rateSps, chain_.processingRateSps, broadcast, chain_.mode == kModeFm && chain_.fmSubMode == kMfm);
  demod_.Setup(fv, chain_.mode, chain_.fmSubMode);
  sam_.Reset(fv);
  sMeter_.Reset(chain_.processingRateSps);
  fmChain_.Reset();
  rds_.Reset();
  rds_.RestartWarmUp();
  rdsFeedCount_ = 0;
  rdsMode_ = params_.rdsMode;
  rdsStore_.PublishToVrx(owner_.rds_, owner_.rdsTextLock_);
  owner_.PublishFmStatus({});
  notches_.SetRate(fv);
  squelch_.Reset();
  noiseReducer_.RequestRebuild();
  wideBlanker_.Reset();
  narrowBlanker_.Reset();
  limit_.SetRate(fv);
  limit_.Reset();
  afc_.Reset();
  owner_.mainAgc_.SetRate(fv);
  owner_.pllAgc_.SetRate(fv);
  finisher_.Setup(fv, params_.outRateSps);
  finisher_.RestartFade();
  outResamp_.SetNominalStep(finisher_.NominalOutputStep());
  // Everything designed for the old rate is redesigned for the new one.
  pendingWork_ |= kRebuildFilters;
}

void VrxProcessor::RebuildFlaggedFilters() {
  const ChainParameters& p = params_;
  const double fv = chain_.vrxRateSps;
  const unsigned work = pendingWork_;
  pendingWork_ &= ~kRebuildFilters;
  if ((work & kRebuildChannelFilter) != 0) {
    std::lock_guard lock(owner_.measurementLock_);  // the design is published with it
    channel_.Redesign(p.filterLowHz, p.filterHighHz, fv, p.mfTaps, designer_);
    demod_.RebuildCwPeak(p.cwPeakRadius, p.cwPitchHz, fv);
  }
  if ((work & kRebuildSamFilter) != 0) sam_.Redesign(p.pllFilterHz, fv, designer_);
  sam_.SetFast(p.pllFast);
  if ((work & kRebuildAmSoft) != 0) {
    demod_.RebuildAmSoft(p.amSoftCutoffHz, fv);
    // A new soft filter starts from silence: fade in rather than click.
    if (p.amSoftOn) finisher_.RestartFade();
  }
  if ((work & kRebuildPdbpf) != 0) demod_.RebuildPdbpf(p.pdbpfLowHz, p.pdbpfHighHz, fv);
  if ((work & kRebuildIirFilters) != 0) demod_.RebuildHighPass(p.hpCutoffHz, fv);
}

}  // namespace zv
