// The simulated receiver plugin as a host sees it: the built ExtIO_sim.so, dlopen'ed.
// The plugin reads ZELVAR_SIM_RATE at InitHW and ZELVAR_SIM_EVENTS at the first StartHW
// after InitHW, so each test sets them (setenv) before those calls.

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <chrono>
#include <complex>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "extio/extio_abi.h"
#include "support/signals.h"

namespace {

constexpr double kFullScale = 536870912.0;  // 2^29
constexpr auto kPatience = std::chrono::seconds(20);

// What the plugin's thread hands over, for the test thread to wait on.
struct Received {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<int> blockSizes;
  bool nullData = false;
  std::vector<std::complex<double>> lastBlock;  // full scale 1
  std::vector<int> notices;
};
Received* g_received = nullptr;

int Callback(int count, int status, float, void* data) {
  std::lock_guard lock(g_received->mutex);
  if (count < 0) {
    g_received->notices.push_back(status);
  } else {
    g_received->blockSizes.push_back(count);
    if (data == nullptr) {
      g_received->nullData = true;
    } else {
      const auto* pairs = static_cast<const std::int32_t*>(data);
      g_received->lastBlock.resize(static_cast<std::size_t>(count));
      for (int i = 0; i < count; ++i) g_received->lastBlock[i] = {pairs[2 * i] / kFullScale, pairs[2 * i + 1] / kFullScale};
    }
  }
  g_received->changed.notify_all();
  return 0;
}

class ExtioSim : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    handle_ = ::dlopen(ZV_EXTIO_SIM_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << ::dlerror();
  }
  static void TearDownTestSuite() {
    if (handle_ != nullptr) ::dlclose(handle_);
  }

  void SetUp() override {
    ASSERT_NE(handle_, nullptr);
    ::unsetenv("ZELVAR_SIM_RATE");
    ::unsetenv("ZELVAR_SIM_EVENTS");
    g_received = &received_;
  }
  void TearDown() override {
    Fn<ExtIoStopHw>("StopHW")();
    g_received = nullptr;
  }

  template <typename F>
  static F Fn(const char* name) {
    return reinterpret_cast<F>(::dlsym(handle_, name));
  }

  int Init() {
    char name[zv::extio::kNameBytes] = {}, model[zv::extio::kNameBytes] = {};
    int type = 0;
    EXPECT_TRUE(Fn<ExtIoInitHw>("InitHW")(name, model, type));
    EXPECT_STREQ(name, "Zelvar simulated receiver");
    EXPECT_STREQ(model, "SIM-1");
    EXPECT_TRUE(Fn<ExtIoOpenHw>("OpenHW")());
    Fn<ExtIoSetCallback>("SetCallback")(&Callback);
    return type;
  }

  // Waits (bounded) until `done` holds for what arrived; false when it never does.
  template <typename Pred>
  bool WaitFor(Pred done) {
    std::unique_lock lock(received_.mutex);
    return received_.changed.wait_for(lock, kPatience, [&] { return done(received_); });
  }

  // A whole block made after everything the test changed before calling this.
  std::vector<std::complex<double>> FreshBlock() {
    std::size_t seen = 0;
    {
      std::lock_guard lock(received_.mutex);
      seen = received_.blockSizes.size();
    }
    // The block being made while the change came in may still show the old state.
    EXPECT_TRUE(WaitFor([&](const Received& r) { return r.blockSizes.size() >= seen + 2; }));
    std::lock_guard lock(received_.mutex);
    return received_.lastBlock;
  }

  static inline void* handle_ = nullptr;
  Received received_;
};

TEST_F(ExtioSim, ExportsTheDriverEntryPoints) {
  for (const char* name : {"InitHW", "OpenHW", "CloseHW", "SetCallback", "GetStatus", "SetHWLO", "GetHWLO", "GetHWSR",
                           "StartHW", "StopHW", "TuneChanged", "GetTune", "IFLimitsChanged", "FiltersChanged",
                           "GetFilters"}) {
    EXPECT_NE(::dlsym(handle_, name), nullptr) << name;
  }
  EXPECT_EQ(Fn<ExtIoGetStatus>("GetStatus")(), 0);
}

TEST_F(ExtioSim, RateComesFromTheEnvironmentAtInitHw) {
  struct Case {
    const char* value;  // nullptr: unset
    long rateSps;
  } cases[] = {{nullptr, 250000},   {"2048000", 2048000}, {"48000", 48000},   {"12", 250000},
               {"2048000x", 250000}, {"abc", 250000},      {"20000000", 250000}};
  for (const Case& c : cases) {
    if (c.value != nullptr) {
      ::setenv("ZELVAR_SIM_RATE", c.value, 1);
    } else {
      ::unsetenv("ZELVAR_SIM_RATE");
    }
    EXPECT_EQ(Init(), zv::extio::kTypeInt32);
    EXPECT_EQ(Fn<ExtIoGetHwSr>("GetHWSR")(), c.rateSps) << (c.value ? c.value : "unset");
  }
}

// Discriminator output (Hz) of a block, sample by sample.
std::vector<double> InstantaneousHz(const std::vector<std::complex<double>>& x, double rateSps) {
  std::vector<double> f;
  for (std::size_t n = 1; n < x.size(); ++n) f.push_back(std::arg(x[n] * std::conj(x[n - 1])) * rateSps / (2.0 * std::numbers::pi));
  return f;
}

TEST_F(ExtioSim, BlocksCarryTheBandAroundTheLo) {
  constexpr double kRate = 250000.0;
  Init();
  Fn<ExtIoSetHwLo>("SetHWLO")(7100000);
  const int pairs = Fn<ExtIoStartHw>("StartHW")(7100000);
  EXPECT_EQ(pairs, 4096);

  std::vector<std::complex<double>> x = FreshBlock();
  ASSERT_EQ(x.size(), static_cast<std::size_t>(pairs));
  EXPECT_NEAR(zv::test::ToneAmplitude(x.data(), x.size(), -20000.0, kRate), 0.1, 0.003) << "AM carrier, 7080 kHz";
  EXPECT_NEAR(zv::test::ToneAmplitude(x.data(), x.size(), 6500.0, kRate), 0.1, 0.003) << "USB tone, 7106.5 kHz";

  EXPECT_EQ(Fn<ExtIoSetHwLo>("SetHWLO")(7700000), 0);
  EXPECT_EQ(Fn<ExtIoGetHwLo>("GetHWLO")(), 7700000);
  x = FreshBlock();
  ASSERT_EQ(x.size(), static_cast<std::size_t>(pairs));
  // The broadcast carrier sits at 0: its constant envelope, its mean frequency 0 and its
  // 19 kHz pilot swinging the frequency by 9 % of 75 kHz.
  for (const auto& v : x) ASSERT_NEAR(std::abs(v), 0.25, 1e-3);
  const std::vector<double> f = InstantaneousHz(x, kRate);
  double mean = 0.0;
  for (double v : f) mean += v / f.size();
  EXPECT_NEAR(mean, 0.0, 2000.0);
  EXPECT_NEAR(zv::test::ToneAmplitude(f.data(), f.size(), 19000.0, kRate), 0.09 * 75000.0, 400.0);

  std::lock_guard lock(received_.mutex);
  EXPECT_FALSE(received_.nullData);
  for (int size : received_.blockSizes) ASSERT_EQ(size, pairs);
}

TEST_F(ExtioSim, NoCallbackAfterStopHwReturns) {
  ::setenv("ZELVAR_SIM_RATE", "2048000", 1);
  Init();
  EXPECT_EQ(Fn<ExtIoStartHw>("StartHW")(7100000), 32768);
  ASSERT_TRUE(WaitFor([](const Received& r) { return r.blockSizes.size() >= 3; }));
  Fn<ExtIoStopHw>("StopHW")();
  std::size_t atStop = 0;
  {
    std::lock_guard lock(received_.mutex);
    atStop = received_.blockSizes.size();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // ten block periods
  std::lock_guard lock(received_.mutex);
  EXPECT_EQ(received_.blockSizes.size(), atStop);
}

TEST_F(ExtioSim, ScheduledNoticesArriveInOrderOnce) {
  ::setenv("ZELVAR_SIM_EVENTS", "0.3:unlock,0.1:lock,0.2:lo=7700000,bad,0.25:rate=2048000,0.4:stop,0.5:start", 1);
  Init();
  const int pairs = Fn<ExtIoStartHw>("StartHW")(7100000);
  const std::vector<int> expected = {zv::extio::kStatusLockLo,  zv::extio::kStatusLoChanged,
                                     zv::extio::kStatusSampleRateChanged, zv::extio::kStatusUnlockLo,
                                     zv::extio::kStatusStop,    zv::extio::kStatusStart};
  ASSERT_TRUE(WaitFor([&](const Received& r) { return r.notices.size() >= expected.size(); }));
  EXPECT_EQ(Fn<ExtIoGetHwLo>("GetHWLO")(), 7700000);
  EXPECT_EQ(Fn<ExtIoGetHwSr>("GetHWSR")(), 2048000);

  // A host restarting the driver in answer does not get the notices again.
  Fn<ExtIoStopHw>("StopHW")();
  Fn<ExtIoStartHw>("StartHW")(7700000);
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  std::lock_guard lock(received_.mutex);
  EXPECT_EQ(received_.notices, expected);
  for (std::size_t i = 0; i < received_.blockSizes.size(); ++i) {
    // Blocks of the first run keep its size across the rate change; the restart picks the
    // size for the new rate.
    ASSERT_TRUE(received_.blockSizes[i] == pairs || received_.blockSizes[i] == 32768) << i;
  }
}

}  // namespace
