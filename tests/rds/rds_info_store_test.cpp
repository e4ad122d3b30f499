/*
 * Tests HtmlFileInfoSink, which stores what the RDS decoder reports and copies it into an
 * RdsVrxFields record under a caller's mutex. It also tests the free text helpers that format BER,
 * PI, AF and caption strings. Fill sets every field to a non-zero value and ExpectCleared checks
 * them back to zero, which the clearing tests share. The other tests cover the bounded,
 * duplicate-free AF and TMC lists and the length errors for names and texts. They also cover the
 * segment counters that wrap and reset on publication, and the indicator lines built from those
 * counters.
 */
#include "rds/rds_info_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>

namespace zv {
namespace {

// A store with every field set to something non-zero.
void Fill(HtmlFileInfoSink& store, std::uint16_t pi = 0xD3C0) {
  // The PI is set first, because a different PI clears all the other fields, and setting it last
  // would undo the rest of Fill.
  store.SetPi(pi);
  store.SetSyncPi(0x1234);
  store.SetPty(10);
  store.SetMusicSpeech(1);
  store.SetDecoderInfo(9);
  store.SetBer(0.25);
  store.SetSyncErrors(3);
  store.SetCrcErrors(4);
  store.AddAlternateFrequency(1);
  store.AddTmcMessage(100, 200);
  store.SetProgramServiceName("ABCDEFGH", 8);
  store.SetRadioText("Hello", 5);
  store.CountPsSegment();
  store.CountRtSegment();
  store.CountGroupType(2);
}

// The PI is passed in, because a new PI stays stored while everything else is cleared, and
// ResetDemodInfo leaves it at 0.
void ExpectCleared(const HtmlFileInfoSink& store, std::uint16_t pi) {
  EXPECT_EQ(store.Pi(), pi);
  EXPECT_EQ(store.SyncPi(), 0);
  EXPECT_EQ(store.Pty(), 0);
  EXPECT_EQ(store.MusicSpeech(), 0);
  EXPECT_EQ(store.DecoderInfo(), 0);
  EXPECT_EQ(store.Ber(), 0.0);
  EXPECT_EQ(store.SyncErrors(), 0);
  EXPECT_EQ(store.CrcErrors(), 0);
  EXPECT_EQ(store.PsSegmentCounter(), 0);
  EXPECT_EQ(store.RtSegmentCounter(), 0);
  // Every AF and TMC slot must be back to its value-initialised (zero) state.
  EXPECT_EQ(store.Af(), (std::array<std::uint8_t, kRdsAfEntries>{}));
  EXPECT_EQ(store.Tmc(), (std::array<RdsTmcMessage, kRdsTmcEntries>{}));
  EXPECT_STREQ(store.Ps(), "");
  EXPECT_STREQ(store.Rt(), "");
  for (int t = 0; t < 16; ++t) EXPECT_EQ(store.GroupTypeCount(t), 0) << "type " << t;
}

TEST(HtmlFileInfoSink, ANewPiClearsEverythingElse) {
  HtmlFileInfoSink store;
  Fill(store);
  // The same PI again leaves every field as it was.
  store.SetPi(0xD3C0);  // same station: nothing happens
  EXPECT_EQ(store.SyncPi(), 0x1234);
  EXPECT_EQ(store.CrcErrors(), 4);
  EXPECT_STREQ(store.Ps(), "ABCDEFGH");
  EXPECT_EQ(store.GroupTypeCount(2), 1);

  store.SetPi(0xD3C1);
  ExpectCleared(store, 0xD3C1);
}

TEST(HtmlFileInfoSink, ResetDemodInfoClearsEverything) {
  HtmlFileInfoSink store;
  Fill(store);
  // Unlike a PI change, the reset also clears the PI itself, to 0.
  store.ResetDemodInfo();
  ExpectCleared(store, 0);
}

TEST(HtmlFileInfoSink, ValuesAreStoredAsReported) {
  HtmlFileInfoSink store;
  Fill(store, 0xFFFF);
  EXPECT_EQ(store.Pi(), 0xFFFF);
  EXPECT_EQ(store.SyncPi(), 0x1234);
  EXPECT_EQ(store.Pty(), 10);
  EXPECT_EQ(store.MusicSpeech(), 1);
  EXPECT_EQ(store.DecoderInfo(), 9);
  EXPECT_EQ(store.Ber(), 0.25);
  EXPECT_EQ(store.SyncErrors(), 3);
  EXPECT_EQ(store.CrcErrors(), 4);
  EXPECT_EQ(store.GroupTypeCount(2), 1);
  store.CountGroupType(2);
  store.CountGroupType(15);
  // Only codes 0 to 15 are counted. Codes 16 and -1 change nothing and read back as 0.
  store.CountGroupType(16);  // not a type code: ignored
  store.CountGroupType(-1);
  EXPECT_EQ(store.GroupTypeCount(2), 2);
  EXPECT_EQ(store.GroupTypeCount(15), 1);
  EXPECT_EQ(store.GroupTypeCount(16), 0);
}

TEST(HtmlFileInfoSink, AlternateFrequenciesKeepTheLatestTwentyWithoutRepeats) {
  HtmlFileInfoSink store;
  store.AddAlternateFrequency(50);
  store.AddAlternateFrequency(7);
  // A code already listed is not added again, so the third call leaves 50 and 7 as the only
  // entries.
  store.AddAlternateFrequency(50);
  EXPECT_EQ(store.Af()[0], 50);
  EXPECT_EQ(store.Af()[1], 7);
  EXPECT_EQ(store.Af()[2], 0);

  HtmlFileInfoSink full;
  for (int code = 1; code <= 21; ++code) full.AddAlternateFrequency(static_cast<std::uint8_t>(code));
  // 21 codes into 20 slots: code 1, the oldest, dropped out, and the rest moved down, so slot i
  // holds code i + 2.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(full.Af()[i], i + 2) << "entry " << i;
  full.AddAlternateFrequency(21);  // already listed: no change
  full.AddAlternateFrequency(5);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(full.Af()[i], i + 2) << "entry " << i;
  // Code 1 is no longer listed, so it is added at the end, and code 2, now the oldest, drops out.
  full.AddAlternateFrequency(1);  // dropped before, so new again: 2 drops out
  EXPECT_EQ(full.Af()[0], 3);
  EXPECT_EQ(full.Af()[19], 1);
}

TEST(HtmlFileInfoSink, TrafficMessagesKeepTheLatestTen) {
  HtmlFileInfoSink store;
  store.AddTmcMessage(100, 1);
  // A message is identified by the pair of location and event, so the same location with another
  // event is kept as a separate entry.
  store.AddTmcMessage(100, 2);  // same location, other event: a new message
  store.AddTmcMessage(101, 1);
  store.AddTmcMessage(100, 1);  // repeat
  EXPECT_EQ(store.Tmc()[0], (RdsTmcMessage{100, 1}));
  EXPECT_EQ(store.Tmc()[1], (RdsTmcMessage{100, 2}));
  EXPECT_EQ(store.Tmc()[2], (RdsTmcMessage{101, 1}));
  EXPECT_EQ(store.Tmc()[3], (RdsTmcMessage{}));

  for (int i = 0; i < 9; ++i) store.AddTmcMessage(200 + i, 7);
  // 12 different messages in all: the first two dropped out.
  EXPECT_EQ(store.Tmc()[0], (RdsTmcMessage{101, 1}));
  // Three distinct messages plus nine new ones make 12 for 10 slots, so (100, 1) and (100, 2)
  // dropped out and (208, 7) is last.
  EXPECT_EQ(store.Tmc()[9], (RdsTmcMessage{208, 7}));
}

TEST(HtmlFileInfoSink, TooLongNamesAndTextsRaiseTheirErrors) {
  HtmlFileInfoSink store;
  // 64 digits plus the terminator fill the array, enough for the longest text and the longest
  // name.
  const char chars[65] = "0123456789012345678901234567890123456789012345678901234567890123";
  EXPECT_NO_THROW(store.SetProgramServiceName(chars, 8));
  EXPECT_NO_THROW(store.SetRadioText(chars, 64));
  EXPECT_STREQ(store.Rt(), chars);
  try {
    store.SetProgramServiceName(chars, 9);
    ADD_FAILURE() << "PS of 9 characters accepted";
  } catch (const std::length_error& e) {
    EXPECT_STREQ(e.what(), "Too many station label chars");
  }
  try {
    store.SetRadioText(chars, 65);
    ADD_FAILURE() << "radio text of 65 characters accepted";
  } catch (const std::length_error& e) {
    EXPECT_STREQ(e.what(), "Too many radio text chars");
  }
  // The failed 9-character call left the name stored by the 8-character call.
  EXPECT_STREQ(store.Ps(), "01234567");
}

TEST(HtmlFileInfoSink, ShorterNamesAndTextsReplaceTheWholeField) {
  HtmlFileInfoSink store;
  store.SetProgramServiceName("ABCDEFGH", 8);
  store.SetProgramServiceName("XY", 2);
  // The shorter name replaces the old one completely instead of overwriting only its first
  // characters.
  EXPECT_STREQ(store.Ps(), "XY");
  store.SetRadioText("A long radio text", 17);
  store.SetRadioText("Hi", 2);
  EXPECT_STREQ(store.Rt(), "Hi");
}

TEST(HtmlFileInfoSink, SegmentCountersWrapAndRestartWithEachPublication) {
  HtmlFileInfoSink store;
  for (int i = 0; i < 257; ++i) {
    store.CountPsSegment();
    store.CountRtSegment();
    store.CountRtSegment();
  }
  // The counters wrap at 256. Each publication resets only its own counter: setting the name
  // leaves the RT count at 2.
  EXPECT_EQ(store.PsSegmentCounter(), 1);       // 257 mod 256
  EXPECT_EQ(store.RtSegmentCounter(), 2);       // 514 mod 256
  store.SetProgramServiceName("ABCDEFGH", 8);
  EXPECT_EQ(store.PsSegmentCounter(), 0);
  EXPECT_EQ(store.RtSegmentCounter(), 2);
  store.SetRadioText("x", 1);
  EXPECT_EQ(store.RtSegmentCounter(), 0);
}

TEST(HtmlFileInfoSink, PublishesTheWindowTextsAndTheRawValues) {
  HtmlFileInfoSink store;
  store.SetPi(0xD3C0);
  store.SetSyncPi(0xD3C1);
  store.SetPty(10);
  store.SetMusicSpeech(1);
  store.SetDecoderInfo(9);
  store.SetSyncErrors(5);
  store.SetCrcErrors(6);
  store.SetBer(0.0125);
  // The name is stored with all 8 bytes, but the line shown stops at the zero.
  store.SetProgramServiceName("ABC\0EFGH", 8);  // a received zero ends the name early
  store.SetRadioText("Hello\r", 6);
  for (int i = 0; i < 5; ++i) store.CountPsSegment();
  for (int i = 0; i < 17; ++i) store.CountRtSegment();
  store.AddAlternateFrequency(1);
  store.AddAlternateFrequency(204);
  store.AddTmcMessage(51321, 2047);
  store.CountGroupType(0);
  store.CountGroupType(0);
  store.CountGroupType(2);

  RdsVrxFields vrx;
  std::mutex lock;
  store.PublishToVrx(vrx, lock);
  EXPECT_EQ(vrx.syncErrors, 5);
  EXPECT_EQ(vrx.crcErrors, 6);
  EXPECT_STREQ(vrx.berText, "0.0125");
  EXPECT_EQ(vrx.pi, 0xD3C0);
  EXPECT_EQ(vrx.syncPi, 0xD3C1);
  // The marker sits at segment counter mod 4, here 5 mod 4 = 1, after the displayed name and a
  // space.
  EXPECT_STREQ(vrx.psLine, "ABC [.:..]");
  // The RT marker is at 17 mod 16 = 1 in a 16-place indicator, and the carriage return is kept in
  // the line.
  EXPECT_STREQ(vrx.rtLine, "Hello\r [.:..............]");
  EXPECT_EQ(vrx.af[0], 1);
  EXPECT_EQ(vrx.af[1], 204);
  EXPECT_EQ(vrx.af[2], 0);
  // The raw name keeps its embedded zero and the bytes after it, followed by a terminator, so 9
  // bytes compare.
  EXPECT_EQ(std::memcmp(vrx.ps, "ABC\0EFGH", 9), 0);
  EXPECT_STREQ(vrx.rt, "Hello\r");
  EXPECT_EQ(vrx.pty, 10);
  EXPECT_EQ(vrx.musicSpeech, 1);
  EXPECT_EQ(vrx.decoderInfo, 9);
  EXPECT_EQ(vrx.ber, 0.0125);
  EXPECT_EQ(vrx.groupTypeCounts[0], 2);
  EXPECT_EQ(vrx.groupTypeCounts[2], 1);
  EXPECT_EQ(vrx.tmc[0], (RdsTmcMessage{51321, 2047}));
  // The lock is released again.
  EXPECT_TRUE(lock.try_lock());
  lock.unlock();
}

TEST(HtmlFileInfoSink, SegmentIndicatorsMoveWithTheCounters) {
  const struct { int psSegments; const char* psLine; int rtSegments; const char* rtLine; } cases[] = {
      {0, "RADIO 1X [:...]", 0, "Text [:...............]"},
      {3, "RADIO 1X [...:]", 15, "Text [...............:]"},
      {4, "RADIO 1X [:...]", 16, "Text [:...............]"},
      {255, "RADIO 1X [...:]", 255, "Text [...............:]"},
      {256, "RADIO 1X [:...]", 256, "Text [:...............]"},  // counters wrapped to 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.psSegments << " PS and " << c.rtSegments << " RT segments");
    HtmlFileInfoSink store;
    store.SetProgramServiceName("RADIO 1X", 8);
    store.SetRadioText("Text", 4);
    for (int i = 0; i < c.psSegments; ++i) store.CountPsSegment();
    for (int i = 0; i < c.rtSegments; ++i) store.CountRtSegment();
    RdsVrxFields vrx;
    std::mutex lock;
    store.PublishToVrx(vrx, lock);
    EXPECT_STREQ(vrx.psLine, c.psLine);
    EXPECT_STREQ(vrx.rtLine, c.rtLine);
  }
}

TEST(HtmlFileInfoSink, FullLengthNameAndTextFitTheirLines) {
  HtmlFileInfoSink store;
  const std::string text(64, 'T');
  store.SetProgramServiceName("ABCDEFGH", 8);
  store.SetRadioText(text.data(), 64);
  RdsVrxFields vrx;
  std::mutex lock;
  store.PublishToVrx(vrx, lock);
  EXPECT_STREQ(vrx.psLine, "ABCDEFGH [:...]");
  // A 64-character text plus its indicator must fit rtLine without being cut.
  EXPECT_EQ(std::string(vrx.rtLine), text + " [:...............]");
  EXPECT_STREQ(vrx.rt, text.c_str());
}

TEST(RdsTexts, BerKeepsUpToSixDecimals) {
  // BER is rounded to six decimals and trailing zeros are dropped; a result that rounds to zero
  // prints as "0" even when negative.
  const struct { double ber; const char* text; } cases[] = {
      {0.0, "0"},          {0.0125, "0.0125"},     {1.0, "1"},
      {1.0 / 3.0, "0.333333"}, {2.0 / 3.0, "0.666667"}, {1.0 / 4000.0, "0.00025"},
      {0.0000004, "0"},    {0.0000005, "0.000001"}, {0.9999996, "1"},
      {0.5, "0.5"},        {-0.5, "-0.5"},         {-0.0000001, "0"},
      {12.345678912, "12.345679"}, {16.0 / 48.0, "0.333333"},
  };
  for (const auto& c : cases) {
    char text[kRdsBerTextSize];
    const std::size_t n = FormatRdsBer(c.ber, text, sizeof text);
    EXPECT_STREQ(text, c.text) << "BER " << c.ber;
    // The return value is the length of the text written, without the terminator.
    EXPECT_EQ(n, std::strlen(c.text));
  }
  // A small buffer gets a terminated prefix.
  char small[4];
  // With 4 bytes, three characters and the terminator fit, and 3 is returned.
  EXPECT_EQ(FormatRdsBer(0.0125, small, sizeof small), 3u);
  EXPECT_STREQ(small, "0.0");
}

TEST(RdsTexts, PiInDecimalAndHexadecimal) {
  // Decimal first, then four upper-case hexadecimal digits, zero-padded: 0x00A1 gives "161
  // (00A1)".
  const struct { std::uint16_t pi; const char* text; } cases[] = {
      {0xD3C0, "54208 (D3C0)"}, {0, "0 (0000)"}, {0x00A1, "161 (00A1)"}, {0xFFFF, "65535 (FFFF)"},
      {0x8000, "32768 (8000)"},
  };
  for (const auto& c : cases) EXPECT_EQ(RdsPiText(c.pi), c.text);
}

TEST(RdsTexts, PiLabelFallsBackToTheSyncPiInRed) {
  const RdsPiLabel known = MakeRdsPiLabel(0xD3C0, 0x1234);
  EXPECT_EQ(known.text, "54208 (D3C0)");
  EXPECT_FALSE(known.fromSyncPi);
  // A zero PI falls back to the sync PI, and fromSyncPi marks the fallback; with both zero, the
  // label reads 0 and is still flagged.
  const RdsPiLabel synced = MakeRdsPiLabel(0, 0xD3C0);
  EXPECT_EQ(synced.text, "54208 (D3C0)");
  EXPECT_TRUE(synced.fromSyncPi);
  const RdsPiLabel none = MakeRdsPiLabel(0, 0);
  EXPECT_EQ(none.text, "0 (0000)");
  EXPECT_TRUE(none.fromSyncPi);
}

TEST(RdsTexts, AlternateFrequencyLines) {
  // The lines show the frequency as 87.5 MHz plus 0.1 MHz per code: code 125 gives 100.0 and code
  // 255 gives 113.0.
  const struct { std::uint8_t code; const char* text; } cases[] = {
      {1, "87.6 MHz"}, {204, "107.9 MHz"}, {125, "100.0 MHz"}, {124, "99.9 MHz"}, {0, "87.5 MHz"},
      {255, "113.0 MHz"},
  };
  for (const auto& c : cases) EXPECT_EQ(RdsAfLine(c.code), c.text);

  std::array<std::uint8_t, kRdsAfEntries> af{};
  EXPECT_EQ(RdsAfListText(af), "");
  af[0] = 1;
  af[1] = 204;
  // Slots 2 to 4 are zero. The list prints only non-zero slots, each line ending in CR LF.
  af[5] = 125;  // gaps are skipped
  EXPECT_EQ(RdsAfListText(af), "87.6 MHz\r\n107.9 MHz\r\n100.0 MHz\r\n");
}

TEST(RdsTexts, WindowCaption) {
  // The caption starts with two spaces, and both numbers are printed without padding.
  EXPECT_EQ(RdsInfoCaption(0, 1), "  RDS Info 0 - 1");
  EXPECT_EQ(RdsInfoCaption(3, 12), "  RDS Info 3 - 12");
}

}  // namespace
}  // namespace zv
