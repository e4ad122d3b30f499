#include "vrx/process_in.h"

#include <atomic>
#include <chrono>

#include "dsp/mode_table.h"
#include "dsp/vec_ops.h"
#include "vrx/audio_output.h"
#include "vrx/playback_state.h"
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

TProcessIn::TProcessIn(RXbase& owner) : owner_(owner) {
  owner_.DataEvent.Reset();
  owner_.StopEvent.Reset();
  rds_.SetDemodInfoSink(&rdsStore_);
  rds_.SetGroupInfoSink(&rdsStore_);
  rds_.LinkCarrierChoice(fmChain_.RdsCarrierSineFlag());
}

TProcessIn::~TProcessIn() { Join(); }

void TProcessIn::Start() {
  thread_ = std::thread([this] { Execute(); });
  // Bounded: a thread that cannot even start within this time is not worth waiting for;
  // it will still take its position when it runs.
  ready_.Wait(std::chrono::seconds(5));
}

void TProcessIn::Join() {
  if (thread_.joinable()) thread_.join();
}

void TProcessIn::Execute() {
  owner_.PriorityRaised.store(SetCurrentThreadPriority(ThreadPriority::kAboveNormal));
  SampleHub& hub = owner_.Hub();
  // Start with the next block to arrive, not with whatever other VRXs left queued.
  const IqSourceKind kind = hub.Source().kind;
  if (kind == IqSourceKind::kSoundCard || kind == IqSourceKind::kExtIo) hub.Resync(owner_.Index());
  owner_.DataEvent.Reset();
  ready_.Set();

  for (;;) {
    // Stop first: a stop request is never hidden behind queued data.
    if (WaitEither(owner_.StopEvent, owner_.DataEvent, kWakeCheck) == WaitResult::kFirst) break;
    const IqSourceKind source = hub.Source().kind;
    bool carryOn = true;
    if (source == IqSourceKind::kSoundCard || source == IqSourceKind::kExtIo) {
      carryOn = RunFifoLoop();
    } else if (source == IqSourceKind::kWavFile) {
      carryOn = RunFileLoop();
    } else if (source == IqSourceKind::kAsio) {
      carryOn = RunLowLatencyLoop();
    }
    if (!carryOn) break;
  }
  ReleaseBlock();
  owner_.PendingBlocks.store(0);
}

bool TProcessIn::RunFifoLoop() {
  for (;;) {
    // Checked between blocks so a stop during a long backlog ends the thread promptly.
    if (owner_.StopEvent.TryWait()) return false;
    if (owner_.PendingBlocks.load(std::memory_order_relaxed) == 0 && !NextBlock()) return true;

    const int pending = owner_.PendingBlocks.load(std::memory_order_relaxed);
    const unsigned sub = subBlocks_ - static_cast<unsigned>(pending);
    if (!Unpack512(block_.data, block_.format, sub, inputI_.data(), inputQ_.data())) {
      // Sound-card based driver types never deliver through a FIFO; if one does, the
      // routing is broken and processing this VRX any further would play garbage.
      owner_.Notify().ShowError("System Error....!!! ExtIO asserted, while it shouldn't");
      owner_.Faulted.store(true);
      return false;
    }
    inputIsFloat_ = block_.format == IqSampleFormat::kFloat32;
    TapInput();
    owner_.PendingBlocks.store(pending - 1, std::memory_order_relaxed);
    if (pending == 1) ReleaseBlock();

    // Without an output there is nobody to play to (a driver plugin source is still
    // processed: it may be fed back its own data). Take the block anyway so the FIFO
    // position keeps up.
    const bool extIo = block_.kind == IqSourceKind::kExtIo;
    AudioOutput* output = owner_.Output();
    if ((output == nullptr && !extIo) || OutputOverflowing()) {
      owner_.BlocksDropped.fetch_add(1, std::memory_order_relaxed);
      continue;
    }
    const int produced = ProcessIqBlock();
    owner_.BlocksProcessed.fetch_add(1, std::memory_order_relaxed);
    if (produced > 0) DeliverAudio(produced);
    if (output != nullptr && chain_.runnable) {
      outResamp_.Control(chain_.vrxRateSps, owner_.QueuedSamples, output->Playing(), false,
                         owner_.LockOutResampler.load(std::memory_order_relaxed));
    }
  }
}

bool TProcessIn::RunLowLatencyLoop() {
  LowLatencyRings* rings = owner_.LowLatencyInput.load(std::memory_order_acquire);
  if (rings == nullptr) return true;
  while (rings->TakeBlock()) {
    if (owner_.StopEvent.TryWait()) return false;
    // The count is a hint taken at the last callback; the rings say what is really there.
    if (!rings->ReadInput(inputI_.data(), inputQ_.data())) break;
    inputIsFloat_ = false;
    TapInput();
    const int produced = ProcessIqBlock();
    owner_.BlocksProcessed.fetch_add(1, std::memory_order_relaxed);
    // The server plays at the input rate: no resampler, the audio goes straight back.
    for (int done = 0; done < produced; done += static_cast<int>(kChainBlock)) {
      RealToInt32(outLeft_.data() + done, 0, pcmLeft_.data(), kChainBlock);
      RealToInt32(outRight_.data() + done, 0, pcmRight_.data(), kChainBlock);
      if (!rings->WriteOutput(pcmLeft_.data(), pcmRight_.data())) {
        owner_.BlocksDropped.fetch_add(1, std::memory_order_relaxed);
      }
    }
  }
  return true;
}

void TProcessIn::TapInput() noexcept {
  // The chain learns the rate at its first block, which comes after this one's tap.
  const double rate = chain_.inputRateSps > 0.0 ? chain_.inputRateSps : owner_.Hub().Source().rateSps;
  for (const auto* tap : {&owner_.RawDataTap, &owner_.RecordTap}) {
    if (InputBlockTap* t = tap->load(std::memory_order_acquire)) {
      t->InputBlock(inputI_.data(), inputQ_.data(), kChainBlock, inputIsFloat_, rate);
    }
  }
}

bool TProcessIn::RunFileLoop() {
  PlaybackState* playback = owner_.Playback();
  if (playback == nullptr) return true;
  AudioOutput* output = owner_.Output();
  for (;;) {
    if (owner_.StopEvent.TryWait()) return false;
    {
      std::lock_guard lock(playback->stateLock);
      if (playback->paused || owner_.FileEnded.load()) return true;
    }
    // A file can be read as fast as the disk allows: let the output set the pace, as a
    // sound card draining its queue would, by keeping at most 20 buffers queued.
    while (output != nullptr && owner_.QueuedBuffers.load(std::memory_order_relaxed) > kQueueLowMark) {
      if (owner_.StopEvent.Wait(kFilePacePoll)) return false;
    }
    if (!ReadFileBlock(*playback)) return true;
    const int produced = ProcessIqBlock();
    owner_.BlocksProcessed.fetch_add(1, std::memory_order_relaxed);
    if (produced > 0) DeliverAudio(produced);
    if (output != nullptr && chain_.runnable) {
      // Playing a file, the resampler only counts: the file has no clock to follow.
      outResamp_.Control(chain_.vrxRateSps, owner_.QueuedSamples, output->Playing(), true,
                         owner_.LockOutResampler.load(std::memory_order_relaxed));
    }
  }
}

bool TProcessIn::ReadFileBlock(PlaybackState& playback) {
  // The reader serialises itself with seeks from the control thread and follows file
  // chains on its own (not while LOOP is on).
  std::size_t n = owner_.Reader.ReadFrames(inputI_.data(), inputQ_.data(), kChainBlock);
  if (n < kChainBlock && playback.shared.loop.load()) {
    owner_.Reader.Rewind();
    n = owner_.Reader.ReadFrames(inputI_.data(), inputQ_.data(), kChainBlock);
  }
  if (n < kChainBlock) owner_.Reader.Rewind();
  inputIsFloat_ = false;
  if (n == kChainBlock) return true;
  // The end (a short last block is not played): let the output play out what it has,
  // pause, and tell the control thread; the next PLAY starts from the beginning.
  if (AudioOutput* output = owner_.Output()) output->Drain(owner_.StopEvent);
  {
    std::lock_guard lock(playback.stateLock);
    owner_.FileEnded.store(true);
    if (++playback.ended >= playback.readers) {
      playback.paused = true;
      playback.endNotice = true;
    }
  }
  owner_.ReinitRequest.store(true, std::memory_order_release);
  return false;
}

bool TProcessIn::NextBlock() {
  ReleaseBlock();
  if (!owner_.Hub().TakeBlock(owner_.Index(), block_)) return false;
  holdingBlock_ = true;
  subBlocks_ = block_.blockSize / kChainBlock;
  owner_.PendingBlocks.store(static_cast<int>(subBlocks_), std::memory_order_relaxed);
  return true;
}

void TProcessIn::ReleaseBlock() {
  if (!holdingBlock_) return;
  owner_.Hub().Release(owner_.Index());
  holdingBlock_ = false;
}

void TProcessIn::DeliverAudio(int count) {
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

bool TProcessIn::OutputOverflowing() noexcept {
  const int queued = owner_.QueuedBuffers.load(std::memory_order_relaxed);
  if (queued >= kQueueHighMark) skipping_ = true;
  if (skipping_ && queued <= kQueueLowMark) skipping_ = false;
  return skipping_;
}

int TProcessIn::ProcessIqBlock() {
  // Parameter snapshot: on the first block, after every block that produced audio, and
  // whenever re-initialisation is asked for.
  const bool reinitRequested = owner_.ReinitRequest.load(std::memory_order_acquire);
  if (snapshotDue_ || reinitRequested) SnapshotParameters();
  if (firstBlock_ || reinitRequested) Reinitialise();
  if (chain_.runnable) RebuildFlaggedFilters();

  // Conversion to ±1 with the channel skew correction, channel mode and swap.
  const ReceiverSettings& settings = owner_.Settings();
  const InputConversion conversion{settings.Skew.Current(),
                                   static_cast<IqChannelMode>(settings.ChannelMode.load(std::memory_order_relaxed)),
                                   settings.SwapIq.load(std::memory_order_relaxed), inputIsFloat_,
                                   chain_.inputScale, chain_.hardwareOffset};
  inputConverter_.Convert(inputI_.data(), inputQ_.data(), conversion, inputBlock_.data());
  const int nbMode = owner_.NbMode.load(std::memory_order_relaxed);
  const float nbThreshold = owner_.NbThreshold.load(std::memory_order_relaxed);
  if (nbMode == kNbWide && chain_.inputRateSps > 0.0) {
    wideBlanker_.Blank(inputBlock_.data(), NoiseBlanker::AveragingWeight(chain_.inputRateSps), nbThreshold);
  }
  owner_.MainSpectrum.Append(inputBlock_.data(), kChainBlock);

  int produced = 0;
  if (chain_.runnable) {
    const bool cw = chain_.mode == kModeCw;
    const double offsetHz = owner_.TuneOffset.load(std::memory_order_relaxed) -
                            (cw ? owner_.CwPitch.load(std::memory_order_relaxed) : 0.0f);
    const BandEdges band = BandLimitEdges(
        chain_.mode, chain_.fmSubMode, chain_.vrxRateSps, owner_.FilterLow.load(std::memory_order_relaxed),
        owner_.FilterHigh.load(std::memory_order_relaxed), offsetHz, chain_.inputRateSps,
        owner_.Settings().ChannelMode.load(std::memory_order_relaxed) == static_cast<int>(IqChannelMode::kIq));
    const DownconverterParams params{offsetHz,
                                     owner_.Settings().LoCalibrationPpm.load(std::memory_order_relaxed),
                                     owner_.TransmitMute.load(std::memory_order_relaxed), band.loHz,
                                     band.hiHz};
    if (down_.ProcessToR1(inputBlock_.data(), params, designer_, r1Block_.data())) {
      if (nbMode == kNbNarrow) {
        narrowBlanker_.Blank(r1Block_.data(), NoiseBlanker::AveragingWeight(down_.Plan().r1Sps), nbThreshold);
      }
      if (down_.ProcessToChain(r1Block_.data(), channelBlock_.data())) produced = ProcessChannelBlock();
    }
  }
  if (produced > 0) snapshotDue_ = true;

  // The request stays set during the block that performs it.
  if (reinitRequested) owner_.ReinitRequest.store(false, std::memory_order_release);
  return produced;
}

void TProcessIn::UpdateAfc() {
  // FM AFC: pull the tuning towards the carrier, inside a window around where the user
  // switched it on. Only the control thread retunes; the chain hands it the correction.
  if (chain_.mode == kModeFm && owner_.FmAfcOn.load(std::memory_order_relaxed)) {
    const double pending = owner_.PendingTuneCorrection.load(std::memory_order_relaxed);
    const double tunedHz = owner_.TuneOffset.load(std::memory_order_relaxed) + pending;
    if (!afc_.Started()) {
      afc_.Start(tunedHz, owner_.FilterLow.load(std::memory_order_relaxed),
                 owner_.FilterHigh.load(std::memory_order_relaxed));
    }
    const double correction = afc_.Update(demod_.AfcAverage(), chain_.fmSubMode, chain_.vrxRateSps, tunedHz);
    // Added, not stored: the control thread may have taken (and zeroed) the pending sum
    // since it was read above.
    owner_.PendingTuneCorrection.fetch_add(correction, std::memory_order_relaxed);
  } else if (afc_.Started()) {
    afc_.Reset();
  }
}

DemodSettings TProcessIn::DemodulatorSettings() const {
  return {chain_.mode,
          chain_.fmSubMode,
          owner_.AmSoftOn.load(std::memory_order_relaxed),
          owner_.CwPeakOn.load(std::memory_order_relaxed),
          owner_.DeemphOn.load(std::memory_order_relaxed),
          owner_.PdbpfOn.load(std::memory_order_relaxed)};
}

void TProcessIn::MeasureAndDecide(const cf32* x) {
  sMeter_.Measure(x, SMeterPeakDecay(chain_.mode), owner_.SMeterHold.load(std::memory_order_relaxed));
  squelch_.Decide(sMeter_.BlockPower(), owner_.SquelchOn.load(std::memory_order_relaxed),
                  owner_.SquelchLevel.load(std::memory_order_relaxed), chain_.mode);
}

void TProcessIn::PublishMeasurements() {
  const bool pkMode = !owner_.SMeterRms.load(std::memory_order_relaxed);
  owner_.Publish({sMeter_.Level(pkMode, owner_.Settings().SMeterCalibrationDb.load(std::memory_order_relaxed)),
                  demod_.AfcAverage(), chain_.mode == kModeSam ? sam_.OffsetHz() : 0.0});
}

FinishSettings TProcessIn::FinishingSettings() const {
  return {owner_.Volume.load(std::memory_order_relaxed), owner_.Mute.load(std::memory_order_relaxed),
          ModeAudioGain(chain_.mode, owner_.SamSideband.load(std::memory_order_relaxed)),
          owner_.NrOn.load(std::memory_order_relaxed), owner_.OutRouting.load(std::memory_order_relaxed)};
}

int TProcessIn::ProcessChannelBlock() {
  if (IsBroadcastFm(chain_.mode, chain_.fmSubMode)) return ProcessBroadcastBlock();
  cf32* x = channelBlock_.data();
  const bool fm = chain_.mode == kModeFm;
  UpdateAfc();

  NotchSettings notch[CNotchPool::kNotches];
  for (int n = 0; n < CNotchPool::kNotches; ++n) {
    notch[n] = {owner_.NotchEnabled[n].load(std::memory_order_relaxed),
                owner_.NotchFrequency[n].load(std::memory_order_relaxed),
                owner_.NotchWidth[n].load(std::memory_order_relaxed)};
  }
  notches_.Process(x, notch);

  // The aux spectrum shows the channel before or after its filter, or in FM the
  // discriminator's output (fed after the demodulator below).
  const bool auxFmAudio = fm && owner_.AuxFmAudio.load(std::memory_order_relaxed);
  const bool auxBeforeFilter = owner_.AuxFeedBeforeFilter.load(std::memory_order_relaxed);
  if (auxBeforeFilter && !auxFmAudio) FeedAux(x);
  if (chain_.mode == kModeSam) sam_.Process(x, owner_.PllAgc, x);
  channel_.Process(x);
  if (!auxBeforeFilter && !auxFmAudio) FeedAux(x);

  MeasureAndDecide(x);
  if (!fm) {
    owner_.MainAgc.Process(x, kChainBlock);
    limit_.Process(x);
  }
  demod_.Process(x, audio_.data(), DemodulatorSettings());
  if (auxFmAudio) FeedAuxFmAudio(demod_.FmBaseband());
  PublishMeasurements();
  return FinishMono();
}

void TProcessIn::FeedAux(const cf32* x) {
  owner_.AuxSpecScale.store(1.0f, std::memory_order_relaxed);
  owner_.AuxSpectrum.Append(x, kChainBlock);
}

void TProcessIn::FeedAuxFmAudio(const float* audio) {
  // The real audio as x + jx: one complex stream the aux spectrum takes like any other.
  for (std::size_t i = 0; i < kChainBlock; ++i) auxFeed_[i] = {audio[i], audio[i]};
  owner_.AuxSpecScale.store(Demodulator::FmBasebandFeedGain(chain_.fmSubMode), std::memory_order_relaxed);
  owner_.AuxSpectrum.Append(auxFeed_.data(), kChainBlock);
}

int TProcessIn::ProcessBroadcastBlock() {
  // The channel block runs at 192000; the audio comes out at 48000 every fourth block.
  const cf32* x = channelBlock_.data();
  UpdateAfc();
  // The aux spectrum shows the whole 192000 baseband, or the multiplex.
  const bool auxFmAudio = owner_.AuxFmAudio.load(std::memory_order_relaxed);
  if (!auxFmAudio) FeedAux(x);
  MeasureAndDecide(x);
  demod_.Process(x, composite_.data(), DemodulatorSettings());
  if (auxFmAudio) FeedAuxFmAudio(composite_.data());
  PublishMeasurements();

  const bool stereoSubMode = chain_.fmSubMode == kSwfm;
  FmBroadcastSettings fm;
  fm.stereoSubMode = stereoSubMode;
  fm.stereoOn = stereoSubMode && FmStereoWanted(fmChain_.PilotLevel(), owner_.FmMono.load(std::memory_order_relaxed));
  fm.deemphMode = owner_.DeemphMode.load(std::memory_order_relaxed);
  fm.snrOn = owner_.FmSnrOn.load(std::memory_order_relaxed);
  fm.snrLevel = owner_.FmSnrLevel.load(std::memory_order_relaxed);
  fm.rdsMode = rdsMode_;
  const bool ready = fmChain_.Run(composite_.data(), fm, owner_.RdsAgc);

  if (ready && fmChain_.RdsReady()) {
    rds_.DemodulateBlock(fmChain_.Rds(), kChainBlock);
    // Four times a second is often enough for anyone reading the texts.
    if (++rdsFeedCount_ > kRdsBlocksPerPublication) {
      rdsFeedCount_ = 0;
      rdsStore_.PublishToVrx(owner_.Rds, owner_.RdsTextLock);
    }
  }
  owner_.PublishFmStatus({fmChain_.PilotLevel(), fm.stereoOn, rds_.InSync()});
  if (owner_.TakeRdsResetRequest()) rds_.RequestExternalReset();
  rdsMode_ = owner_.RdsMode.load(std::memory_order_relaxed);
  if (!ready) return 0;

  if (fm.stereoOn) {
    // Stereo keeps its separation: no fade-in, noise reduction or limiter, which would act
    // on the two channels differently.
    const float squelchGain = squelch_.AdvanceGain(kChainBlock);
    owner_.SquelchGain.store(squelchGain, std::memory_order_relaxed);
    owner_.FadeRestart.store(false, std::memory_order_relaxed);
    owner_.LimiterActive.store(false, std::memory_order_relaxed);
    return finisher_.FinishStereo(fmChain_.Left(), fmChain_.Right(), FinishingSettings(), squelchGain,
                                  outLeft_.data(), outRight_.data());
  }
  Copy(fmChain_.Right(), audio_.data(), kChainBlock);
  if (!stereoSubMode && owner_.PdbpfOn.load(std::memory_order_relaxed)) demod_.PostDetectionBandPass(audio_.data());
  return FinishMono();
}

int TProcessIn::FinishMono() {
  if (owner_.FadeRestart.exchange(false, std::memory_order_acq_rel)) finisher_.RestartFade();
  squelch_.ApplyGain(audio_.data(), kChainBlock);
  owner_.SquelchGain.store(squelch_.Gain(), std::memory_order_relaxed);
  finisher_.PreNoiseReduction(audio_.data());
  if (owner_.NrLevelChanged.exchange(false, std::memory_order_acq_rel)) noiseReducer_.LevelChanged();
  noiseReducer_.Reduce(audio_.data(), owner_.NrOn.load(std::memory_order_relaxed),
                       owner_.NrLevel.load(std::memory_order_relaxed), chain_.mode);
  const int produced = finisher_.Finish(audio_.data(), FinishingSettings(), outLeft_.data(), outRight_.data());
  owner_.LimiterActive.store(finisher_.Limited(), std::memory_order_relaxed);
  return produced;
}

void TProcessIn::SnapshotParameters() {
  std::lock_guard lock(owner_.ParameterLock);
  const int mode = owner_.Mode.load(std::memory_order_relaxed);
  // A mode change in progress keeps the previous mode for this block.
  if (mode != kModeSwitching) chain_.mode = mode;
  chain_.fmSubMode = owner_.FmSubMode.load(std::memory_order_relaxed);
  const int rate = owner_.VrxRate.load(std::memory_order_relaxed);
  if (rate != chain_.vrxRateSps) firstBlock_ = true;
  chain_.vrxRateSps = rate;
  snapshotDue_ = false;
}

void TProcessIn::Reinitialise() {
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
  rdsMode_ = owner_.RdsMode.load(std::memory_order_relaxed);
  rdsStore_.PublishToVrx(owner_.Rds, owner_.RdsTextLock);
  owner_.PublishFmStatus({});
  notches_.SetRate(fv);
  squelch_.Reset();
  noiseReducer_.RequestRebuild();
  wideBlanker_.Reset();
  narrowBlanker_.Reset();
  limit_.SetRate(fv);
  limit_.Reset();
  afc_.Reset();
  owner_.MainAgc.SetRate(fv);
  owner_.PllAgc.SetRate(fv);
  finisher_.Setup(fv, owner_.OutRate.load(std::memory_order_relaxed));
  finisher_.RestartFade();
  outResamp_.SetNominalStep(finisher_.NominalOutputStep());
  // Everything designed for the old rate is redesigned for the new one.
  owner_.FilterChanged.store(true);
  owner_.SamFilterChanged.store(true);
  owner_.AmSoftChanged.store(true);
  owner_.PdbpfChanged.store(true);
  owner_.IirFiltersChanged.store(true);
}

void TProcessIn::RebuildFlaggedFilters() {
  const double fv = chain_.vrxRateSps;
  if (owner_.FilterChanged.exchange(false, std::memory_order_acq_rel)) {
    std::lock_guard lock(owner_.MeasurementLock);  // the design is published with it
    channel_.Redesign(owner_.FilterLow.load(), owner_.FilterHigh.load(), fv, owner_.MfTaps.load(), designer_);
    demod_.RebuildCwPeak(owner_.CwPeakRadius.load(), owner_.CwPitch.load(), fv);
  }
  if (owner_.SamFilterChanged.exchange(false, std::memory_order_acq_rel)) {
    sam_.Redesign(owner_.PllFilterHz.load(), fv, designer_);
  }
  sam_.SetFast(owner_.PllFast.load(std::memory_order_relaxed));
  if (owner_.AmSoftChanged.exchange(false, std::memory_order_acq_rel)) {
    demod_.RebuildAmSoft(owner_.AmSoftCutoff.load(), fv);
    // A new soft filter starts from silence: fade in rather than click.
    if (owner_.AmSoftOn.load()) finisher_.RestartFade();
  }
  if (owner_.PdbpfChanged.exchange(false, std::memory_order_acq_rel)) {
    demod_.RebuildPdbpf(owner_.PdbpfLow.load(), owner_.PdbpfHigh.load(), fv);
  }
  if (owner_.IirFiltersChanged.exchange(false, std::memory_order_acq_rel)) {
    demod_.RebuildHighPass(owner_.HpCutoff.load(), fv);
  }
}

}  // namespace zv
