/*
 * Checks what ChooseVrxRate picks from an input rate, an ASIO flag, a mode and an FM submode: the
 * VRX rate, the chain's rate, the FM submode kept, and whether the input rate is non-standard or
 * the mode can run at all. Audio modes always get equal VRX and chain rates; FM and user modes may
 * run faster or narrow.
 */
#include "vrx/vrx_rate.h"

#include <gtest/gtest.h>

#include "dsp/modes.h"

namespace zv {
namespace {

TEST(VrxRate, AudioModesFollowTheInputRateFamily) {
  // Rates outside both families are still accepted, but flagged: 2048000 gives 12000, 11500 gives
  // 11025 and 10000 gives 8000. With ASIO, 16000 gives 8000 and 44100 gives 12000.
  const struct { double fin; bool asio; int fv; bool nonStandard; } cases[] = {
      {8000, false, 8000, false},      {11025, false, 11025, false},  {22050, false, 11025, false},
      {44100, false, 11025, false},    {88200, false, 11025, false},  {176400, false, 11025, false},
      {16000, false, 12000, false},    {24000, false, 12000, false},  {32000, false, 12000, false},
      {48000, false, 12000, false},    {96000, false, 12000, false},  {192000, false, 12000, false},
      {2048000, false, 12000, true},   {11500, false, 11025, true},   {10000, false, 8000, true},
      {16000, true, 8000, false},      {44100, true, 12000, false},   {32000, true, 12000, false},
      {88200, true, 12000, false},     {176400, true, 12000, false},
  };
  for (const auto& c : cases) {
    // The mode is fixed at USB with NFM, so only the rate and the ASIO flag change the choice.
    const VrxRateChoice r = ChooseVrxRate(c.fin, c.asio, kModeUsb, kNfm);
    EXPECT_EQ(r.vrxRateSps, c.fv) << c.fin << (c.asio ? " asio" : "");
    EXPECT_EQ(r.chainRateSps, c.fv) << c.fin;
    EXPECT_EQ(r.nonStandard, c.nonStandard) << c.fin;
    EXPECT_TRUE(r.modeAvailable);
  }
}

TEST(VrxRate, FmAndUserRunFasterAndNarrowToWhatTheInputCarries) {
  // At 96000 a WFM request gets chain 48000 and MFM. At 192000 WFM is kept with chain 192000 while
  // the VRX stays at 48000. Below 24000 the mode is unavailable.
  const struct { double fin; int mode; int sub; int fv; int fc; int subOut; bool available; } cases[] = {
      {48000, kModeUser, kNfm, 24000, 24000, kNfm, true},
      {48000, kModeFm, kNfm, 24000, 24000, kNfm, true},
      {48000, kModeFm, kMfm, 48000, 48000, kMfm, true},
      {96000, kModeFm, kWfm, 48000, 48000, kMfm, true},     // WFM needs 192000
      {192000, kModeFm, kWfm, 48000, 192000, kWfm, true},
      {2048000, kModeFm, kSwfm, 48000, 192000, kSwfm, true},
      {44100, kModeFm, kMfm, 24000, 24000, kNfm, true},     // MFM needs 48000
      {22050, kModeFm, kNfm, 11025, 11025, kNfm, false},    // below 24000: no FM
      {16000, kModeUser, kNfm, 12000, 12000, kNfm, false},
  };
  for (const auto& c : cases) {
    const VrxRateChoice r = ChooseVrxRate(c.fin, false, c.mode, c.sub);
    EXPECT_EQ(r.vrxRateSps, c.fv) << c.fin << " mode " << c.mode << " sub " << c.sub;
    EXPECT_EQ(r.chainRateSps, c.fc) << c.fin << " mode " << c.mode << " sub " << c.sub;
    EXPECT_EQ(r.fmSubMode, c.subOut) << c.fin << " mode " << c.mode << " sub " << c.sub;
    EXPECT_EQ(r.modeAvailable, c.available) << c.fin << " mode " << c.mode;
  }
}

}  // namespace
}  // namespace zv
