#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace zv {

// Correction of a sound card's mismatched I and Q channels, shared by every receiver of
// the input: amplitude imbalance, quadrature (phase) error, a DC offset and a whole-sample
// delay between the channels. The calibration panel edits it on the control thread; each
// receiver's processing thread takes one consistent copy of the values per block
// (Current(), lock-free), so an edit takes effect at the next block of every receiver.

// One calibration set, which is also the shape of the values in use.
struct SkewSet {
  float phaseK = 0.0f;      // weight of Q added to I; |phaseK| <= SkewModel::kMaxPhaseK
  float amplitudeG = 1.0f;  // factor applied to Q; SkewModel::kMinAmplitudeG … kMaxAmplitudeG
  int iDelay = 0;           // samples by which I is delayed, 0 … 4
  int qDelay = 0;           // samples by which Q is delayed, 0 … 4; at most one delay is non-zero
  float dcOffset = 0.0f;    // added to I and Q after scaling to ±1 full scale; |.| <= kMaxDcOffset

  bool operator==(const SkewSet&) const = default;
};

// The values a processing thread needs for one block.
struct SkewValues {
  float phaseK = 0.0f;
  float amplitudeG = 1.0f;
  int iDelay = 0;
  int qDelay = 0;
  float dcOffset = 0.0f;
  // IQ offset reported by the hardware driver with each block, × 256 (24-bit units); only
  // sources delivering 16- or 24-bit integers use it.
  float hardwareOffset = 0.0f;

  bool operator==(const SkewValues&) const = default;
};

// Exactly what the settings store keeps of the model. The delays, phases, amplitudes and
// the selected set live in the common configuration record; the four DC offsets are the
// separate 16-byte binary value (four little-endian floats, all 0 when missing).
struct SkewRecord {
  std::array<std::int32_t, 4> qDelay{};  // right-channel delay per set, samples 0 … 4
  std::array<std::int32_t, 4> iDelay{};  // left-channel delay per set, samples 0 … 4
  std::int32_t currentSet = 0;           // 0 … 3 (0 is set "B")
  std::array<float, 4> phaseK{};         // per set, |k| <= SkewModel::kMaxPhaseK
  std::array<float, 4> amplitudeG{1.0f, 1.0f, 1.0f, 1.0f};  // per set, kMinAmplitudeG … kMaxAmplitudeG
  std::array<float, 4> dcOffset{};       // per set, |offset| <= SkewModel::kMaxDcOffset

  bool operator==(const SkewRecord&) const = default;
};

// What the calibration panel shows: slider positions, value texts, delay counts, and the
// pressed set button.
struct SkewPanelView {
  bool visible = false;
  int currentSet = 0;
  int amplitudeRaw = 0;
  int amplitudeFine = 0;
  int phaseRaw = 0;
  int phaseFine = 0;
  int offsetRaw = 0;
  int offsetFine = 0;
  int iDelay = 0;  // count beside the left DELAY button, highlighted when above 0
  int qDelay = 0;  // count beside the right DELAY button, highlighted when above 0
  std::string amplitudeText;
  std::string phaseText;
  std::string offsetText;
};

class SkewModel {
 public:
  static constexpr int kSetCount = 4;
  static constexpr int kMaxDelay = 4;

  // Slider ranges (positions) and their middles.
  static constexpr int kAmplitudeRawMax = 500;  // 0 … 500, middle 250
  static constexpr int kAmplitudeRawMiddle = 250;
  static constexpr int kAmplitudeFineMax = 100;  // 0 … 100, middle 50
  static constexpr int kAmplitudeFineMiddle = 50;
  static constexpr int kPhaseRawLimit = 240;   // -240 … 240
  static constexpr int kPhaseFineLimit = 120;  // -120 … 120
  static constexpr int kOffsetRawLimit = 240;  // -240 … 240
  static constexpr int kOffsetFineLimit = 240;  // -240 … 240

  // Slider steps: g = 0.5 + 0.002 raw + 0.00002 (fine - 50); k = raw / 890 + 0.00001 fine;
  // offset = raw / 24000 + fine / 4800000.
  static constexpr double kAmplitudeBase = 0.5;
  static constexpr double kAmplitudeRawStep = 0.002;
  static constexpr double kAmplitudeFineStep = 0.00002;
  static constexpr double kPhaseRawDivisor = 890.0;
  static constexpr double kPhaseFineStep = 0.00001;
  static constexpr double kOffsetRawDivisor = 24000.0;
  static constexpr double kOffsetFineDivisor = 4800000.0;

  // The values the sliders reach, the ranges a stored set must respect.
  static constexpr double kMaxPhaseK = kPhaseRawLimit / kPhaseRawDivisor + kPhaseFineLimit * kPhaseFineStep;
  static constexpr double kMinAmplitudeG = kAmplitudeBase - kAmplitudeFineMiddle * kAmplitudeFineStep;
  static constexpr double kMaxAmplitudeG = kAmplitudeBase + kAmplitudeRawMax * kAmplitudeRawStep +
                                           (kAmplitudeFineMax - kAmplitudeFineMiddle) * kAmplitudeFineStep;
  static constexpr double kMaxDcOffset = kOffsetRawLimit / kOffsetRawDivisor + kOffsetFineLimit / kOffsetFineDivisor;

  // Texts of the set buttons, set 0 first.
  static constexpr std::array<const char*, kSetCount> kSetNames{" B", " 2", " 3", " 4"};

  // All four sets at their defaults (k 0, g 1, no delay, no offset), set 0 current.
  SkewModel();

  SkewModel(const SkewModel&) = delete;
  SkewModel& operator=(const SkewModel&) = delete;

  // ---- processing side (any thread, lock-free, never blocks on the panel) ----

  // One consistent copy of the values in use: never a mix of an edit's old and new fields.
  SkewValues Current() const noexcept;

  // Hardware driver's IQ offset × 256, in 24-bit units (any finite value; NaN is taken as 0).
  // Written by the driver's thread with each block; independent of the panel's values.
  void SetHardwareOffset(float offset24) noexcept;

  // ---- panel (control thread) ----

  // Showing the panel: keeps the four sets, the current set and the values for CANCEL,
  // then presses the current set's button.
  void ShowPanel();
  // OK: stores the values in use into the current set and hides the panel.
  void Ok();
  // CANCEL: restores the four sets, the current set and the values as they were when the
  // panel was shown, and hides the panel. Without a preceding ShowPanel() it only hides.
  void Cancel();

  // Set button: stores the values in use into the current set, loads set n (0 … 3; other
  // values are ignored) and makes it current.
  void SelectSet(int n);

  // Sliders; positions outside a slider's range are clamped to it.
  void SetAmplitudeRaw(int position);   // 0 … 500; also puts "Fine" to its middle (50)
  void SetAmplitudeFine(int position);  // 0 … 100
  void SetPhaseRaw(int position);       // -240 … 240; also puts "Fine" to 0
  void SetPhaseFine(int position);      // -120 … 120
  void SetOffsetRaw(int position);      // -240 … 240; also puts "Fine" to 0
  void SetOffsetFine(int position);     // -240 … 240

  // DELAY buttons: one channel's delay counts up 1 … 4 and wraps to 0; the other's becomes 0.
  void PressIDelay();
  void PressQDelay();

  // RESET: amplitude sliders to their middles, phase and offset sliders to 0, delays 0.
  void ResetValues();

  SkewPanelView Panel() const;

  // ---- persistence ----

  // Takes the stored sets and the current set; every field outside its range takes its
  // default (a set with both delays non-zero gets both 0). The values in use become the
  // current set's, and the panel is hidden.
  void Load(const SkewRecord& record);
  // The four sets and the current set. Edits in an open panel not yet confirmed with OK
  // (or a set switch) are not part of it, just as CANCEL would drop them.
  SkewRecord Save() const;

  // ---- label formats ----

  // g as "0.0####;-0.0####": one to five decimals.
  static std::string FormatAmplitude(double g);
  // atan(k) in degrees as "#0.0## Deg.;-#0.0## Deg.": one to three decimals.
  static std::string FormatPhase(double k);
  // offset as "0.0######;-0.0######": one to seven decimals.
  static std::string FormatOffset(double offset);

 private:
  struct Sliders {
    int amplitudeRaw = kAmplitudeRawMiddle;
    int amplitudeFine = kAmplitudeFineMiddle;
    int phaseRaw = 0;
    int phaseFine = 0;
    int offsetRaw = 0;
    int offsetFine = 0;
  };

  // Places the sliders nearest to the values in use (after a set switch or load).
  void PlaceSlidersLocked();
  // Makes values_ the ones Current() returns.
  void PublishLocked() noexcept;

  mutable std::mutex mutex_;  // control-side state below; never taken by Current()
  std::array<SkewSet, kSetCount> sets_{};
  int currentSet_ = 0;
  SkewSet values_{};
  Sliders sliders_{};
  bool visible_ = false;
  bool haveCancelCopy_ = false;
  std::array<SkewSet, kSetCount> cancelSets_{};
  int cancelSet_ = 0;
  SkewSet cancelValues_{};
  Sliders cancelSliders_{};

  // Published copy of values_ (sequence lock: odd while a write is under way).
  std::atomic<std::uint32_t> sequence_{0};
  std::atomic<float> publishedK_{0.0f};
  std::atomic<float> publishedG_{1.0f};
  std::atomic<int> publishedIDelay_{0};
  std::atomic<int> publishedQDelay_{0};
  std::atomic<float> publishedDcOffset_{0.0f};
  std::atomic<float> hardwareOffset_{0.0f};
};

}  // namespace zv
