/*
 * Keeps four calibration sets, the values being edited and the slider positions under a mutex for
 * the control thread. Every edit of the values in use ends in PublishLocked, which copies them
 * into atomics behind a sequence counter, so Current() can read them without taking the lock.
 * ShowPanel keeps a copy of the state that Cancel restores; Ok writes the edited values into the
 * current set. Load checks a stored record field by field before taking it. Save returns the sets
 * only.
 */
#include "dsp/iq_skew.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace zv {
namespace {

// A value stored as float from a slider at the end of its range may round just past the
// double limit; this relative slack (a few float ulps) keeps such a value valid.
constexpr double kRangeSlack = 1e-6;

bool WithinMagnitude(float v, double limit) {
  // NaN and infinities fail isfinite. The slack widens the limit by one part in a million.
  return std::isfinite(v) && std::fabs(static_cast<double>(v)) <= limit * (1.0 + kRangeSlack);
}

bool WithinRange(float v, double lo, double hi) {
  // With a positive lo, as Load passes, the slack widens the range on both sides.
  return std::isfinite(v) && v >= lo * (1.0 - kRangeSlack) && v <= hi * (1.0 + kRangeSlack);
}

// Fixed-point text with minDecimals … maxDecimals decimals and at least one integer digit,
// the way a two-section picture "0.0##;-0.0##" renders: the minus sign only when the
// rounded value is not zero (a rounded zero takes the positive section).
std::string FormatFixed(double v, int minDecimals, int maxDecimals, const char* suffix) {
  char digits[64];
  // The magnitude is printed here so the sign can be decided after rounding. For example, v =
  // -0.0004 with 3 decimals prints "0.000".
  std::snprintf(digits, sizeof digits, "%.*f", maxDecimals, std::fabs(v));
  std::string text(digits);
  const std::size_t point = text.find('.');
  std::size_t keep = text.size();
  while (keep > point + 1 + static_cast<std::size_t>(minDecimals) && text[keep - 1] == '0') --keep;
  text.resize(keep);
  // A text of only zeros and the point, such as "0.0" from -0.0004, gets no minus sign.
  const bool roundedZero = text.find_first_not_of("0.") == std::string::npos;
  if (v < 0.0 && !roundedZero) text.insert(text.begin(), '-');
  return text + suffix;
}

// Nearest slider position; v is bounded, since the values in use always are.
int RoundClamp(double v, int lo, int hi) { return std::clamp(static_cast<int>(std::lround(v)), lo, hi); }

}  // namespace

// Publishing the defaults makes the atomics match values_ and leaves the counter even.
SkewModel::SkewModel() { PublishLocked(); }

SkewValues SkewModel::Current() const noexcept {
  SkewValues v;
  for (;;) {
    const std::uint32_t before = sequence_.load(std::memory_order_acquire);
    // An odd count means a writer is between its first and last store, so the reader spins.
    if ((before & 1u) != 0) continue;  // a write is under way: a handful of stores
    v.phaseK = publishedK_.load(std::memory_order_relaxed);
    v.amplitudeG = publishedG_.load(std::memory_order_relaxed);
    v.iDelay = publishedIDelay_.load(std::memory_order_relaxed);
    v.qDelay = publishedQDelay_.load(std::memory_order_relaxed);
    v.dcOffset = publishedDcOffset_.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    // The fence keeps the field loads before this re-check. If the count changed, a writer ran in
    // between and the copy may mix old and new fields, so the loop retries.
    if (sequence_.load(std::memory_order_relaxed) == before) break;
  }
  // This field is a single atomic written by the driver's thread apart from the sequence, so it is
  // read outside it.
  v.hardwareOffset = hardwareOffset_.load(std::memory_order_relaxed);
  return v;
}

void SkewModel::SetHardwareOffset(float offset24) noexcept {
  // NaN is stored as 0, so Convert's non-zero test skips it.
  hardwareOffset_.store(std::isnan(offset24) ? 0.0f : offset24, std::memory_order_relaxed);
}

// Writers hold mutex_, so there is one writer at a time, as the sequence lock requires.
void SkewModel::PublishLocked() noexcept {
  const std::uint32_t s = sequence_.load(std::memory_order_relaxed);
  sequence_.store(s + 1, std::memory_order_relaxed);
  // The odd count is stored first, and the release fence keeps it ahead of the field stores. The
  // final release store of s + 2 makes the fields visible to a reader whose acquire load sees that
  // count.
  std::atomic_thread_fence(std::memory_order_release);
  publishedK_.store(values_.phaseK, std::memory_order_relaxed);
  publishedG_.store(values_.amplitudeG, std::memory_order_relaxed);
  publishedIDelay_.store(values_.iDelay, std::memory_order_relaxed);
  publishedQDelay_.store(values_.qDelay, std::memory_order_relaxed);
  publishedDcOffset_.store(values_.dcOffset, std::memory_order_relaxed);
  sequence_.store(s + 2, std::memory_order_release);
}

void SkewModel::PlaceSlidersLocked() {
  Sliders& s = sliders_;
  // For example, g = 1.0 gives raw (1.0 - 0.5) / 0.002 = 250, and a fine position of (1.0 - 0.5 -
  // 0.5) / 0.00002 + 50 = 50.
  s.amplitudeRaw = RoundClamp((values_.amplitudeG - kAmplitudeBase) / kAmplitudeRawStep, 0, kAmplitudeRawMax);
  s.amplitudeFine =
      RoundClamp((values_.amplitudeG - kAmplitudeBase - s.amplitudeRaw * kAmplitudeRawStep) / kAmplitudeFineStep +
                     kAmplitudeFineMiddle,
                 0, kAmplitudeFineMax);
  // For example, k = 0.1005 gives raw round(89.445) = 89, and fine (0.1005 - 89/890) / 0.00001 =
  // 50.
  s.phaseRaw = RoundClamp(values_.phaseK * kPhaseRawDivisor, -kPhaseRawLimit, kPhaseRawLimit);
  s.phaseFine = RoundClamp((values_.phaseK - s.phaseRaw / kPhaseRawDivisor) / kPhaseFineStep, -kPhaseFineLimit,
                           kPhaseFineLimit);
  // For example, an offset of 0.001 gives raw 24 and fine 0.
  s.offsetRaw = RoundClamp(values_.dcOffset * kOffsetRawDivisor, -kOffsetRawLimit, kOffsetRawLimit);
  s.offsetFine = RoundClamp((values_.dcOffset - s.offsetRaw / kOffsetRawDivisor) * kOffsetFineDivisor,
                            -kOffsetFineLimit, kOffsetFineLimit);
}

void SkewModel::ShowPanel() {
  {
    std::lock_guard lock(mutex_);
    cancelSets_ = sets_;
    cancelSet_ = currentSet_;
    cancelValues_ = values_;
    cancelSliders_ = sliders_;
    haveCancelCopy_ = true;
    visible_ = true;
  }
  SelectSet(cancelSet_);
}

void SkewModel::Ok() {
  std::lock_guard lock(mutex_);
  // There is nothing to publish here, since the values in use are already published.
  sets_[static_cast<std::size_t>(currentSet_)] = values_;
  visible_ = false;
  haveCancelCopy_ = false;
}

void SkewModel::Cancel() {
  std::lock_guard lock(mutex_);
  if (haveCancelCopy_) {
    sets_ = cancelSets_;
    currentSet_ = cancelSet_;
    values_ = cancelValues_;
    sliders_ = cancelSliders_;
    PublishLocked();
  }
  visible_ = false;
  haveCancelCopy_ = false;
}

void SkewModel::SelectSet(int n) {
  // Invalid n is rejected before locking, which leaves everything unchanged.
  if (n < 0 || n >= kSetCount) return;
  std::lock_guard lock(mutex_);
  // The current set is stored before set n is loaded, so selecting the current set keeps its
  // edits.
  sets_[static_cast<std::size_t>(currentSet_)] = values_;
  values_ = sets_[static_cast<std::size_t>(n)];
  currentSet_ = n;
  PlaceSlidersLocked();
  PublishLocked();
}

void SkewModel::SetAmplitudeRaw(int position) {
  std::lock_guard lock(mutex_);
  sliders_.amplitudeRaw = std::clamp(position, 0, kAmplitudeRawMax);
  sliders_.amplitudeFine = kAmplitudeFineMiddle;
  // With fine at its middle, raw 250 gives g = 0.5 + 0.5 = 1.0.
  values_.amplitudeG = static_cast<float>(kAmplitudeBase + kAmplitudeRawStep * sliders_.amplitudeRaw);
  PublishLocked();
}

void SkewModel::SetAmplitudeFine(int position) {
  std::lock_guard lock(mutex_);
  sliders_.amplitudeFine = std::clamp(position, 0, kAmplitudeFineMax);
  // For example, raw 250 and fine 60 give 1.0 + 0.00002 · 10 = 1.0002.
  values_.amplitudeG = static_cast<float>(kAmplitudeBase + kAmplitudeRawStep * sliders_.amplitudeRaw +
                                          kAmplitudeFineStep * (sliders_.amplitudeFine - kAmplitudeFineMiddle));
  PublishLocked();
}

void SkewModel::SetPhaseRaw(int position) {
  std::lock_guard lock(mutex_);
  sliders_.phaseRaw = std::clamp(position, -kPhaseRawLimit, kPhaseRawLimit);
  sliders_.phaseFine = 0;
  // For example, raw 89 gives k = 0.1.
  values_.phaseK = static_cast<float>(sliders_.phaseRaw / kPhaseRawDivisor);
  PublishLocked();
}

void SkewModel::SetPhaseFine(int position) {
  std::lock_guard lock(mutex_);
  sliders_.phaseFine = std::clamp(position, -kPhaseFineLimit, kPhaseFineLimit);
  values_.phaseK =
      static_cast<float>(sliders_.phaseRaw / kPhaseRawDivisor + kPhaseFineStep * sliders_.phaseFine);
  PublishLocked();
}

void SkewModel::SetOffsetRaw(int position) {
  std::lock_guard lock(mutex_);
  sliders_.offsetRaw = std::clamp(position, -kOffsetRawLimit, kOffsetRawLimit);
  sliders_.offsetFine = 0;
  // For example, raw 24 gives 0.001; a fine step of 48 adds 48 / 4800000 = 0.00001.
  values_.dcOffset = static_cast<float>(sliders_.offsetRaw / kOffsetRawDivisor);
  PublishLocked();
}

void SkewModel::SetOffsetFine(int position) {
  std::lock_guard lock(mutex_);
  sliders_.offsetFine = std::clamp(position, -kOffsetFineLimit, kOffsetFineLimit);
  values_.dcOffset =
      static_cast<float>(sliders_.offsetRaw / kOffsetRawDivisor + sliders_.offsetFine / kOffsetFineDivisor);
  PublishLocked();
}

void SkewModel::PressIDelay() {
  std::lock_guard lock(mutex_);
  // The delay cycles 0, 1, 2, 3, 4, 0. Clearing the other channel keeps at most one delay
  // non-zero.
  values_.iDelay = (values_.iDelay + 1) % (kMaxDelay + 1);
  values_.qDelay = 0;
  PublishLocked();
}

void SkewModel::PressQDelay() {
  std::lock_guard lock(mutex_);
  values_.qDelay = (values_.qDelay + 1) % (kMaxDelay + 1);
  values_.iDelay = 0;
  PublishLocked();
}

void SkewModel::ResetValues() {
  std::lock_guard lock(mutex_);
  // The default sliders (raw 250, fine 50, others 0) match the default values (g 1, k 0, offset
  // 0). The stored sets are not touched.
  values_ = SkewSet{};
  sliders_ = Sliders{};
  PublishLocked();
}

SkewPanelView SkewModel::Panel() const {
  std::lock_guard lock(mutex_);
  SkewPanelView view;
  view.visible = visible_;
  view.currentSet = currentSet_;
  view.amplitudeRaw = sliders_.amplitudeRaw;
  view.amplitudeFine = sliders_.amplitudeFine;
  view.phaseRaw = sliders_.phaseRaw;
  view.phaseFine = sliders_.phaseFine;
  view.offsetRaw = sliders_.offsetRaw;
  view.offsetFine = sliders_.offsetFine;
  view.iDelay = values_.iDelay;
  view.qDelay = values_.qDelay;
  view.amplitudeText = FormatAmplitude(values_.amplitudeG);
  view.phaseText = FormatPhase(values_.phaseK);
  view.offsetText = FormatOffset(values_.dcOffset);
  return view;
}

void SkewModel::Load(const SkewRecord& record) {
  // The sets start at their defaults, so a field that fails its check keeps its default.
  std::array<SkewSet, kSetCount> sets{};
  for (std::size_t n = 0; n < sets.size(); ++n) {
    SkewSet& s = sets[n];
    if (WithinMagnitude(record.phaseK[n], kMaxPhaseK)) s.phaseK = record.phaseK[n];
    if (WithinRange(record.amplitudeG[n], kMinAmplitudeG, kMaxAmplitudeG)) s.amplitudeG = record.amplitudeG[n];
    if (WithinMagnitude(record.dcOffset[n], kMaxDcOffset)) s.dcOffset = record.dcOffset[n];
    const std::int32_t iDelay = record.iDelay[n];
    const std::int32_t qDelay = record.qDelay[n];
    s.iDelay = iDelay >= 0 && iDelay <= kMaxDelay ? iDelay : 0;
    s.qDelay = qDelay >= 0 && qDelay <= kMaxDelay ? qDelay : 0;
    // Both channels delayed is a state the buttons cannot make: the pair is invalid.
    if (s.iDelay != 0 && s.qDelay != 0) s.iDelay = s.qDelay = 0;
  }
  std::lock_guard lock(mutex_);
  sets_ = sets;
  // A current set outside 0 … 3 becomes 0.
  currentSet_ = record.currentSet >= 0 && record.currentSet < kSetCount ? record.currentSet : 0;
  values_ = sets_[static_cast<std::size_t>(currentSet_)];
  visible_ = false;
  // Dropping the cancel copy makes a later Cancel only hide the panel.
  haveCancelCopy_ = false;
  PlaceSlidersLocked();
  PublishLocked();
}

// This reads sets_, not values_, so edits not yet stored by Ok or SelectSet are left out.
SkewRecord SkewModel::Save() const {
  std::lock_guard lock(mutex_);
  SkewRecord r;
  for (std::size_t n = 0; n < sets_.size(); ++n) {
    r.qDelay[n] = sets_[n].qDelay;
    r.iDelay[n] = sets_[n].iDelay;
    r.phaseK[n] = sets_[n].phaseK;
    r.amplitudeG[n] = sets_[n].amplitudeG;
    r.dcOffset[n] = sets_[n].dcOffset;
  }
  r.currentSet = currentSet_;
  return r;
}

// For example, 1.0002 gives "1.0002" and 1 gives "1.0".
std::string SkewModel::FormatAmplitude(double g) { return FormatFixed(g, 1, 5, ""); }

std::string SkewModel::FormatPhase(double k) {
  // The phase is shown as atan(k) in degrees: k = 0.1 gives 5.7106°, shown as "5.711 Deg.".
  return FormatFixed(std::atan(k) * (180.0 / std::numbers::pi), 1, 3, " Deg.");
}

// For example, 0.00001 gives "0.00001".
std::string SkewModel::FormatOffset(double offset) { return FormatFixed(offset, 1, 7, ""); }

}  // namespace zv
