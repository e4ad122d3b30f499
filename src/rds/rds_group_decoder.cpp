#include "rds/rds_group_decoder.h"

#include <stdexcept>

namespace zv {

namespace {

constexpr std::uint8_t kAfFirstFm = 1;
constexpr std::uint8_t kAfLastFm = 204;
// Announces an LF/MF frequency in the following byte, which is not an FM code.
constexpr std::uint8_t kAfLfMfFollows = 250;
constexpr char kCarriageReturn = 0x0D;

bool IsFmAfCode(std::uint8_t code) { return code >= kAfFirstFm && code <= kAfLastFm; }

char HighByte(std::uint16_t w) { return static_cast<char>(w >> 8); }
char LowByte(std::uint16_t w) { return static_cast<char>(w & 0xFF); }

}  // namespace

void RDSGroupDecoder::RequireSink() const {
  if (sink_ == nullptr) throw std::logic_error("No RDS info sink defined");
}

void RDSGroupDecoder::ResetDecoder() noexcept {
  lastPi_ = 0;
  ps_ = {};
  diBits_ = 0;
  psSegmentMask_ = 0;
  rtSegmentMask_ = 0;
  rtAbFlag_ = -1;
  rt_ = {};
}

void RDSGroupDecoder::ReportSyncPi(const RDSGroup& group) {
  RequireSink();
  sink_->SetSyncPi(group.acquisitionPi);
}

void RDSGroupDecoder::DecodeGroup(const RDSGroup& group) {
  RequireSink();
  const std::uint16_t a = group.words[RDSGroup::kBlockA];
  const std::uint16_t b = group.words[RDSGroup::kBlockB];
  const std::uint16_t c = group.words[RDSGroup::kBlockC];
  const std::uint16_t d = group.words[RDSGroup::kBlockD];

  sink_->CountGroupType(static_cast<std::int16_t>(group.TypeCode()));
  sink_->SetPty(static_cast<std::int16_t>(group.Pty()));
  sink_->SetPi(a);

  if (a != lastPi_) {
    // Another station: segments collected so far belong to the old one.
    ResetDecoder();
    lastPi_ = a;
  }

  if (group.Version() == 1) return;

  switch (group.TypeCode()) {
    case 0: DecodeBasicTuning(b, c, d); break;
    case 2: DecodeRadioText(b, c, d); break;
    case 8: DecodeTrafficMessage(b, c, d); break;
    default: break;
  }
}

void RDSGroupDecoder::DecodeBasicTuning(std::uint16_t b, std::uint16_t c, std::uint16_t d) {
  sink_->CountPsSegment();
  const int k = b & 3;
  ps_[2 * k] = HighByte(d);
  ps_[2 * k + 1] = LowByte(d);

  sink_->SetMusicSpeech(static_cast<std::uint8_t>((b >> 3) & 1));

  const auto af1 = static_cast<std::uint8_t>(c >> 8);
  const auto af2 = static_cast<std::uint8_t>(c & 0xFF);
  if (IsFmAfCode(af1)) sink_->AddAlternateFrequency(af1);
  if (af1 != kAfLfMfFollows && IsFmAfCode(af2)) sink_->AddAlternateFrequency(af2);

  diBits_ |= static_cast<std::uint8_t>(((b >> 2) & 1) << k);

  // A name is complete only when all four segments arrived after a segment 0, so a name
  // changing on air is never shown half old, half new.
  if (k == 0) psSegmentMask_ = 0;
  psSegmentMask_ |= 1 << k;
  if (psSegmentMask_ == 0xF) {
    sink_->SetProgramServiceName(ps_.data(), kPsChars);
    sink_->SetDecoderInfo(diBits_);
    psSegmentMask_ = 0;
  }
}

void RDSGroupDecoder::DecodeRadioText(std::uint16_t b, std::uint16_t c, std::uint16_t d) {
  sink_->CountRtSegment();

  // A new A/B flag announces a new text: publish what arrived of the old one if it is an
  // unbroken run of segments from 0.
  const std::int32_t abFlag = (b >> 4) & 1;
  if (abFlag != rtAbFlag_) {
    rtAbFlag_ = abFlag;
    const std::int32_t mask = rtSegmentMask_;
    if (mask != 0 && mask < 0xFFFF && (mask & (mask + 1)) == 0) {
      unsigned segments = 0;
      for (std::int32_t m = mask; m != 0; m >>= 1) ++segments;
      sink_->SetRadioText(rt_.data(), 4 * segments);
    }
    rtSegmentMask_ = 0;
  }

  const int address = b & 0xF;
  const char chars[4] = {HighByte(c), LowByte(c), HighByte(d), LowByte(d)};
  bool carriageReturn = false;
  for (int i = 0; i < 4; ++i) {
    rt_[4 * address + i] = chars[i];
    carriageReturn = carriageReturn || chars[i] == kCarriageReturn;
  }
  rtSegmentMask_ |= 1 << address;

  if (rtSegmentMask_ == 0xFFFF || carriageReturn) {
    sink_->SetRadioText(rt_.data(), kRtChars);
    rtSegmentMask_ = 0;
  }
}

void RDSGroupDecoder::DecodeTrafficMessage(std::uint16_t b, std::uint16_t c, std::uint16_t d) {
  const bool singleGroup = ((b >> 3) & 1) != 0;
  const bool systemMessage = ((b >> 4) & 1) != 0;
  if (singleGroup && !systemMessage && d <= kMaxTmcLocation) {
    // Block C of a single-group message: diversion (bit 15), direction (14), extent
    // (13…11), event code (10…0).
    sink_->AddTmcMessage(d, c & 0x7FF);
  }
}

}  // namespace zv
