/*
 * Tests SkewModel, which turns slider positions and delay-button presses into the correction
 * values that Current() returns, keeps sets indexed 0 to 3 that SelectSet switches between, and
 * fills a SkewPanelView with slider positions and label texts. ShowPanel takes a snapshot that
 * Cancel restores and Ok drops. Save and Load move every set through a SkewRecord, and Load
 * replaces out-of-range fields with their defaults. The last test checks that Current() read from
 * another thread returns one whole set while SelectSet runs.
 */
#include "dsp/iq_skew.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>

namespace zv {
namespace {

// Amplitude raw 250 is the neutral position: g = 0.5 + 0.002 · 250 = 1.0, with the fine slider
// centred at 50.
TEST(SkewModel, StartsNeutral) {
  SkewModel model;
  EXPECT_EQ(model.Current(), SkewValues{});
  const SkewPanelView view = model.Panel();
  EXPECT_FALSE(view.visible);
  EXPECT_EQ(view.amplitudeRaw, 250);
  EXPECT_EQ(view.amplitudeFine, 50);
  EXPECT_EQ(view.phaseRaw, 0);
  EXPECT_EQ(view.amplitudeText, "1.0");
  EXPECT_EQ(view.phaseText, "0.0 Deg.");
  EXPECT_EQ(view.offsetText, "0.0");
}

// Each slider's formula, from the positions set in order; the values are float, so they
// are compared to the double formula within half a float ulp at these magnitudes.
TEST(SkewModel, SliderFormulas) {
  // Each step moves one slider, and the expected g, k and offset are the totals after every step
  // so far, not the effect of that step alone.
  struct Step {
    std::function<void(SkewModel&)> move;
    double g, k, offset;
  };
  // The formulas traced here: g = 0.5 + 0.002 · raw + 0.00002 · (fine − 50), so raw 300 gives 1.1
  // and fine 0 takes 0.001 off. k = raw / 890 + 0.00001 · fine, with raw clamped to ±240 and fine
  // to ±120 (−500 gives −0.0012). Offset = raw / 24000 + fine / 4800000. Setting any raw slider
  // recentres its fine slider.
  const Step steps[] = {
      {[](SkewModel& m) { m.SetAmplitudeRaw(0); }, 0.5, 0.0, 0.0},
      {[](SkewModel& m) { m.SetAmplitudeRaw(500); }, 1.5, 0.0, 0.0},
      {[](SkewModel& m) { m.SetAmplitudeRaw(300); }, 1.1, 0.0, 0.0},
      {[](SkewModel& m) { m.SetAmplitudeFine(0); }, 1.1 - 0.001, 0.0, 0.0},
      {[](SkewModel& m) { m.SetAmplitudeFine(73); }, 1.1 + 23 * 0.00002, 0.0, 0.0},
      // Raw puts Fine back to its middle: g ignores the earlier fine step.
      {[](SkewModel& m) { m.SetAmplitudeRaw(301); }, 1.102, 0.0, 0.0},
      {[](SkewModel& m) { m.SetAmplitudeRaw(9999); }, 1.5, 0.0, 0.0},  // clamped
      {[](SkewModel& m) { m.SetPhaseRaw(240); }, 1.5, 240.0 / 890.0, 0.0},
      {[](SkewModel& m) { m.SetPhaseRaw(-10); }, 1.5, -10.0 / 890.0, 0.0},
      {[](SkewModel& m) { m.SetPhaseFine(120); }, 1.5, -10.0 / 890.0 + 0.0012, 0.0},
      {[](SkewModel& m) { m.SetPhaseFine(-500); }, 1.5, -10.0 / 890.0 - 0.0012, 0.0},
      {[](SkewModel& m) { m.SetPhaseRaw(-300); }, 1.5, -240.0 / 890.0, 0.0},
      {[](SkewModel& m) { m.SetOffsetRaw(12); }, 1.5, -240.0 / 890.0, 12.0 / 24000.0},
      {[](SkewModel& m) { m.SetOffsetFine(240); }, 1.5, -240.0 / 890.0, 12.0 / 24000.0 + 240.0 / 4800000.0},
      {[](SkewModel& m) { m.SetOffsetRaw(-240); }, 1.5, -240.0 / 890.0, -0.01},
  };
  SkewModel model;
  int index = 0;
  for (const Step& step : steps) {
    step.move(model);
    const SkewValues v = model.Current();
    // At 1.5 a float ulp is about 1.2e-7, so half an ulp fits inside 1e-7.
    EXPECT_NEAR(v.amplitudeG, step.g, 1e-7) << "step " << index;
    EXPECT_NEAR(v.phaseK, step.k, 2e-8) << "step " << index;
    EXPECT_NEAR(v.dcOffset, step.offset, 1e-9) << "step " << index;
    ++index;
  }
  // The raw positions show the clamped values 500 and −240. The fine sliders read centre because
  // the last move on each control was a raw one.
  const SkewPanelView view = model.Panel();
  EXPECT_EQ(view.amplitudeRaw, 500);
  EXPECT_EQ(view.amplitudeFine, 50);
  EXPECT_EQ(view.phaseRaw, -240);
  EXPECT_EQ(view.phaseFine, 0);
  EXPECT_EQ(view.offsetRaw, -240);
  EXPECT_EQ(view.offsetFine, 0);
}

TEST(SkewModel, LabelFormats) {
  struct Case {
    std::string actual, expected;
  };
  const Case cases[] = {
      // "0.0####": one to five decimals, trailing zeros dropped.
      {SkewModel::FormatAmplitude(1.0), "1.0"},
      {SkewModel::FormatAmplitude(0.5f + 0.002f * 367), "1.234"},
      {SkewModel::FormatAmplitude(1.00002), "1.00002"},
      {SkewModel::FormatAmplitude(0.499), "0.499"},
      {SkewModel::FormatAmplitude(1.234567), "1.23457"},
      {SkewModel::FormatAmplitude(-0.5), "-0.5"},
      // atan(k) in degrees, "#0.0## Deg.": atan(240/890) = 15.09157…°.
      {SkewModel::FormatPhase(0.0), "0.0 Deg."},
      {SkewModel::FormatPhase(240.0 / 890.0), "15.092 Deg."},
      {SkewModel::FormatPhase(static_cast<float>(-240.0 / 890.0)), "-15.092 Deg."},
      {SkewModel::FormatPhase(std::tan(10.0 * std::acos(-1.0) / 180.0)), "10.0 Deg."},
      {SkewModel::FormatPhase(std::tan(0.25 * std::acos(-1.0) / 180.0)), "0.25 Deg."},
      // A negative value that rounds to zero takes the positive section.
      {SkewModel::FormatPhase(-1e-7), "0.0 Deg."},
      // "0.0######": one to seven decimals.
      {SkewModel::FormatOffset(0.01), "0.01"},
      {SkewModel::FormatOffset(1.0 / 24000.0), "0.0000417"},
      {SkewModel::FormatOffset(-1.0 / 4800000.0), "-0.0000002"},
      {SkewModel::FormatOffset(-1e-8), "0.0"},
      {SkewModel::FormatOffset(-0.01005), "-0.01005"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);

  // The panel shows the values in use with these formats.
  SkewModel model;
  // Amplitude raw 367 gives 0.5 + 0.734 = 1.234. Offset raw 1 gives 1/24000, shown to seven
  // decimals as 0.0000417.
  model.SetPhaseRaw(240);
  model.SetAmplitudeRaw(367);
  model.SetOffsetRaw(1);
  const SkewPanelView view = model.Panel();
  EXPECT_EQ(view.phaseText, "15.092 Deg.");
  EXPECT_EQ(view.amplitudeText, "1.234");
  EXPECT_EQ(view.offsetText, "0.0000417");
}

// Each press steps the delay 0 → 1 → 2 → 3 → 4 → 0, and a press on one channel sets the other
// channel to 0.
TEST(SkewModel, DelayButtonsCycleAndExcludeEachOther) {
  SkewModel model;
  const int expectedI[] = {1, 2, 3, 4, 0};
  for (int press : expectedI) {
    model.PressIDelay();
    EXPECT_EQ(model.Current().iDelay, press);
    EXPECT_EQ(model.Current().qDelay, 0);
    EXPECT_EQ(model.Panel().iDelay, press);
  }
  model.PressIDelay();
  model.PressIDelay();
  model.PressQDelay();  // the other channel's delay goes to 0
  EXPECT_EQ(model.Current().iDelay, 0);
  EXPECT_EQ(model.Current().qDelay, 1);
  model.PressIDelay();
  EXPECT_EQ(model.Current().iDelay, 1);
  EXPECT_EQ(model.Current().qDelay, 0);
}

TEST(SkewModel, ResetButton) {
  SkewModel model;
  model.SetAmplitudeRaw(10);
  model.SetAmplitudeFine(3);
  model.SetPhaseRaw(-5);
  model.SetPhaseFine(7);
  model.SetOffsetRaw(100);
  model.SetOffsetFine(-3);
  model.PressQDelay();
  // Only the current set goes back to neutral. The delay from the Q press is cleared too, since
  // Current() compares equal to the default.
  model.ResetValues();
  EXPECT_EQ(model.Current(), SkewValues{});
  const SkewPanelView view = model.Panel();
  EXPECT_EQ(view.amplitudeRaw, 250);
  EXPECT_EQ(view.amplitudeFine, 50);
  EXPECT_EQ(view.phaseFine, 0);
  EXPECT_EQ(view.offsetRaw, 0);
  EXPECT_EQ(view.offsetFine, 0);
}

// Values of a distinctive set made through the sliders of the model.
SkewSet MakeSet(SkewModel& model, int amplitudeRaw, int phaseRaw, int offsetRaw, int iDelayPresses) {
  model.ResetValues();
  model.SetAmplitudeRaw(amplitudeRaw);
  model.SetPhaseRaw(phaseRaw);
  model.SetOffsetRaw(offsetRaw);
  for (int n = 0; n < iDelayPresses; ++n) model.PressIDelay();
  const SkewValues v = model.Current();
  // SkewSet takes its fields in the order phaseK, amplitudeG, iDelay, qDelay, dcOffset, with
  // hardwareOffset left out.
  return {v.phaseK, v.amplitudeG, v.iDelay, v.qDelay, v.dcOffset};
}

// Reads the values in use without changing the model, in the same projection as MakeSet.
SkewSet InUse(const SkewModel& model) {
  const SkewValues v = model.Current();
  return {v.phaseK, v.amplitudeG, v.iDelay, v.qDelay, v.dcOffset};
}

TEST(SkewModel, SwitchingSetsKeepsEachSet) {
  SkewModel model;
  const SkewSet b = MakeSet(model, 260, 12, -7, 2);
  // SelectSet stores the values being edited into the set being left, then loads the chosen set.
  // Set 2 was never edited, so it compares equal to a default SkewSet.
  model.SelectSet(2);
  EXPECT_EQ(InUse(model), SkewSet{});  // a fresh set
  const SkewSet three = MakeSet(model, 200, -30, 5, 0);
  model.SelectSet(0);
  EXPECT_EQ(InUse(model), b);
  // The sliders follow the loaded set.
  SkewPanelView view = model.Panel();
  EXPECT_EQ(view.currentSet, 0);
  EXPECT_EQ(view.amplitudeRaw, 260);
  EXPECT_EQ(view.amplitudeFine, 50);
  EXPECT_EQ(view.phaseRaw, 12);
  EXPECT_EQ(view.phaseFine, 0);
  EXPECT_EQ(view.offsetRaw, -7);
  EXPECT_EQ(view.offsetFine, 0);
  EXPECT_EQ(view.iDelay, 2);
  model.SelectSet(2);
  EXPECT_EQ(InUse(model), three);
  // Indexes outside 0 to 3 are ignored: neither the current set nor its values change.
  model.SelectSet(4);  // no such set: nothing changes
  model.SelectSet(-1);
  EXPECT_EQ(model.Panel().currentSet, 2);
  EXPECT_EQ(InUse(model), three);
}

TEST(SkewModel, CancelRestoresTheStateWhenShown) {
  SkewModel model;
  model.SelectSet(1);
  const SkewSet one = MakeSet(model, 240, 3, 2, 1);
  model.SelectSet(3);
  const SkewSet four = MakeSet(model, 280, -3, -2, 3);
  model.SelectSet(1);
  // This record is taken before ShowPanel, so it holds sets 1 and 3 as MakeSet left them, with set
  // 1 current.
  const SkewRecord before = model.Save();

  // ShowPanel takes the snapshot that Cancel returns to.
  model.ShowPanel();
  EXPECT_TRUE(model.Panel().visible);
  EXPECT_EQ(model.Panel().currentSet, 1);
  MakeSet(model, 400, 100, 100, 4);  // edit set 1 …
  model.SelectSet(3);                // … which stores it, then switch and edit set 3
  MakeSet(model, 100, -100, -100, 0);
  model.SelectSet(0);
  // Cancel undoes both edits, including the set 1 values already stored by SelectSet, and makes
  // set 1 current again instead of set 0.
  model.Cancel();

  EXPECT_FALSE(model.Panel().visible);
  EXPECT_EQ(model.Panel().currentSet, 1);
  EXPECT_EQ(InUse(model), one);
  EXPECT_EQ(model.Save(), before);
  model.SelectSet(3);
  EXPECT_EQ(InUse(model), four);
}

TEST(SkewModel, OkStoresIntoTheCurrentSet) {
  SkewModel model;
  model.ShowPanel();
  model.SelectSet(2);
  const SkewSet edited = MakeSet(model, 251, 1, 1, 0);
  // Ok writes the edited values into set 2 and discards the snapshot, so the Cancel below leaves
  // the edited values in place.
  model.Ok();
  EXPECT_FALSE(model.Panel().visible);
  const SkewRecord saved = model.Save();
  EXPECT_EQ(saved.currentSet, 2);
  EXPECT_EQ(saved.amplitudeG[2], edited.amplitudeG);
  EXPECT_EQ(saved.phaseK[2], edited.phaseK);
  EXPECT_EQ(saved.dcOffset[2], edited.dcOffset);
  // A later CANCEL has nothing to restore.
  model.Cancel();
  EXPECT_EQ(InUse(model), edited);
}

SkewRecord DistinctRecord() {
  // Each set differs from the others and has at most one nonzero delay. Amplitude 0.499 lies below
  // the sliders' 0.5 end, yet the round trip below keeps it.
  SkewRecord r;
  r.qDelay = {0, 3, 0, 4};
  r.iDelay = {2, 0, 0, 0};
  r.currentSet = 3;
  r.phaseK = {0.01f, -0.2f, 0.0f, 0.27f};
  r.amplitudeG = {1.25f, 0.6f, 1.0f, 0.499f};
  r.dcOffset = {0.001f, -0.01f, 0.0f, 0.005f};
  return r;
}

TEST(SkewModel, RecordRoundTrip) {
  SkewModel model;
  const SkewRecord record = DistinctRecord();
  model.Load(record);
  EXPECT_EQ(model.Save(), record);
  EXPECT_EQ(InUse(model), (SkewSet{0.27f, 0.499f, 0, 4, 0.005f}));
  EXPECT_EQ(model.Panel().currentSet, 3);
  model.SelectSet(0);
  EXPECT_EQ(InUse(model), (SkewSet{0.01f, 1.25f, 2, 0, 0.001f}));
  // Sliders land as near to a loaded value as their steps allow.
  const SkewPanelView view = model.Panel();
  // (1.25 − 0.5) / 0.002 = 375 exactly, so fine stays centred. 0.001 · 24000 = 24.
  EXPECT_EQ(view.amplitudeRaw, 375);
  EXPECT_EQ(view.amplitudeFine, 50);
  EXPECT_EQ(view.phaseRaw, 9);  // 0.01 · 890 = 8.9
  EXPECT_EQ(view.phaseFine, -11);  // (0.01 - 9/890) / 0.00001 = -11.2
  EXPECT_EQ(view.offsetRaw, 24);
}

TEST(SkewModel, RecordFieldsOutOfRangeTakeTheirDefaults) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    std::function<void(SkewRecord&)> corrupt;
    std::function<void(SkewRecord&)> expectedFix;
  };
  // Only the corrupted field takes its default; every other field keeps its DistinctRecord value.
  // Phase 0.3 lies beyond the slider end of 240/890 + 0.0012 ≈ 0.271, and offset 0.02 beyond 0.01
  // + 0.00005.
  const Case cases[] = {
      {"current set 4", [](SkewRecord& r) { r.currentSet = 4; }, [](SkewRecord& r) { r.currentSet = 0; }},
      {"current set -1", [](SkewRecord& r) { r.currentSet = -1; }, [](SkewRecord& r) { r.currentSet = 0; }},
      {"q delay 5", [](SkewRecord& r) { r.qDelay[1] = 5; }, [](SkewRecord& r) { r.qDelay[1] = 0; }},
      {"i delay -1", [](SkewRecord& r) { r.iDelay[0] = -1; }, [](SkewRecord& r) { r.iDelay[0] = 0; }},
      {"both delays", [](SkewRecord& r) { r.iDelay[1] = 1; },
       [](SkewRecord& r) {
         r.iDelay[1] = 0;
         r.qDelay[1] = 0;
       }},
      {"phase 0.3", [](SkewRecord& r) { r.phaseK[2] = 0.3f; }, [](SkewRecord& r) { r.phaseK[2] = 0.0f; }},
      {"phase NaN", [nan](SkewRecord& r) { r.phaseK[0] = nan; }, [](SkewRecord& r) { r.phaseK[0] = 0.0f; }},
      {"amplitude 0.4", [](SkewRecord& r) { r.amplitudeG[1] = 0.4f; }, [](SkewRecord& r) { r.amplitudeG[1] = 1.0f; }},
      {"amplitude 1.6", [](SkewRecord& r) { r.amplitudeG[3] = 1.6f; }, [](SkewRecord& r) { r.amplitudeG[3] = 1.0f; }},
      {"amplitude inf", [inf](SkewRecord& r) { r.amplitudeG[0] = inf; }, [](SkewRecord& r) { r.amplitudeG[0] = 1.0f; }},
      {"offset 0.02", [](SkewRecord& r) { r.dcOffset[1] = 0.02f; }, [](SkewRecord& r) { r.dcOffset[1] = 0.0f; }},
      {"offset NaN", [nan](SkewRecord& r) { r.dcOffset[3] = nan; }, [](SkewRecord& r) { r.dcOffset[3] = 0.0f; }},
  };
  for (const Case& c : cases) {
    SkewRecord record = DistinctRecord();
    c.corrupt(record);
    SkewRecord expected = DistinctRecord();
    c.expectedFix(expected);
    SkewModel model;
    model.Load(record);
    EXPECT_EQ(model.Save(), expected) << c.what;
  }
  // The ends the sliders reach are valid.
  SkewModel model;
  // These reach k = −240/890 − 0.0012, g = 1.5 + 0.001 and offset = 0.01005, which are the slider
  // limits.
  model.SetPhaseRaw(-240);
  model.SetPhaseFine(-120);
  model.SetAmplitudeRaw(500);
  model.SetAmplitudeFine(100);
  model.SetOffsetRaw(240);
  model.SetOffsetFine(240);
  // Switching sets stores these extremes into set 0, so the record below contains them.
  model.SelectSet(1);
  const SkewRecord extremes = model.Save();
  SkewModel reloaded;
  reloaded.Load(extremes);
  EXPECT_EQ(reloaded.Save(), extremes);
}

TEST(SkewModel, HardwareOffsetIsIndependentOfTheSets) {
  SkewModel model;
  // The hardware offset sits outside the sets: neither SelectSet nor ResetValues changes it.
  model.SetHardwareOffset(-512.0f);
  model.SelectSet(1);
  model.ResetValues();
  EXPECT_EQ(model.Current().hardwareOffset, -512.0f);
  // NaN is replaced by 0.
  model.SetHardwareOffset(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(model.Current().hardwareOffset, 0.0f);
}

// A reader must always see one whole set, never fields of two: the writer flips between
// two sets that differ in every field, and every reader snapshot must equal one of them.
TEST(SkewModel, ReadersSeeWholeSets) {
  SkewModel model;
  model.SelectSet(1);
  const SkewSet one = MakeSet(model, 400, 200, 200, 3);
  model.SelectSet(0);
  MakeSet(model, 100, -100, -100, 0);
  model.PressQDelay();
  const SkewSet zeroWithDelay = InUse(model);

  std::atomic<bool> stop{false};
  std::atomic<long> reads{0};
  std::atomic<long> torn{0};
  // InUse calls Current() while SelectSet rewrites the values in use on the main thread. A mix of
  // fields from the two sets counts as torn.
  std::thread reader([&] {
    while (!stop.load()) {
      const SkewSet seen = InUse(model);
      if (!(seen == one || seen == zeroWithDelay)) torn.fetch_add(1);
      reads.fetch_add(1);
    }
  });
  // Keep writing until the reader has overlapped a good many writes (bounded either way).
  for (int n = 0; n < 2000000 && reads.load() < 200000; ++n) model.SelectSet(n % 2);
  stop.store(true);
  reader.join();
  EXPECT_EQ(torn.load(), 0);
}

}  // namespace
}  // namespace zv
