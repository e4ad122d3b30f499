/*
 * Checks PlanDecimation, which picks which of five halving stages, lettered A to E, run to bring
 * an input rate down towards a chain rate, and returns the stage count, an on flag per stage, the
 * rate r1Sps left after them and the remaining ratio r1Sps / chain rate. A fixed table pins the
 * plan for standard and receiver rates, a dense sweep checks the pass-band rule behind that table,
 * and two more tests cover rejected rates and a band lying exactly on a stage edge.
 */
#include "dsp/decimation_plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace zv {
namespace {

// One expected plan: stage letter 'A' + s stands for stage index s, so "AE" means stages 0 and 4
// run.
struct PlanCase {
  double inputRateSps;
  double chainRateSps;
  const char* stages;  // letters of the stages that run
  // Expected rate after the running stages: the input halved once per letter, e.g. 44100 with "AE"
  // gives 11025.
  double r1Sps;
};

// Every standard input rate with every chain rate it can feed, and some receiver rates
// (the table in decimation_plan.h).
const PlanCase kPlans[] = {
    {8000.0, 8000.0, "", 8000.0},
    {11025.0, 8000.0, "", 11025.0},
    {11025.0, 11025.0, "", 11025.0},
    {16000.0, 8000.0, "", 16000.0},
    {16000.0, 11025.0, "", 16000.0},
    {16000.0, 12000.0, "", 16000.0},
    {22050.0, 8000.0, "E", 11025.0},
    {22050.0, 11025.0, "", 22050.0},
    {22050.0, 12000.0, "", 22050.0},
    {24000.0, 8000.0, "E", 12000.0},
    {24000.0, 11025.0, "", 24000.0},
    {24000.0, 12000.0, "", 24000.0},
    {24000.0, 24000.0, "", 24000.0},
    {32000.0, 8000.0, "E", 16000.0},
    {32000.0, 11025.0, "E", 16000.0},
    {32000.0, 12000.0, "", 32000.0},
    {32000.0, 24000.0, "", 32000.0},
    {44100.0, 8000.0, "AE", 11025.0},
    {44100.0, 11025.0, "E", 22050.0},
    {44100.0, 12000.0, "E", 22050.0},
    {44100.0, 24000.0, "", 44100.0},
    {48000.0, 8000.0, "AE", 12000.0},
    {48000.0, 11025.0, "E", 24000.0},
    {48000.0, 12000.0, "E", 24000.0},
    {48000.0, 24000.0, "", 48000.0},
    {48000.0, 48000.0, "", 48000.0},
    {88200.0, 8000.0, "ABE", 11025.0},
    {88200.0, 11025.0, "AE", 22050.0},
    {88200.0, 12000.0, "AE", 22050.0},
    {88200.0, 24000.0, "E", 44100.0},
    {88200.0, 48000.0, "", 88200.0},
    {96000.0, 8000.0, "ABE", 12000.0},
    {96000.0, 11025.0, "AE", 24000.0},
    {96000.0, 12000.0, "AE", 24000.0},
    {96000.0, 24000.0, "E", 48000.0},
    {96000.0, 48000.0, "", 96000.0},
    {176400.0, 8000.0, "ABCE", 11025.0},
    {176400.0, 11025.0, "ABE", 22050.0},
    {176400.0, 12000.0, "ABE", 22050.0},
    {176400.0, 24000.0, "AE", 44100.0},
    {176400.0, 48000.0, "E", 88200.0},
    {192000.0, 8000.0, "ABCE", 12000.0},
    {192000.0, 11025.0, "ABE", 24000.0},
    {192000.0, 12000.0, "ABE", 24000.0},
    {192000.0, 24000.0, "AE", 48000.0},
    {192000.0, 48000.0, "E", 96000.0},
    {192000.0, 192000.0, "", 192000.0},
    {250000.0, 8000.0, "ABCE", 15625.0},
    {250000.0, 11025.0, "ABCE", 15625.0},
    {250000.0, 12000.0, "ABE", 31250.0},
    {250000.0, 24000.0, "AE", 62500.0},
    {250000.0, 48000.0, "E", 125000.0},
    {250000.0, 192000.0, "", 250000.0},
    {1024000.0, 8000.0, "ABCDE", 32000.0},
    {1024000.0, 11025.0, "ABCDE", 32000.0},
    {1024000.0, 12000.0, "ABCDE", 32000.0},
    {1024000.0, 24000.0, "ABCE", 64000.0},
    {1024000.0, 48000.0, "ABE", 128000.0},
    {1024000.0, 192000.0, "E", 512000.0},
    {2048000.0, 8000.0, "ABCDE", 64000.0},
    {2048000.0, 11025.0, "ABCDE", 64000.0},
    {2048000.0, 12000.0, "ABCDE", 64000.0},
    {2048000.0, 24000.0, "ABCDE", 64000.0},
    {2048000.0, 48000.0, "ABCE", 128000.0},
    {2048000.0, 192000.0, "AE", 512000.0},
    {2400000.0, 8000.0, "ABCDE", 75000.0},
    {2400000.0, 11025.0, "ABCDE", 75000.0},
    {2400000.0, 12000.0, "ABCDE", 75000.0},
    {2400000.0, 24000.0, "ABCDE", 75000.0},
    {2400000.0, 48000.0, "ABCDE", 75000.0},
    {2400000.0, 192000.0, "ABE", 300000.0},
    {10000000.0, 8000.0, "ABCDE", 312500.0},
    {10000000.0, 11025.0, "ABCDE", 312500.0},
    {10000000.0, 12000.0, "ABCDE", 312500.0},
    {10000000.0, 24000.0, "ABCDE", 312500.0},
    {10000000.0, 48000.0, "ABCDE", 312500.0},
    {10000000.0, 192000.0, "ABCDE", 312500.0},
};

TEST(DecimationPlan, StandardAndReceiverRates) {
  for (const PlanCase& c : kPlans) {
    SCOPED_TRACE(::testing::Message() << c.inputRateSps << " -> " << c.chainRateSps);
    const DecimationPlan p = PlanDecimation(c.inputRateSps, c.chainRateSps);
    EXPECT_EQ(p.stageCount, static_cast<int>(std::strlen(c.stages)));
    for (int s = 0; s < kDecimationStages; ++s) {
      // A stage must be on exactly when its letter appears in the case's string.
      EXPECT_EQ(p.stageOn[s], std::strchr(c.stages, 'A' + s) != nullptr) << "stage " << s;
    }
    EXPECT_EQ(p.r1Sps, c.r1Sps);
    // The leftover ratio is r1 over the chain rate, e.g. 48000 -> 8000 runs "AE", leaving 12000
    // and a ratio of 1.5.
    EXPECT_DOUBLE_EQ(p.ratio, c.r1Sps / c.chainRateSps);
  }
}

// The rule behind the table, checked over a dense sweep of input rates: the wanted band
// ±0.48·Fc lies inside the pass band of every stage that runs (0.10 of its input rate for
// A-D, 0.175 for E), E runs last, and one more stage would break that (unless all five run).
TEST(DecimationPlan, EveryRunningStagePassesTheWantedBandAndNoMoreStagesCould) {
  for (double fc : {8000.0, 11025.0, 12000.0, 24000.0, 48000.0, 192000.0}) {
    // Input rates step up by 1.37 % from the chain rate itself to 12 MHz, so each plan boundary is
    // passed closely.
    for (double fin = fc; fin < 12e6; fin *= 1.0137) {
      SCOPED_TRACE(::testing::Message() << fin << " -> " << fc);
      const DecimationPlan p = PlanDecimation(fin, fc);
      const double wanted = 0.48 * fc;
      int running = 0;
      // Input rate of the next running stage; each stage halves it.
      double rate = fin;
      for (int s = 0; s < kDecimationStages; ++s) {
        if (!p.stageOn[s]) continue;
        ++running;
        // Worked case 48000 -> 8000: wanted 3840 fits A at 48000 (limit 4800) and E at 24000
        // (limit 4200).
        const bool last = running == p.stageCount;
        EXPECT_EQ(last, s == kDecimationStages - 1) << "E must be the last stage";
        // The 1e-12 relative slack lets a band lying exactly on an edge, as in the 30240 Hz case
        // below, count as passing despite rounding.
        EXPECT_LE(wanted, (last ? 0.175 : 0.10) * rate * (1.0 + 1e-12)) << "stage " << s;
        rate /= 2.0;
      }
      EXPECT_EQ(running, p.stageCount);
      // The rate after the last running stage must equal the plan's r1Sps exactly, halvings being
      // exact in double.
      EXPECT_EQ(p.r1Sps, rate);
      EXPECT_GE(p.ratio, 1.0);
      // With fewer than five stages, another E stage at r1 must fail: 48000 -> 8000 leaves 12000,
      // and 0.175 · 12000 = 2100 < 3840.
      if (p.stageCount < kDecimationStages) {
        EXPECT_GT(wanted, 0.175 * p.r1Sps);
      }
    }
  }
}

// Rejected: a chain rate above the input rate, zero, negative, NaN and infinite rates.
TEST(DecimationPlan, RefusesAChainRateAboveTheInputRateAndBadRates) {
  EXPECT_THROW(PlanDecimation(16000.0, 24000.0), std::invalid_argument);
  EXPECT_THROW(PlanDecimation(192000.0, 192000.5), std::invalid_argument);
  EXPECT_THROW(PlanDecimation(0.0, 0.0), std::invalid_argument);
  EXPECT_THROW(PlanDecimation(48000.0, -12000.0), std::invalid_argument);
  EXPECT_THROW(PlanDecimation(NAN, 12000.0), std::invalid_argument);
  EXPECT_THROW(PlanDecimation(INFINITY, 12000.0), std::invalid_argument);
}

// Fin = 48/35 · 2 · Fc puts the band exactly on E's 1 dB edge: the stage may run.
TEST(DecimationPlan, BandExactlyOnTheEdgeStillDecimates) {
  // 0.48 · 11025 = 5292 = 0.175 · 30240, so E alone runs and halves the rate to 15120.
  const DecimationPlan p = PlanDecimation(30240.0, 11025.0);
  EXPECT_EQ(p.stageCount, 1);
  EXPECT_EQ(p.r1Sps, 15120.0);
}

}  // namespace
}  // namespace zv
