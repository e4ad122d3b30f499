/*
 * Tests RDSGroupDecoder by decoding groups built with the test signal helpers and checking the
 * calls it makes on its sink. RecordingSink turns every call into one line of text, and DecoderRig
 * connects a decoder to such a sink, so a test can compare the whole call sequence or only the
 * calls with one prefix. The tests cover the missing-sink error and the three calls every group
 * starts with. They also cover how program service name and radio text segments are assembled and
 * when they are published. The rest cover alternate frequency filtering, traffic messages, version
 * B groups, PI changes and ResetDecoder.
 */
#include "rds/rds_group_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "rds_test_signal.h"

namespace zv {
namespace {

using test::Group0A;
using test::Group2A;
using test::RdsBlockB;
using test::RdsWords;

// 0xD3C0 is 54208 in decimal, which is how SetPi and SetSyncPi calls with this PI appear in the
// log.
constexpr std::uint16_t kPi = 0xD3C0;
constexpr int kPty = 10;

// Logs every call as one line of text, so a test states the exact sequence it expects.
class RecordingSink final : public RDSGroupInfoSink {
 public:
  void SetPi(std::uint16_t pi) override { Log("SetPi " + std::to_string(pi)); }
  void SetSyncPi(std::uint16_t pi) override { Log("SetSyncPi " + std::to_string(pi)); }
  void SetPty(std::int16_t pty) override { Log("SetPty " + std::to_string(pty)); }
  void SetMusicSpeech(std::uint8_t ms) override { Log("SetMusicSpeech " + std::to_string(ms)); }
  void SetDecoderInfo(std::int16_t di) override { Log("SetDecoderInfo " + std::to_string(di)); }
  void AddAlternateFrequency(std::uint8_t code) override { Log("AF " + std::to_string(code)); }
  void SetProgramServiceName(const char* chars, unsigned count) override {
    // The text is built from exactly `count` characters, so embedded zeros and the published
    // length both show in the logged line.
    Log("PS " + std::to_string(count) + " " + std::string(chars, count));
  }
  void SetRadioText(const char* chars, unsigned count) override {
    Log("RT " + std::to_string(count) + " " + std::string(chars, count));
  }
  void AddTmcMessage(std::int32_t location, std::int32_t event) override {
    Log("TMC " + std::to_string(location) + " " + std::to_string(event));
  }
  void CountPsSegment() override { Log("CountPsSegment"); }
  void CountRtSegment() override { Log("CountRtSegment"); }
  void CountGroupType(std::int16_t t) override { Log("CountGroupType " + std::to_string(t)); }

  // Calls whose text starts with `prefix`, in order.
  std::vector<std::string> Calls(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& c : calls) {
      if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
    }
    return out;
  }

  // Public so tests can index the sequence directly or clear it between phases.
  std::vector<std::string> calls;

 private:
  void Log(std::string s) { calls.push_back(std::move(s)); }
};

// Only the four words are set; the tests that need an acquisition PI build the group themselves.
RDSGroup MakeGroup(const RdsWords& w) {
  RDSGroup g;
  g.words = {w.a, w.b, w.c, w.d};
  return g;
}

// The sink is declared before the decoder, so it is constructed before the decoder gets its
// address and destroyed after the decoder.
struct DecoderRig {
  DecoderRig() { decoder.SetSink(&sink); }
  void Decode(const RdsWords& w) { decoder.DecodeGroup(MakeGroup(w)); }
  // PS segment k of "name" (8 characters).
  void Ps(const char* name, int k, int diBit = 0, std::uint16_t pi = kPi) {
    // Segment k carries characters 2k and 2k+1; for "RADIO 1X", segment 2 sends 'O' and ' '. The
    // AF bytes 0, 0 produce no AF calls, which keeps these groups to PS and DI data.
    Decode(Group0A(pi, kPty, k, name[2 * k], name[2 * k + 1], 0, 0, 1, diBit));
  }
  void Rt(const std::string& text64, int abFlag, int segment) {
    // Segment s carries characters 4s to 4s+3, so the text must be at least 64 characters long;
    // segment 15 reads characters 60 to 63.
    Decode(Group2A(kPi, kPty, abFlag, segment, text64.data() + 4 * segment));
  }
  RecordingSink sink;
  RDSGroupDecoder decoder;
};

TEST(RDSGroupDecoder, MissingSinkRaisesItsError) {
  RDSGroupDecoder decoder;
  const RDSGroup group = MakeGroup(Group0A(kPi, kPty, 0, 'A', 'B'));
  // Each operation must throw. ADD_FAILURE is reached only if the call returns normally.
  for (int op = 0; op < 2; ++op) {
    try {
      if (op == 0) decoder.DecodeGroup(group);
      if (op == 1) decoder.ReportSyncPi(group);
      ADD_FAILURE() << "no error raised by operation " << op;
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), "No RDS info sink defined");
    }
  }
}

TEST(RDSGroupDecoder, EveryGroupReportsTypePtyAndPiFirst) {
  // Version A and B of several types: the first three calls are always the same.
  const struct { int type; int version; int pty; std::uint16_t pi; } cases[] = {
      {0, 0, 10, 0xD3C0}, {0, 1, 31, 0xFFFF}, {2, 0, 0, 0x0001}, {2, 1, 1, 0x8000},
      {8, 0, 5, 0x1234},  {15, 1, 17, 0xC0DE}, {4, 0, 2, 0x5555}, {1, 1, 9, 0x0000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << (c.version ? "B" : "A"));
    DecoderRig rig;
    // The low five bits are all set and blocks C and D hold printable characters, so version A
    // groups also produce decoded content after the first three calls.
    rig.Decode({c.pi, RdsBlockB(c.type, c.version, c.pty, 0x1F), 0x4142, 0x4344});
    ASSERT_GE(rig.sink.calls.size(), 3u);
    EXPECT_EQ(rig.sink.calls[0], "CountGroupType " + std::to_string(c.type));
    EXPECT_EQ(rig.sink.calls[1], "SetPty " + std::to_string(c.pty));
    EXPECT_EQ(rig.sink.calls[2], "SetPi " + std::to_string(c.pi));
    // For version B groups and for group 4A, the first three calls are the only ones expected.
    if (c.version == 1 || c.type == 4) {
      EXPECT_EQ(rig.sink.calls.size(), 3u);
    }
  }
}

TEST(RDSGroupDecoder, ReportSyncPiPassesTheAcquisitionPi) {
  DecoderRig rig;
  RDSGroup group;
  group.words = {0x1111, 0, 0, 0};
  // Word A is 0x1111, so the logged 54208 shows that SetSyncPi reports acquisitionPi and not block
  // A.
  group.acquisitionPi = 0xD3C0;
  rig.decoder.ReportSyncPi(group);
  EXPECT_EQ(rig.sink.calls, std::vector<std::string>{"SetSyncPi 54208"});
}

TEST(RDSGroupDecoder, BasicTuningGroupCallsInOrder) {
  DecoderRig rig;
  // Segment 2 with AF bytes 1 and 204, music/speech 0 and DI bit 1. The name is incomplete, so no
  // PS and no SetDecoderInfo call appear; the segment is counted before music/speech and the AF
  // codes.
  rig.Decode(Group0A(kPi, kPty, 2, 'E', 'F', 1, 204, 0, 1));
  const std::vector<std::string> expected = {"CountGroupType 0", "SetPty 10", "SetPi 54208", "CountPsSegment",
                                             "SetMusicSpeech 0", "AF 1", "AF 204"};
  EXPECT_EQ(rig.sink.calls, expected);
}

TEST(RDSGroupDecoder, PsIsPublishedOnceAllFourSegmentsFollowASegmentZero) {
  const struct { std::vector<int> segments; int publishedAfter; } cases[] = {
      {{1, 2, 3, 0, 1, 2, 3}, 6},  // the first 1, 2, 3 are dropped by segment 0
      {{0, 1, 2, 3}, 3},
      {{0, 3, 1, 2}, 3},
      {{0, 1, 2, 0, 3}, -1},       // segment 0 again clears the mask
      {{0, 1, 1, 2, 2, 3}, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "segments in order " << testing::PrintToString(c.segments));
    DecoderRig rig;
    int publishedAt = -1;
    int publications = 0;
    for (std::size_t i = 0; i < c.segments.size(); ++i) {
      // A publication is detected by the PS call count growing during one group, which records the
      // index of the group that completed the name.
      const std::size_t before = rig.sink.Calls("PS ").size();
      rig.Ps("RADIO 1X", c.segments[i]);
      if (rig.sink.Calls("PS ").size() > before) {
        publishedAt = static_cast<int>(i);
        ++publications;
      }
    }
    EXPECT_EQ(publishedAt, c.publishedAfter);
    EXPECT_EQ(publications, c.publishedAfter < 0 ? 0 : 1);
    if (publications == 1) {
      EXPECT_EQ(rig.sink.Calls("PS ")[0], "PS 8 RADIO 1X");
    }
    // Every group 0A counts a segment, including those dropped or received again.
    EXPECT_EQ(rig.sink.Calls("CountPsSegment").size(), c.segments.size());
  }
}

// With the DI bits of segments 0 and 3 set and those of segments 1 and 2 clear, the reported value
// is 9, binary 1001.
TEST(RDSGroupDecoder, DecoderInfoCollectsOneBitPerSegment) {
  DecoderRig rig;
  rig.Ps("ABCDEFGH", 0, 1);
  rig.Ps("ABCDEFGH", 1, 0);
  rig.Ps("ABCDEFGH", 2, 0);
  rig.Ps("ABCDEFGH", 3, 1);
  // The decoder info is reported right after the name it was collected with.
  const auto tail = std::vector<std::string>(rig.sink.calls.end() - 2, rig.sink.calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"PS 8 ABCDEFGH", "SetDecoderInfo 9"}));
}

TEST(RDSGroupDecoder, OnlyFmAlternateFrequencyCodesArePassedOn) {
  // (first byte, second byte) of block C → the codes reported, in order.
  const struct { int af1; int af2; std::vector<std::string> expected; } cases[] = {
      {1, 204, {"AF 1", "AF 204"}},
      {0, 5, {"AF 5"}},
      {205, 7, {"AF 7"}},
      {224, 100, {"AF 100"}},  // "no AF exists" code, then a frequency
      {225, 0xCD, {}},         // AF count, filler
      {250, 7, {}},            // LF/MF frequency follows: 7 is not an FM code
      {100, 250, {"AF 100"}},
      {204, 205, {"AF 204"}},
      {0, 0, {}},
      {255, 1, {"AF 1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "AF bytes " << c.af1 << ", " << c.af2);
    DecoderRig rig;
    // Block C's high byte is the first AF byte and its low byte the second. Of the values tried,
    // only codes 1 to 204 are reported, and a second byte after 250 is not reported.
    rig.Decode(Group0A(kPi, kPty, 0, 'A', 'B', c.af1, c.af2));
    EXPECT_EQ(rig.sink.Calls("AF "), c.expected);
  }
}

const std::string kText =
    "Zelvar RDS radio text: sixty-four characters of test text here!!";
// 64 characters plus the terminating zero, so each of the 16 segments has four characters to send.
static_assert(sizeof "Zelvar RDS radio text: sixty-four characters of test text here!!" == 65);

TEST(RDSGroupDecoder, RadioTextIsPublishedWhenAllSixteenSegmentsArrived) {
  DecoderRig rig;
  // The segments arrive in reverse order, and the text is still published once, complete, when the
  // last of the 16 arrives.
  for (int s = 15; s >= 0; --s) rig.Rt(kText, 0, s);
  EXPECT_EQ(rig.sink.Calls("RT "), std::vector<std::string>{"RT 64 " + kText});
  EXPECT_EQ(rig.sink.Calls("CountRtSegment").size(), 16u);
}

TEST(RDSGroupDecoder, CarriageReturnPublishesAllSixtyFourCharacters) {
  DecoderRig rig;
  for (int s = 0; s < 16; ++s) rig.Rt(kText, 0, s);
  rig.sink.calls.clear();
  // A shorter text with the same A/B flag, its carriage return in segment 2.
  std::string shortText = "Short news\r";
  // "Short news\r" has its return at index 10, in segment 2 (characters 8 to 11). The padding lets
  // Rt read up to character 63.
  shortText.resize(64, ' ');
  rig.Rt(shortText, 0, 0);
  rig.Rt(shortText, 0, 1);
  // Segments 0 and 1 hold no return, so nothing is published yet.
  ASSERT_TRUE(rig.sink.Calls("RT ").empty());
  rig.Rt(shortText, 0, 2);
  ASSERT_EQ(rig.sink.Calls("RT ").size(), 1u);
  // The stale characters of the old text after the return come along.
  const std::string expected = shortText.substr(0, 12) + kText.substr(12);
  ASSERT_EQ(expected.size(), 64u);
  EXPECT_EQ(rig.sink.Calls("RT ")[0], "RT 64 " + expected);
}

TEST(RDSGroupDecoder, NewTextFlagPublishesAnUnbrokenRunFromSegmentZero) {
  const struct { std::vector<int> segments; int expectedCount; } cases[] = {
      {{0, 1}, 8},
      {{1, 0}, 8},
      {{0}, 4},
      {{0, 2}, -1},
      {{1, 2}, -1},
      {{}, -1},
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "segments " << testing::PrintToString(c.segments));
    DecoderRig rig;
    // The first group 2A received only records its A/B flag, so segment 5 publishes nothing.
    rig.Rt(kText, 1, 5);  // the first group 2A ever sets the flag without publishing
    ASSERT_TRUE(rig.sink.Calls("RT ").empty());
    // Start a fresh text with flag 0, then switch back to flag 1.
    rig.Rt(kText, 0, 15);
    ASSERT_TRUE(rig.sink.Calls("RT ").empty());
    // After the reset, the flag change from 0 to 1 below still publishes, as the non-empty
    // expected results show.
    rig.decoder.ResetDecoder();
    for (const int s : c.segments) rig.Rt(kText, 0, s);
    // The flag-1 segment is not part of the published text: 15 segments give 60 characters, not
    // 64. A received segment outside the run from 0, as in {0, 2}, prevents publication.
    rig.Rt(kText, 1, 15);
    const auto published = rig.sink.Calls("RT ");
    if (c.expectedCount < 0) {
      EXPECT_TRUE(published.empty());
    } else {
      ASSERT_EQ(published.size(), 1u);
      EXPECT_EQ(published[0], "RT " + std::to_string(c.expectedCount) + " " + kText.substr(0, c.expectedCount));
    }
  }
}

TEST(RDSGroupDecoder, VersionBGroupsCountButDecodeNothingElse) {
  DecoderRig rig;
  // 0B, 2B, 8B with content that version A would decode.
  rig.Decode({kPi, RdsBlockB(0, 1, kPty, 0x0B), 0x0102, 0x4142});
  // Blocks C and D are all carriage returns. A version A group with this content would publish the
  // radio text.
  rig.Decode({kPi, RdsBlockB(2, 1, kPty, 0x00), 0x0D0D, 0x0D0D});
  rig.Decode({kPi, RdsBlockB(8, 1, kPty, 0x08), 0x0064, 0x0064});
  EXPECT_TRUE(rig.sink.Calls("CountPsSegment").empty());
  EXPECT_TRUE(rig.sink.Calls("CountRtSegment").empty());
  EXPECT_TRUE(rig.sink.Calls("AF ").empty());
  EXPECT_TRUE(rig.sink.Calls("RT ").empty());
  EXPECT_TRUE(rig.sink.Calls("TMC ").empty());
  EXPECT_EQ(rig.sink.Calls("CountGroupType"),
            (std::vector<std::string>{"CountGroupType 0", "CountGroupType 2", "CountGroupType 8"}));
}

TEST(RDSGroupDecoder, PiChangeRestartsTheAssembly) {
  for (const int version : {0, 1}) {
    SCOPED_TRACE(version ? "new PI in a version B group" : "new PI in a version A group");
    DecoderRig rig;
    rig.Ps("ABCDEFGH", 0);
    rig.Ps("ABCDEFGH", 1);
    rig.Ps("ABCDEFGH", 2);
    rig.Rt(kText, 0, 0);
    rig.Rt(kText, 0, 1);
    // A group 4 with a new PI, in version A and in version B, must drop the PS and RT segments
    // collected under the old PI.
    rig.Decode({0x1234, RdsBlockB(4, version, kPty), 0, 0});
    // 0x1234 is 4660.
    EXPECT_EQ(rig.sink.calls.back(), "SetPi 4660");
    // Without the restart, segment 3 would complete the name, and the new A/B flag would
    // publish the first 8 characters of the text.
    rig.Ps("ABCDEFGH", 3, 0, 0x1234);
    rig.Decode(Group2A(0x1234, kPty, 1, 5, "wxyz"));
    EXPECT_TRUE(rig.sink.Calls("PS ").empty());
    EXPECT_TRUE(rig.sink.Calls("RT ").empty());
  }
}

TEST(RDSGroupDecoder, ResetDecoderKeepsTheSink) {
  DecoderRig rig;
  rig.Ps("ABCDEFGH", 0);
  rig.Ps("ABCDEFGH", 1);
  rig.decoder.ResetDecoder();
  EXPECT_EQ(rig.decoder.Sink(), &rig.sink);
  rig.Ps("ABCDEFGH", 2);
  rig.Ps("ABCDEFGH", 3);
  // The reset dropped segments 0 and 1, so segments 2 and 3 do not complete the name; a full 0 to
  // 3 run is needed again.
  EXPECT_TRUE(rig.sink.Calls("PS ").empty());
  for (int k = 0; k < 4; ++k) rig.Ps("ABCDEFGH", k);
  EXPECT_EQ(rig.sink.Calls("PS "), std::vector<std::string>{"PS 8 ABCDEFGH"});
}

TEST(RDSGroupDecoder, TrafficMessagesNeedASingleGroupUserMessageWithinTheLocationRange) {
  // Block B low bits: bit 4 = system message flag, bit 3 = single-group flag.
  // Block C: diversion (15), direction (14), extent (13…11), event (10…0).
  const std::uint16_t blockC = (1u << 15) | (1u << 14) | (5u << 11) | 1234u;
  // Block D carries the location. The cases show that 51321 is accepted and 51322 is not, and that
  // only flags with bit 3 set and bit 4 clear give a message.
  const struct { int flags; std::uint16_t location; std::uint16_t c; std::vector<std::string> expected; } cases[] = {
      {0x08, 51321, blockC, {"TMC 51321 1234"}},
      {0x08, 51322, blockC, {}},
      {0x08, 65535, blockC, {}},
      {0x08, 0, 0x07FF, {"TMC 0 2047"}},
      {0x0F, 12345, 0x0001, {"TMC 12345 1"}},  // duration bits do not matter
      {0x00, 12345, blockC, {}},               // first group of a multi-group message
      {0x18, 12345, blockC, {}},               // system message
      {0x10, 12345, blockC, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags << std::dec << ", location " << c.location);
    DecoderRig rig;
    rig.Decode({kPi, RdsBlockB(8, 0, kPty, c.flags), c.c, c.location});
    EXPECT_EQ(rig.sink.Calls("TMC "), c.expected);
  }
}

}  // namespace
}  // namespace zv
