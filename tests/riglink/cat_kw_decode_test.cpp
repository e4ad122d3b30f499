/*
 * Tests CAT_KWdecode, a text command server bound to one RXbase receiver. In the CatServer fixture
 * each test sets the receiver with Apply, passes input text to Feed, then checks both the reply
 * text from TakeReplies and the requests queued on the receiver, which TakeRequests drains. The
 * tests cover single commands, a sweep of every two-letter pair, input split at arbitrary points,
 * ResetParser, and replies dropped whole when the output is full. The CatConnect fixture drives
 * the static Connect: a disabled port, a port that cannot be opened, a pseudo-terminal carrying a
 * real exchange, and the transmit release when CAT is turned off.
 */
#include "riglink/cat_kw_decode.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dsp/modes.h"
#include "vrx/rx_base.h"
#include "support/rx_base_peer.h"
#include "vrx/rx_requests.h"
#include "input/sample_hub.h"
#include "platform/notifier.h"

namespace zv {
namespace {

// A posted request, comparable and printable.
struct Req {
  // Printed in hex by PrintTo, since request identifiers read more easily that way than wParam and
  // lParam.
  std::uint32_t message = 0;
  std::int64_t wParam = 0;
  std::int64_t lParam = 0;
  // The defaulted equality compares all three fields, so EXPECT_EQ on vectors of Req checks both
  // the values and the order of the posted requests.
  bool operator==(const Req&) const = default;
};

// Found by googletest through argument-dependent lookup, because it sits in the same namespace as
// Req; failure messages then show the fields instead of raw bytes.
void PrintTo(const Req& r, std::ostream* os) {
  *os << "{0x" << std::hex << r.message << std::dec << ", " << r.wParam << ", " << r.lParam << "}";
}

// The VRX values the server reads; each case changes only what it is about.
struct VrxState {
  // These defaults fix the expected texts of every case that leaves a field out; for example VFO A
  // at 3500000 gives the IF frequency field "00003500000".
  double vfoAHz = 3500000.0;
  double vfoBHz = 7000000.0;
  int activeVfo = 0;
  int mode = kModeUsb;
  int afPosition = 22;
  int squelchPosition = 0;
  bool transmitting = false;
  // Traced through the S-meter formula below: -15 × 3.65 + 22.15 = -32.6, clamped to 0, gives
  // SM00000.
  double sMeterLevel = -15.0;  // no signal
  // MD with a digit posts a mode request only while this is true.
  bool modeControl = true;
};

class CatServer : public ::testing::Test {
 protected:
  // Sets every field, not only those a case names, so one case's state never carries over into the
  // next case on the same fixture. The mode change always passes kNfm and kSamBoth.
  void Apply(const VrxState& s) {
    vrx_.SetVfoHz(0, s.vfoAHz);
    vrx_.SetVfoHz(1, s.vfoBHz);
    vrx_.SelectVfo(s.activeVfo);
    vrx_.ChangeMode(s.mode, kNfm, kSamBoth);
    vrx_.SetAfLevel(s.afPosition, 0.0f);
    vrx_.SetSquelchLevel(s.squelchPosition, 0.0f);
    vrx_.SetTransmitMute(s.transmitting);
    // The S-meter is set by publishing a whole measurement set through the test peer; fields other
    // than sMeterLevel keep their defaults.
    RXbase::Measurements m;
    m.sMeterLevel = s.sMeterLevel;
    RXbaseTestPeer::PublishMeasurements(vrx_, m);
    vrx_.SetCatRxModeControl(s.modeControl);
  }

  // Take empties the queue, so each call returns only the requests posted since the previous call,
  // in posting order.
  std::vector<Req> TakeRequests() {
    std::vector<Req> out;
    PostedRequest r;
    while (vrx_.Requests().Take(r)) out.push_back({r.message, r.wParam, r.lParam});
    return out;
  }

  // Members are built in declaration order: vrx_ needs the three members above it, and cat_ needs
  // vrx_, so this order has to stay.
  SampleHub hub_;
  ReceiverSettings settings_;
  StderrNotifier notifier_;
  RXbase vrx_{hub_, settings_, notifier_};
  CAT_KWdecode cat_{vrx_};
};

// One exchange. `out` is the concatenation of all replies to `in`, and `requests` lists every
// request posted, in order.
struct ExchangeCase {
  const char* what;
  VrxState state;
  std::string in;
  std::string out;
  std::vector<Req> requests;
};

TEST_F(CatServer, AnswersAndRequestsPerCommand) {
  const std::string digits32(32, '0');
  // Worked values the cases rely on. AG scaling: 109 × 255 / 218 = 127.5, which rounds to 128; the
  // set direction maps 128 back to 109. SM: -3 × 3.65 + 22.15 = 11.2 gives 11, and 3 × 3.65 +
  // 22.15 = 33.1 clamps to 20. A frequency of 2^32 + 1234 Hz is reported as 1234, so only the low
  // 32 bits reach the reply.
  const std::vector<ExchangeCase> cases = {
      // Letters are case-insensitive.
      {"lower case", {.vfoAHz = 14074000.0}, "fa;Fa;fA;FA;",
       "FA00014074000;FA00014074000;FA00014074000;FA00014074000;", {}},
      {"lower case set", {}, "fa00007074000;", "", {{kRequestSetVfoFrequency, 0, 7074000}}},
      // VFO frequencies: exactly 11 digits set, within (0, 2e9] Hz; rounded on reading.
      {"FA set", {}, "FA00007074000;", "", {{kRequestSetVfoFrequency, 0, 7074000}}},
      {"FB set", {.activeVfo = 1}, "FB00014230000;", "", {{kRequestSetVfoFrequency, 1, 14230000}}},
      {"FA 8 digits", {}, "FA07074000;", "", {}},
      {"FA 12 digits", {}, "FA000007074000;", "", {}},
      {"FA zero", {}, "FA00000000000;", "", {}},
      {"FA 2e9", {}, "FA02000000000;", "", {{kRequestSetVfoFrequency, 0, 2000000000}}},
      {"FA above 2e9", {}, "FA02000000001;", "", {}},
      {"FA all nines", {}, "FA99999999999;", "", {}},
      {"FA rounds", {.vfoAHz = 7074000.5}, "FA;", "FA00007074001;", {}},
      {"FB rounds", {.vfoBHz = 7073999.49}, "FB;", "FB00007073999;", {}},
      {"FA beyond 32 bits", {.vfoAHz = 4294967296.0 + 1234.0}, "FA;", "FA00000001234;", {}},
      {"VV", {.vfoBHz = 7100000.0}, "VV;", "", {{kRequestSetVfoFrequency, 0, 7100000}}},
      {"VV with parameter", {.vfoBHz = 7100000.0}, "VV5;", "", {{kRequestSetVfoFrequency, 0, 7100000}}},
      {"VV from VFO B at 0", {.vfoBHz = 0.0}, "VV;", "", {}},
      // Unknown pairs.
      {"ID", {}, "ID;", "?;", {}},
      {"unknown with digits", {}, "ZZ123;", "?;", {}},
      // The IF status: positions 28 transmit, 29 mode digit, 30 VFO.
      {"IF VFO B USB", {.vfoBHz = 14230000.6, .activeVfo = 1, .mode = kModeUsb}, "IF;",
       "IF" "00014230001" "     " "+0000" "00000" "0" "2" "1" "00000" " " ";", {}},
      {"IF VFO A LSB transmitting", {.vfoAHz = 3650000.0, .mode = kModeLsb, .transmitting = true}, "IF;",
       "IF" "00003650000" "     " "+0000" "00000" "1" "1" "0" "00000" " " ";", {}},
      {"IF with parameter", {.mode = kModeCw}, "IF7;",
       "IF" "00003500000" "     " "+0000" "00000" "0" "3" "0" "00000" " " ";", {}},
      // AF level: 0 … 218 on the slider, 0 … 255 for the client.
      {"AG query", {}, "AG;", "", {}},
      {"AG0 full", {.afPosition = 218}, "AG0;", "AG0255;", {}},
      {"AG0 half", {.afPosition = 109}, "AG0;", "AG0128;", {}},
      {"AG0 zero", {.afPosition = 0}, "AG0;", "AG0000;", {}},
      {"AG1", {.afPosition = 218}, "AG1;", "AG1000;", {}},
      {"AG9", {}, "AG9;", "AG1000;", {}},
      {"AG0255 set", {}, "AG0255;", "", {{kRequestAfLevel, 218, 0}}},
      {"AG0128 set", {}, "AG0128;", "", {{kRequestAfLevel, 109, 0}}},
      {"AG0000 set", {}, "AG0000;", "", {{kRequestAfLevel, 0, 0}}},
      {"AG0256 set", {}, "AG0256;", "", {}},
      {"AG0300 set", {}, "AG0300;", "", {}},
      {"AG1255 set", {}, "AG1255;", "", {}},
      {"AG two digits", {}, "AG01;", "", {}},
      {"AG five digits", {}, "AG00255;", "", {}},
      {"SQ query", {}, "SQ;", "", {}},
      {"SQ0", {.squelchPosition = 218}, "SQ0;", "SQ0255;", {}},
      {"SQ0 zero", {.squelchPosition = 0}, "SQ0;", "SQ0000;", {}},
      {"SQ5", {}, "SQ5;", "SQ1000;", {}},
      {"SQ0255 set", {}, "SQ0255;", "", {{kRequestSquelchLevel, 218, 0}}},
      {"SQ0300 set", {}, "SQ0300;", "", {}},
      // S-meter: s = L · 3.65 + 22.15 in 0 … 20, five digits.
      {"SM no signal", {.sMeterLevel = -15.0}, "SM0;", "SM00000;", {}},
      {"SM very strong", {.sMeterLevel = 3.0}, "SM0;", "SM00020;", {}},
      {"SM mid", {.sMeterLevel = -3.0}, "SM1;", "SM00011;", {}},
      {"SM query", {}, "SM;", "", {}},
      {"SM two digits", {}, "SM00;", "", {}},
      // A sign, space, CR or LF discards the command being built.
      {"IS with sign", {}, "IS+0000;", "", {}},
      {"space inside", {}, "F A;", "", {}},
      {"CR LF around", {}, "\r\nFA;\r\n", "FA00003500000;", {}},
      {"letter after digits", {}, "BY1A;IF2F;", "", {}},
      {"digit before two letters", {}, "F1;", "", {}},
      // 2 to 4 letters, 0 to 32 digits.
      {"four letters", {}, "FAXY;", "FA00003500000;", {}},
      {"five letters", {}, "IFXYZ;", "", {}},
      {"32 digits", {}, "BY" + digits32 + ";", "BY00;", {}},
      {"33 digits", {}, "BY" + digits32 + "0;", "", {}},
      {"one letter", {}, "F;", "", {}},
      {"lone semicolons", {}, ";;;", "", {}},
      // Replies in the order of the commands.
      {"two queries", {.vfoAHz = 3573000.0, .vfoBHz = 7074000.0}, "FA;FB;",
       "FA00003573000;FB00007074000;", {}},
      // Mode.
      {"MD query CW", {.mode = kModeCw}, "MD;", "MD3;", {}},
      {"MD set with mode control off", {.modeControl = false}, "MD3;", "", {}},
      {"MD set with mode control on", {.modeControl = true}, "MD3;", "", {{kRequestModeKey, '3', 0}}},
      {"MD set takes the first digit", {}, "MD72;", "", {{kRequestModeKey, '7', 0}}},
      // VFO buttons.
      {"FN0", {}, "FN0;", "", {{kRequestPressVfo, 0, 0}}},
      {"FN1", {}, "FN1;", "", {{kRequestPressVfo, 1, 0}}},
      {"FN2", {}, "FN2;", "", {}},
      {"FN query", {}, "FN;", "", {}},
      {"FR query A", {.activeVfo = 0}, "FR;", "FR0;", {}},
      {"FR query B", {.activeVfo = 1}, "FR;", "FR1;", {}},
      {"FR1 set", {}, "FR1;", "", {{kRequestPressVfo, 1, 0}}},
      {"FR first digit", {}, "FR05;", "", {{kRequestPressVfo, 0, 0}}},
      // Transmit mutes the VRX; the reply still says receive.
      {"TX", {}, "TX;", "TX0;", {{kRequestTransmit, 1, 0}}},
      {"TX with parameter", {}, "TX1;", "TX0;", {{kRequestTransmit, 1, 0}}},
      {"RX", {.transmitting = true}, "RX;", "RX0;", {{kRequestTransmit, 0, 0}}},
      {"TX then RX", {}, "TX;RX;", "TX0;RX0;", {{kRequestTransmit, 1, 0}, {kRequestTransmit, 0, 0}}},
      // Fixed answers.
      {"EX menu", {}, "EX0450000;", "EX04500000;", {}},
      {"EX other menu", {}, "EX0450001;", "", {}},
      {"EX query", {}, "EX;", "", {}},
      {"canned with parameter", {}, "AI1;PS0;", "", {}},
      {"BY with parameter", {}, "BY5;", "BY00;", {}},
  };
  // Replies and requests are drained after each case, so a failing case cannot leave output that
  // shows up in the next one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Apply(c.state);
    cat_.Feed(c.in);
    EXPECT_EQ(cat_.TakeReplies(), c.out);
    EXPECT_EQ(TakeRequests(), c.requests);
  }
}

// The IF reply is fixed-width: 11 frequency digits from offset 2, five spaces, "+0000", then
// single characters at 28 (transmit), 29 (mode) and 30 (VFO), ending in a space and ';'.
TEST_F(CatServer, IfReplyHasTheFixedLayout) {
  Apply({.vfoBHz = 14230000.0, .activeVfo = 1, .mode = kModeUsb});
  cat_.Feed("IF;");
  const std::string reply = cat_.TakeReplies();
  // From the layout, 2 + 11 + 5 + 5 + 5 + 1 + 1 + 1 + 5 + 1 + 1 = 38 characters.
  ASSERT_EQ(reply.size(), CAT_KWdecode::kIfReplyLength);
  EXPECT_EQ(reply.substr(2, 11), "00014230000");
  EXPECT_EQ(reply.substr(13, 5), "     ");
  EXPECT_EQ(reply.substr(18, 5), "+0000");
  // '0' means receiving, '2' is the digit for USB in KenwoodModeDigit, and the '1' that follows
  // means VFO B.
  EXPECT_EQ(reply[28], '0');
  EXPECT_EQ(reply[29], '2');
  EXPECT_EQ(reply[30], '1');
  EXPECT_EQ(reply.substr(36), " ;");
}

// Every command of the table, once as a query and once with the single digit 1.
struct SweepRow {
  // `query` is the reply to "XX;" and `withOne` the reply to "XX1;"; an empty string means no
  // reply is sent.
  const char* command;
  std::string query;
  std::string withOne;
  std::vector<Req> queryRequests;
  std::vector<Req> withOneRequests;
};

TEST_F(CatServer, EveryCommandAnswersAsDocumented) {
  // The default state gives VFO A at 3.5 MHz, USB (digit 2) and VFO A selected.
  const std::string ifReply = "IF" "00003500000" "     " "+0000" "00000" "0" "2" "0" "00000" " " ";";
  const std::vector<SweepRow> rows = {
      {"AC", "AC000;", "", {}, {}},
      {"AG", "", "AG1000;", {}, {}},
      {"AI", "AI0;", "", {}, {}},
      {"AN", "AN1;", "", {}, {}},
      {"BC", "BC0;", "", {}, {}},
      {"BY", "BY00;", "BY00;", {}, {}},
      {"CA", "CA0;", "", {}, {}},
      {"CN", "CN00;", "", {}, {}},
      {"CT", "CT0;", "", {}, {}},
      {"DL", "DL000;", "", {}, {}},
      {"EX", "", "", {}, {}},
      {"FA", "FA00003500000;", "", {}, {}},
      {"FB", "FB00007000000;", "", {}, {}},
      {"FN", "", "", {}, {{kRequestPressVfo, 1, 0}}},
      {"FR", "FR0;", "", {}, {{kRequestPressVfo, 1, 0}}},
      {"FS", "FS0;", "", {}, {}},
      {"FT", "FT0;", "", {}, {}},
      {"FW", "FW0000;", "", {}, {}},
      {"GT", "GT002;", "", {}, {}},
      {"IF", ifReply, ifReply, {}, {}},
      {"IS", "IS+0000;", "", {}, {}},
      {"KS", "KS010;", "", {}, {}},
      {"LK", "LK00;", "", {}, {}},
      {"MD", "MD2;", "", {}, {{kRequestModeKey, '1', 0}}},
      {"MF", "MF0;", "", {}, {}},
      {"MG", "MG050;", "", {}, {}},
      {"ML", "ML000;", "", {}, {}},
      {"NB", "NB0;", "", {}, {}},
      {"NL", "NL001;", "", {}, {}},
      {"NR", "NR0;", "", {}, {}},
      {"PA", "PA00;", "", {}, {}},
      {"PC", "PC020;", "", {}, {}},
      {"PL", "PL050050;", "", {}, {}},
      {"PR", "PR0;", "", {}, {}},
      {"PS", "PS1;", "", {}, {}},
      {"QR", "QR00;", "", {}, {}},
      {"RA", "RA0000;", "", {}, {}},
      {"RG", "RG050;", "", {}, {}},
      {"RL", "RL00;", "", {}, {}},
      {"RM", "RM10000;", "", {}, {}},
      {"RX", "RX0;", "RX0;", {{kRequestTransmit, 0, 0}}, {{kRequestTransmit, 0, 0}}},
      {"SD", "SD0000;", "", {}, {}},
      {"SH", "SH00;", "", {}, {}},
      {"SL", "SL00;", "", {}, {}},
      {"SM", "", "SM00000;", {}, {}},
      {"SQ", "", "SQ1000;", {}, {}},
      {"TN", "TN00;", "", {}, {}},
      {"TO", "TO0;", "", {}, {}},
      {"TS", "TS0;", "", {}, {}},
      {"TX", "TX0;", "TX0;", {{kRequestTransmit, 1, 0}}, {{kRequestTransmit, 1, 0}}},
      {"VD", "VD0000;", "", {}, {}},
      {"VG", "VG000;", "", {}, {}},
      {"VV", "", "", {{kRequestSetVfoFrequency, 0, 7000000}}, {{kRequestSetVfoFrequency, 0, 7000000}}},
      {"VX", "VX0;", "", {}, {}},
  };
  // The count is pinned because the sweep below treats every pair not listed here as unknown: 26 ×
  // 26 − 54 = 622 pairs.
  ASSERT_EQ(rows.size(), 54u);
  // All rows run against the default state; only requests are checked, and they are drained, never
  // applied.
  Apply({});
  for (const auto& row : rows) {
    SCOPED_TRACE(row.command);
    cat_.Feed(std::string(row.command) + ";");
    EXPECT_EQ(cat_.TakeReplies(), row.query);
    EXPECT_EQ(TakeRequests(), row.queryRequests);
    // The same command again with a single digit 1, which for FN, FR and MD turns the query into a
    // set request.
    cat_.Feed(std::string(row.command) + "1;");
    EXPECT_EQ(cat_.TakeReplies(), row.withOne);
    EXPECT_EQ(TakeRequests(), row.withOneRequests);
  }
  // Every other pair is unknown, with or without digits.
  for (char a = 'A'; a <= 'Z'; ++a) {
    for (char b = 'A'; b <= 'Z'; ++b) {
      const std::string pair{a, b};
      // Compares a std::string with the row's const char*, which matches on contents.
      const bool known = std::any_of(rows.begin(), rows.end(), [&](const SweepRow& r) { return pair == r.command; });
      if (known) continue;
      SCOPED_TRACE(pair);
      // Each unknown pair goes in twice, bare and with a digit, and must be answered "?;" both
      // times with no request posted.
      cat_.Feed(pair + ";" + pair + "0;");
      EXPECT_EQ(cat_.TakeReplies(), "?;?;");
      EXPECT_TRUE(TakeRequests().empty());
    }
  }
}

// A command split over several port reads is decoded as if it came in one piece.
TEST_F(CatServer, SameResultForAnySplitOfTheInput) {
  // Mixes valid queries and sets with inputs the parser must discard (IFXYZ, "F A", BY with 40
  // digits, which is over the 32-digit limit) and CR LF, so the split points fall inside every
  // kind of command.
  const std::string script =
      "FA;fb;IF;AG0;AG0128;SM0;IS+0000;FA00007074000;MD;MD3;TX;IF;RX;FR;FN1;VV;"
      "ID;IFXYZ;EX0450000;SQ5;F A;BY" + std::string(40, '1') + ";PL;\r\nKS;";
  Apply({.vfoAHz = 3573000.0, .vfoBHz = 10136000.0, .mode = kModeLsb, .afPosition = 150});

  // Feeding the whole script at once gives the reference that every split round must match.
  cat_.Feed(script);
  const std::string wholeReplies = cat_.TakeReplies();
  const std::vector<Req> wholeRequests = TakeRequests();
  ASSERT_FALSE(wholeReplies.empty());
  ASSERT_FALSE(wholeRequests.empty());

  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    // Round 0 feeds a single byte at a time; the later rounds use random pieces of 1 to 9 bytes.
    std::uniform_int_distribution<std::size_t> pieceLength(1, round == 0 ? 1 : 9);
    std::string replies;
    for (std::size_t at = 0; at < script.size();) {
      // Clamped so the last piece ends at the end of the script.
      const std::size_t n = std::min(pieceLength(rng), script.size() - at);
      cat_.Feed(std::string_view(script).substr(at, n));
      // Replies are taken after every piece, so a TakeReplies call made while a command is still
      // partial must leave that command intact.
      replies += cat_.TakeReplies();
      at += n;
    }
    EXPECT_EQ(replies, wholeReplies);
    // Requests are drained once per round and must equal the single-feed run's list exactly, order
    // included.
    EXPECT_EQ(TakeRequests(), wholeRequests);
  }
}

// Without ResetParser the two feeds would join into "FA00007074000;" and post a set request; after
// it, the leftover "74000;" starts with digits and forms no command.
TEST_F(CatServer, HalfCommandIsDiscardedByResetParser) {
  cat_.Feed("FA000070");
  cat_.ResetParser();
  cat_.Feed("74000;FB;");
  EXPECT_EQ(cat_.TakeReplies(), "FB00007000000;");
  EXPECT_TRUE(TakeRequests().empty());
}

// When the client stops reading, replies that do not fit are dropped whole.
TEST_F(CatServer, FullOutputDropsWholeReplies) {
  Apply({});
  // 300 IF replies of 38 bytes come to 11400 bytes; the test requires that they do not all fit.
  constexpr int kQueries = 300;
  std::string queries;
  for (int i = 0; i < kQueries; ++i) queries += "IF;";
  cat_.Feed(queries);
  const std::string out = cat_.TakeReplies();
  const std::size_t sent = out.size() / CAT_KWdecode::kIfReplyLength;
  // The output has no partial reply: its length is a whole number of IF replies.
  ASSERT_EQ(out.size() % CAT_KWdecode::kIfReplyLength, 0u);
  ASSERT_GT(sent, 0u);
  ASSERT_LT(sent, static_cast<std::size_t>(kQueries));
  // The output never exceeds one byte below the serial ring size.
  EXPECT_LE(out.size(), static_cast<std::size_t>(CATserial::kRingBytes - 1));
  for (std::size_t i = 0; i < sent; ++i) {
    EXPECT_EQ(out.compare(i * CAT_KWdecode::kIfReplyLength, 2, "IF"), 0) << "reply " << i;
  }
  // Every query whose reply was not sent is counted once as dropped.
  EXPECT_EQ(cat_.DroppedReplies(), kQueries - sent);
  // Room again: the next query is answered in full.
  cat_.Feed("FA;");
  // TakeReplies has just emptied the output, so the next reply fits again.
  EXPECT_EQ(cat_.TakeReplies(), "FA00003500000;");
}

// The mapping is not symmetric. AM, SAM, switching and the unknown mode -1 all give '5', but '5'
// reads back as AM; '6', '7' and '9' read as USB, CW and LSB; any other character, such as 'A' or
// a space, reads as AM.
TEST(KenwoodModes, DigitsBothWays) {
  struct ModeRow {
    int mode;
    char digit;
  };
  const ModeRow toDigit[] = {
      {kModeAm, '5'},  {kModeSam, '5'}, {kModeFm, '4'},   {kModeLsb, '1'},      {kModeUsb, '2'},
      {kModeDsb, '0'}, {kModeCw, '3'},  {kModeUser, '8'}, {kModeSwitching, '5'}, {-1, '5'},
  };
  for (const auto& r : toDigit) EXPECT_EQ(KenwoodModeDigit(r.mode), r.digit) << "mode " << r.mode;

  const ModeRow fromDigit[] = {
      {kModeAm, '0'},  {kModeLsb, '1'}, {kModeUsb, '2'}, {kModeCw, '3'}, {kModeFm, '4'}, {kModeAm, '5'},
      {kModeUsb, '6'}, {kModeCw, '7'},  {kModeUser, '8'}, {kModeLsb, '9'}, {kModeAm, 'A'}, {kModeAm, ' '},
  };
  for (const auto& r : fromDigit) EXPECT_EQ(ModeForKenwoodDigit(r.digit), r.mode) << "digit " << r.digit;
}

TEST(CatBaudRates, IndexIsClampedToTheList) {
  // Indexes below 0 give the first rate and indexes past the end give the last, so both -3 and 0
  // give 1200, and both 9 and 12 give 128000.
  const std::pair<int, int> rows[] = {{-3, 1200}, {0, 1200}, {3, 9600}, {7, 57600}, {8, 115200}, {9, 128000}, {12, 128000}};
  for (const auto& [index, rate] : rows) EXPECT_EQ(CatBaudRateForIndex(index), rate) << "index " << index;
}

// server_ starts out null; Connect takes it by reference and creates or destroys the server
// according to the receiver's port setting.
class CatConnect : public ::testing::Test {
 protected:
  // Takes the receiver as a parameter because one test uses a second RXbase.
  std::vector<Req> TakeRequests(RXbase& vrx) {
    std::vector<Req> out;
    PostedRequest r;
    while (vrx.Requests().Take(r)) out.push_back({r.message, r.wParam, r.lParam});
    return out;
  }

  SampleHub hub_;
  ReceiverSettings settings_;
  StderrNotifier notifier_;
  RXbase vrx_{hub_, settings_, notifier_};
  std::unique_ptr<CAT_KWdecode> server_;
};

TEST_F(CatConnect, DisabledLeavesNoServer) {
  // An empty port setting disables CAT.
  vrx_.SetCatPort({});
  const auto result = CAT_KWdecode::Connect(vrx_, server_);
  EXPECT_EQ(server_, nullptr);
  EXPECT_EQ(result.status, "STATUS: NOT CONNECTED");
  EXPECT_TRUE(result.warning.empty());
  // With no server to tear down, no transmit release is posted, unlike the case below.
  EXPECT_TRUE(TakeRequests(vrx_).empty());
}

// Turning CAT off unkeys the VRX, also when the client's TX request is still queued.
TEST_F(CatConnect, TurningOffAlwaysReleasesTransmit) {
  // The release request comes whether or not the receiver was transmitting.
  for (const bool transmitting : {false, true}) {
    SCOPED_TRACE(transmitting);
    // The server is built directly, without any port, so that Connect has an existing server to
    // tear down.
    server_ = std::make_unique<CAT_KWdecode>(vrx_);
    vrx_.SetTransmitMute(transmitting);
    vrx_.SetCatPort({});
    const auto result = CAT_KWdecode::Connect(vrx_, server_);
    EXPECT_EQ(server_, nullptr);
    EXPECT_EQ(result.status, "STATUS: NOT CONNECTED");
    EXPECT_TRUE(result.warning.empty());
    // Exactly one request: transmit off.
    EXPECT_EQ(TakeRequests(vrx_), (std::vector<Req>{{kRequestTransmit, 0, 0}}));
  }
}

TEST_F(CatConnect, FailedOpenNamesTheVrx) {
  RXbase second(hub_, settings_, notifier_);
  // The second receiver gets index 1, which the warning text embeds.
  ASSERT_EQ(second.Index(), 1);
  for (RXbase* vrx : {&vrx_, &second}) {
    SCOPED_TRACE(vrx->Index());
    vrx->SetCatPort({true, "/nonexistent/zelvar-cat-port", 7});
    std::unique_ptr<CAT_KWdecode> server;
    const auto result = CAT_KWdecode::Connect(*vrx, server);
    EXPECT_EQ(server, nullptr);
    EXPECT_EQ(result.status, "STATUS: NOT CONNECTED");
    // The warning names the receiver and the path, adds the system error text for the missing
    // file, and ends with a newline.
    EXPECT_EQ(result.warning, "VRX#" + std::to_string(vrx->Index()) +
                                  ": The serial port /nonexistent/zelvar-cat-port cannot be opened: "
                                  "No such file or directory.\n");
  }
}

// Opens the client end of the server's pseudo-terminal, in raw mode (no echo, no line
// editing), so that bytes pass unchanged.
int OpenRawClient(const std::string& path) {
  // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0) return -1;
  termios t{};
  // If the attributes cannot be read, the descriptor is returned in whatever mode it already has.
  if (::tcgetattr(fd, &t) == 0) {
    ::cfmakeraw(&t);
    ::tcsetattr(fd, TCSANOW, &t);
  }
  return fd;
}

// Reads until `size` bytes have come or the port stays silent for 5 s.
std::string ReadReply(int fd, std::size_t size) {
  std::string got;
  while (got.size() < size) {
    pollfd p{fd, POLLIN, 0};
    // poll returns 0 on timeout and a negative value on error; either one ends the read with
    // whatever has arrived so far.
    if (::poll(&p, 1, 5000) <= 0) break;
    char buf[64];
    const ssize_t n = ::read(fd, buf, sizeof(buf));
    // End of file or a read error also stops the read, so the caller compares against a short
    // string instead of hanging.
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

TEST_F(CatConnect, ConnectsOnAPseudoTerminalAndAnswers) {
  // The path "pty" makes the server open a pseudo-terminal, whose client-side path PortPath then
  // reports.
  vrx_.SetCatPort({true, "pty", 7});
  vrx_.SetVfoHz(0, 14074000.0);
  const auto result = CAT_KWdecode::Connect(vrx_, server_);
  ASSERT_TRUE(result.warning.empty()) << result.warning;
  EXPECT_EQ(result.status, "STATUS: CONNECTED");
  ASSERT_NE(server_, nullptr);
  EXPECT_TRUE(server_->Connected());
  ASSERT_FALSE(server_->PortPath().empty());

  const int client = OpenRawClient(server_->PortPath());
  ASSERT_GE(client, 0) << server_->PortPath();
  // A lower-case query and a TX together; the TX request stays queued, because nothing drains it
  // before the teardown below.
  const std::string query = "fa;TX;";
  ASSERT_EQ(::write(client, query.data(), query.size()), static_cast<ssize_t>(query.size()));
  // TX is answered "TX0;", that is, receive, as in the single-command cases.
  const std::string expected = "FA00014074000;TX0;";
  EXPECT_EQ(ReadReply(client, expected.size()), expected);
  ::close(client);

  // Turning CAT off while keyed by the client asks the VRX to receive again.
  vrx_.SetTransmitMute(true);  // what the control model does with the TX request
  // Disables CAT while the receiver is marked as transmitting.
  vrx_.SetCatPort({});
  const auto off = CAT_KWdecode::Connect(vrx_, server_);
  EXPECT_EQ(server_, nullptr);
  EXPECT_EQ(off.status, "STATUS: NOT CONNECTED");
  // The client's earlier TX request comes first, followed by the release that turning CAT off
  // posts.
  EXPECT_EQ(TakeRequests(vrx_), (std::vector<Req>{{kRequestTransmit, 1, 0}, {kRequestTransmit, 0, 0}}));
}

}  // namespace
}  // namespace zv
