/*
 * Tests the copy-to-copy link: the encoding and range checks of the controller status record, the
 * packing of a copy number and VRX into one window handle, and live exchanges between a hub as
 * copy 0 and another as copy 1. Both hubs open in one temporary folder, and a bare CopyChannel
 * there stands in for a sender that writes whatever it likes. Rig requests reach the hub through
 * RecordingRigSink, and arrivals are awaited by polling the hub's State(), since messages land
 * asynchronously.
 */
#include "app/copy_hub.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <vector>

#include "support/temp_folder.h"
#include "support/waiting.h"

namespace zv {
namespace {

// Every field is set inside the ranges the decoder accepts, and frequency, S-meter and last value
// carry fractions, so the equality after a round trip shows none of them is cut.
Tmate2Status SomeStatus() {
  Tmate2Status s;
  s.frequencyHz = 7074000.5;
  s.vfo = 1;
  s.stepIndex = 15;
  s.mode = 4;
  s.samSideband = 2;
  s.fmSubMode = 3;
  s.sMeter = -73.25;
  s.stereo = true;
  s.nbOn = true;
  s.function = 4;
  s.edgeSelect = 1;
  s.stepLock = true;
  s.lastValue = 0.125f;
  s.valueChanged = true;
  s.colour = {255, 75, 7};
  return s;
}

// Each case spoils one field of a good status. The spoiled record is still encoded, so refusal is
// shown to happen when it is decoded.
TEST(CopyHubRecords, StatusRecordRoundTripsAndEveryFieldOutOfRangeIsRefused) {
  const Tmate2Status good = SomeStatus();
  const CopyDataRecord wire = EncodeTmate2Status(good);
  ASSERT_TRUE(DecodeTmate2Status(wire).has_value());
  EXPECT_EQ(*DecodeTmate2Status(wire), good);

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::function<void(Tmate2Status&)> spoil;
  };
  const std::vector<Case> cases = {
      {"step below 2", [](Tmate2Status& s) { s.stepIndex = 1; }},
      {"step above 15", [](Tmate2Status& s) { s.stepIndex = 16; }},
      {"frequency NaN", [&](Tmate2Status& s) { s.frequencyHz = nan; }},
      {"frequency negative", [](Tmate2Status& s) { s.frequencyHz = -1; }},
      {"frequency above 2 GHz", [](Tmate2Status& s) { s.frequencyHz = 2.1e9; }},
      {"S-meter infinite", [&](Tmate2Status& s) { s.sMeter = -inf; }},
      {"last value NaN", [](Tmate2Status& s) { s.lastValue = std::numeric_limits<float>::quiet_NaN(); }},
      {"VFO 2", [](Tmate2Status& s) { s.vfo = 2; }},
      {"mode 8 (switching)", [](Tmate2Status& s) { s.mode = 8; }},
      {"SAM sideband 3", [](Tmate2Status& s) { s.samSideband = 3; }},
      {"FM submode -1", [](Tmate2Status& s) { s.fmSubMode = -1; }},
      {"function 5", [](Tmate2Status& s) { s.function = 5; }},
      {"edge select 2", [](Tmate2Status& s) { s.edgeSelect = 2; }},
  };
  for (const Case& c : cases) {
    Tmate2Status s = good;
    c.spoil(s);
    EXPECT_FALSE(DecodeTmate2Status(EncodeTmate2Status(s)).has_value()) << c.name;
  }
  // These are offsets in the encoded record that the test treats as yes/no bytes. Writing 2 at any
  // one of them, with the rest of the record untouched, must make decoding fail.
  for (std::size_t at : {40u, 41u, 42u, 45u, 52u}) {
    CopyDataRecord r = wire;
    r[at] = 2;  // a yes/no byte is 0 or 1
    EXPECT_FALSE(DecodeTmate2Status(r).has_value()) << "flag byte at " << at;
  }
}

// The handle is (instance + 1) * 65536 + vrx, for instance 0 to 31 and vrx 0 to 15. For example,
// (31, 15) gives 2097152 + 15 = 2097167. Anything out of range gives 0, and parsing refuses 0,
// negatives, a value below 65536, vrx 16 and instance part 33.
TEST(CopyHubRecords, WindowHandlesNameOneCopyAndVrx) {
  EXPECT_EQ(RxWindowHandle(0, 0), 65536);
  EXPECT_EQ(RxWindowHandle(31, 15), 32 * 65536 + 15);
  EXPECT_EQ(RxWindowHandle(32, 0), 0);
  EXPECT_EQ(RxWindowHandle(0, 16), 0);
  EXPECT_EQ(RxWindowHandle(-1, 0), 0);
  const auto back = ParseRxWindowHandle(RxWindowHandle(7, 3));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->instance, 7);
  EXPECT_EQ(back->vrx, 3);
  for (std::int64_t bad : {std::int64_t{0}, std::int64_t{-65536}, std::int64_t{65535},
                           std::int64_t{65536 + 16}, std::int64_t{33} * 65536}) {
    EXPECT_FALSE(ParseRxWindowHandle(bad)) << bad;
  }
}

// Requests arrive while the test thread polls Requests(), so both sides lock mutex_. Requests()
// hands back a copy rather than the live vector.
class RecordingRigSink final : public RigRequestSink {
 public:
  void OnRigRequest(int rig, RigSyncCode code, std::int64_t value) override {
    std::lock_guard lock(mutex_);
    requests_.push_back({rig, code, value});
  }
  struct Request {
    int rig;
    RigSyncCode code;
    std::int64_t value;
  };
  std::vector<Request> Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Request> requests_;
};

// Open() returns an empty string on success. copy1_ finds copy 0 through the folder they share.
class CopyHubLink : public testing::Test {
 protected:
  test::TempFolder folder_{"zv_copyhub_"};
  CopyHub hub_{0, folder_.path()};
  CopyHub copy1_{1, folder_.path()};
  CopyChannel raw_{folder_.path()};  // a sender that writes whatever it likes

  void SetUp() override {
    ASSERT_EQ(hub_.Open(), "");
    ASSERT_EQ(copy1_.Open(), "");
  }
  std::uint64_t Refused() const { return hub_.State().refused; }
};

TEST_F(CopyHubLink, AnotherCopyReachesCopyZeroWithItsWindowAndItsRecord) {
  EXPECT_TRUE(copy1_.MasterFound());
  EXPECT_TRUE(copy1_.ReportActivated(3));
  EXPECT_TRUE(test::Eventually([&] { return hub_.State().lastActivated == RxWindowHandle(1, 3); }));
  EXPECT_TRUE(copy1_.ReportTmateAssigned(3, true));
  EXPECT_TRUE(test::Eventually([&] { return hub_.State().tmateAssigned == RxWindowHandle(1, 3); }));
  EXPECT_TRUE(copy1_.ReportTmateAssigned(3, false));
  EXPECT_TRUE(test::Eventually([&] { return hub_.State().tmateAssigned == 0; }));

  // The record is answered: taken by copy 0, refused by any other copy.
  EXPECT_TRUE(copy1_.SendTmate2Status(SomeStatus()));
  // This is checked without waiting, so the hub's state is already updated when SendTmate2Status
  // returns true.
  EXPECT_EQ(hub_.State().tmate2, SomeStatus());
  // A copy other than 0 answers such a record with 0. Refused() counts only copy 0's refusals, so
  // it stays at 0.
  EXPECT_EQ(raw_.SendCopyData("Zelvar Main 1", kTmate2StatusKind, 0, EncodeTmate2Status(SomeStatus()),
                              std::chrono::seconds(5)),
            std::optional<std::int64_t>(0));
  EXPECT_EQ(Refused(), 0u);
}

// Rig numbers start at 1, so rig 2 is held at index 1. Owner and used-by only change state, while
// frequency and VFO are passed to the sink, which makes two requests.
TEST_F(CopyHubLink, RigMessagesKeepTheOwnerAndPassRequestsOnOnlyWhenWellFormed) {
  RecordingRigSink sink;
  hub_.SetRigRequestSink(&sink);
  const std::int64_t owner = RxWindowHandle(1, 2);
  EXPECT_TRUE(copy1_.PostRigRequest(2, kRigOwner, owner));
  EXPECT_TRUE(copy1_.PostRigRequest(2, kRigUsedBy, 1 * 65536 + 2));
  EXPECT_TRUE(copy1_.PostRigRequest(2, kRigFrequencyA, 7074000));
  EXPECT_TRUE(copy1_.PostRigRequest(1, kRigVfo, 1));
  ASSERT_TRUE(test::Eventually([&] { return sink.Requests().size() == 2; }));
  EXPECT_EQ(hub_.State().rigOwner[1], owner);
  EXPECT_EQ(hub_.State().rigUsedBy[1], "Inst.#1 VRX#2");
  EXPECT_EQ(hub_.State().rigUsedBy[0], "Not used");
  EXPECT_EQ(sink.Requests()[0].value, 7074000);
  EXPECT_EQ(sink.Requests()[1].code, kRigVfo);

  // Each is refused and counted, and changes nothing.
  const AppMessages ids = RegisterAppMessages();
  struct Bad {
    const char* name;
    std::uint32_t id;
    std::int64_t wParam, lParam;
  };
  // For rig messages, lParam packs rig * 65536 + code; only rigs 1 and 2 are accepted here.
  const std::vector<Bad> bad = {
      {"rig 3", ids.rigSync, 7074000, 3 * 65536 + kRigFrequencyA},
      {"rig 0", ids.rigSync, 7074000, 0 * 65536 + kRigFrequencyA},
      {"frequency above the rig's range", ids.rigSync, kMaxRigFrequencyHz + 1, 65536 + kRigFrequencyA},
      {"negative frequency", ids.rigSync, -5, 65536 + kRigFrequencyB},
      {"transmit 2", ids.rigSync, 2, 65536 + kRigTransmit},
      {"unknown code 6", ids.rigSync, 0, 65536 + 6},
      {"owner that is no window", ids.rigSync, 12345, 65536 + kRigOwner},
      {"used by copy 40", ids.rigSync, 40 * 65536, 65536 + kRigUsedBy},
      {"Tmate code 5 to the hub", ids.tmate, 1, 5},
      {"activated with no window", ids.tmate, 0, kTmateActivated},
      {"assigned to a window that cannot be", ids.tmate, 65536 + 99, kTmateAssign},
      {"Tmate code with high bits", ids.tmate, owner, (std::int64_t{1} << 40) + kTmateActivated},
  };
  std::uint64_t refused = Refused();
  for (const Bad& b : bad) {
    ASSERT_TRUE(raw_.PostMessage("Zelvar Main 0", b.id, b.wParam, b.lParam)) << b.name;
    // Waiting for the counter to rise by exactly one ties each refusal to its own case rather than
    // to the total.
    EXPECT_TRUE(test::Eventually([&] { return Refused() == refused + 1; })) << b.name;
    refused = Refused();
  }
  // The refused messages neither reached the sink nor changed the stored owner or the last
  // activated window.
  EXPECT_EQ(sink.Requests().size(), 2u);
  EXPECT_EQ(hub_.State().rigOwner[1], owner);
  EXPECT_EQ(hub_.State().lastActivated, 0);

  // A record out of range is answered 0 and the last good one stays.
  EXPECT_TRUE(copy1_.SendTmate2Status(SomeStatus()));
  // Step 16 is out of range; copy 0 answers 0 and keeps the record sent just before.
  Tmate2Status spoiled = SomeStatus();
  spoiled.stepIndex = 16;
  EXPECT_EQ(raw_.SendCopyData("Zelvar Main 0", kTmate2StatusKind, 0, EncodeTmate2Status(spoiled),
                              std::chrono::seconds(5)),
            std::optional<std::int64_t>(0));
  EXPECT_EQ(hub_.State().tmate2, SomeStatus());

  // A deleted VRX's window is forgotten wherever the hub held it.
  hub_.ForgetWindow(owner);
  EXPECT_EQ(hub_.State().rigOwner[1], 0);
  EXPECT_EQ(hub_.State().rigUsedBy[1], "Not used");
  // sink is a local that dies at the end of the test, while hub_ lives on until teardown, so the
  // pointer is taken back first.
  hub_.SetRigRequestSink(nullptr);
}

TEST_F(CopyHubLink, WithoutCopyZeroNothingIsSentAndASecondListenerIsRefused) {
  // Copy 1 already listens in this folder, so Open reports the clash by caption instead of taking
  // over.
  CopyHub again{1, folder_.path()};
  EXPECT_NE(again.Open().find("already listens as \"Zelvar Main 1\""), std::string::npos);
  // Once copy 0 has closed, copy 1 finds no master, and each report and send returns false.
  hub_.Close();
  EXPECT_FALSE(copy1_.MasterFound());
  EXPECT_FALSE(copy1_.ReportActivated(0));
  EXPECT_FALSE(copy1_.SendTmate2Status(SomeStatus()));
}

}  // namespace
}  // namespace zv
