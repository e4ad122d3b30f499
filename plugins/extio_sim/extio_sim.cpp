// ExtIO_sim: a simulated receiver behind the driver plugin interface, so the live input
// path can be tried and tested without hardware. It delivers the simulated band
// (signals/simulated_band.h: CW, AM, SSB and NFM stations around 7.1 MHz, an FM stereo
// station with RDS at 7.7 MHz) around its LO as 32-bit integer I/Q pairs (type 6, full
// scale 1.0 = 2^29), one block every block period, paced in real time on its own thread.
//
// Environment:
//   ZELVAR_SIM_RATE    sample rate in samples/s, 48000…10000000 (default 250000, also for
//                      anything unreadable or out of range); read at InitHW.
//   ZELVAR_SIM_EVENTS  status notices to send, for tests and demos: a comma-separated list
//                      of SECONDS:EVENT, SECONDS counted from StartHW, EVENT one of
//                        lock, unlock     notices 102, 103
//                        rate=N           switches to N samples/s, then notice 100
//                        lo=HZ            moves the LO to HZ, then notice 101
//                        stop, start      notices 108, 107 (the host decides what to do)
//                      Read at the first StartHW after InitHW; later StartHW calls go on with
//                      the same schedule (a notice is sent once, even when the host restarts
//                      the driver in answer to it). Entries it cannot read are reported on
//                      stderr and skipped.
// Notices reach the host through the callback with count −1 and the code in `status`. They
// come from a thread of their own, as a real driver's come from its panel: a "start" after
// a "stop" arrives while the host has the hardware stopped.
//
// Threads: the host calls in from its own thread while the generator and notice threads
// read the callback, LO and rate, so those are atomics. StopHW joins the generator thread:
// once it returns, no sample block comes; CloseHW and InitHW end the notices too.

#include <time.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <complex>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "extio/extio_abi.h"
#include "signals/simulated_band.h"

namespace {

constexpr long kDefaultRateSps = 250000;
constexpr long kMinRateSps = 48000;
constexpr long kMaxRateSps = 10000000;
constexpr long kMaxLoHz = 2000000000;
constexpr long kInitialLoHz = 7100000;
constexpr double kFullScale = 536870912.0;  // 2^29: the host shifts type 6 right by 6 to 24 bits
// Falling further behind than this, the pacing gives up the lost time instead of sending
// a burst of blocks to catch up.
constexpr std::int64_t kMaxLagBlocks = 4;

struct Event {
  double seconds;
  int status;
  long value;  // the rate or the LO for notices 100 and 101
};

long RateFromEnvironment() {
  const char* text = std::getenv("ZELVAR_SIM_RATE");
  if (text == nullptr) return kDefaultRateSps;
  char* end = nullptr;
  errno = 0;
  const long rate = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || rate < kMinRateSps || rate > kMaxRateSps) {
    return kDefaultRateSps;
  }
  return rate;
}

// One SECONDS:EVENT entry; false when it does not read as one.
bool ParseEvent(const std::string& entry, Event& event) {
  const std::size_t colon = entry.find(':');
  if (colon == std::string::npos) return false;
  char* end = nullptr;
  const std::string secondsText = entry.substr(0, colon);
  event.seconds = std::strtod(secondsText.c_str(), &end);
  if (end == secondsText.c_str() || *end != '\0' || !(event.seconds >= 0.0)) return false;
  const std::string what = entry.substr(colon + 1);
  event.value = 0;
  auto number = [&](const char* prefix, long low, long high) {
    const std::size_t n = std::strlen(prefix);
    if (what.compare(0, n, prefix) != 0) return false;
    char* e = nullptr;
    event.value = std::strtol(what.c_str() + n, &e, 10);
    return e != what.c_str() + n && *e == '\0' && event.value >= low && event.value <= high;
  };
  if (what == "lock") {
    event.status = zv::extio::kStatusLockLo;
  } else if (what == "unlock") {
    event.status = zv::extio::kStatusUnlockLo;
  } else if (what == "stop") {
    event.status = zv::extio::kStatusStop;
  } else if (what == "start") {
    event.status = zv::extio::kStatusStart;
  } else if (number("rate=", kMinRateSps, kMaxRateSps)) {
    event.status = zv::extio::kStatusSampleRateChanged;
  } else if (number("lo=", 0, kMaxLoHz)) {
    event.status = zv::extio::kStatusLoChanged;
  } else {
    return false;
  }
  return true;
}

std::vector<Event> EventsFromEnvironment() {
  std::vector<Event> events;
  const char* text = std::getenv("ZELVAR_SIM_EVENTS");
  if (text == nullptr) return events;
  const std::string all(text);
  for (std::size_t start = 0; start <= all.size();) {
    std::size_t comma = all.find(',', start);
    if (comma == std::string::npos) comma = all.size();
    const std::string entry = all.substr(start, comma - start);
    Event event{};
    if (ParseEvent(entry, event)) {
      events.push_back(event);
    } else if (!entry.empty()) {
      std::fprintf(stderr, "ExtIO_sim: ZELVAR_SIM_EVENTS: cannot read \"%s\", skipped\n", entry.c_str());
    }
    start = comma + 1;
  }
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.seconds < b.seconds; });
  return events;
}

// Complex pairs per callback: the multiple of 512 nearest to 16 ms of samples (4096 at
// 250000, 32768 at 2048000).
int BlockPairs(long rateSps) {
  const long blocks = std::lround(static_cast<double>(rateSps) * 0.016 / 512.0);
  return static_cast<int>(std::max(1L, blocks) * 512);
}

std::int64_t NowNs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Nanoseconds that `samples` last at rateSps, without overflow on long runs.
std::int64_t SamplesToNs(std::int64_t samples, long rateSps) {
  return samples / rateSps * 1000000000 + samples % rateSps * 1000000000 / rateSps;
}

void SleepUntilNs(std::int64_t deadlineNs) {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(deadlineNs / 1000000000);
  ts.tv_nsec = static_cast<long>(deadlineNs % 1000000000);
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

std::int32_t Saturate(float v) {
  const double scaled = std::clamp(static_cast<double>(v) * kFullScale, -2147483648.0, 2147483647.0);
  return static_cast<std::int32_t>(std::lrint(scaled));
}

class Simulator {
 public:
  ~Simulator() { Close(); }

  void Init() {
    Close();
    rateSps_ = RateFromEnvironment();
    std::lock_guard lock(scheduleMutex_);
    scheduleRead_ = false;
  }

  // CloseHW: no samples and no notices any more.
  void Close() {
    Stop();
    {
      std::lock_guard lock(scheduleMutex_);
      noticesEnd_ = true;
    }
    scheduleChanged_.notify_all();
    if (notices_.joinable()) notices_.join();
  }

  int Start() {
    Stop();
    {
      std::lock_guard lock(scheduleMutex_);
      if (!scheduleRead_) {
        events_ = EventsFromEnvironment();
        nextEvent_ = 0;
        scheduleStartNs_ = NowNs();
        scheduleRead_ = true;
        noticesEnd_ = false;
        if (!events_.empty()) notices_ = std::thread([this] { SendNotices(); });
      }
    }
    const int pairs = BlockPairs(rateSps_.load());
    running_.store(true);
    worker_ = std::thread([this, pairs] { Run(pairs); });
    return pairs;
  }

  void Stop() {
    running_.store(false);
    if (!worker_.joinable()) return;
    // Called from inside our own callback the thread cannot wait for itself; it ends
    // when the callback returns, and the next Start or Stop joins it.
    if (worker_.get_id() == std::this_thread::get_id()) return;
    worker_.join();
  }

  std::atomic<ExtIoCallback> callback{nullptr};
  std::atomic<long> loHz{kInitialLoHz};
  std::atomic<long> tuneHz{kInitialLoHz};
  std::atomic<int> loCut{0}, hiCut{0}, pitch{0};

  long RateSps() const { return rateSps_.load(); }

 private:
  void Notify(int status) {
    if (ExtIoCallback cb = callback.load()) cb(-1, status, 0.0f, nullptr);
  }

  // The notice thread: each notice at its time (from the first StartHW), whether the
  // generator runs or not; the rate and the LO change before the host hears of them.
  void SendNotices() {
    std::unique_lock lock(scheduleMutex_);
    while (nextEvent_ < events_.size()) {
      const Event e = events_[nextEvent_];
      const std::int64_t dueNs = scheduleStartNs_ + static_cast<std::int64_t>(e.seconds * 1e9);
      const auto wait = std::chrono::nanoseconds(std::max<std::int64_t>(0, dueNs - NowNs()));
      if (scheduleChanged_.wait_for(lock, wait, [this] { return noticesEnd_; })) return;
      if (NowNs() < dueNs) continue;
      ++nextEvent_;
      lock.unlock();
      if (e.status == zv::extio::kStatusSampleRateChanged) {
        rateSps_.store(e.value);
      } else if (e.status == zv::extio::kStatusLoChanged) {
        loHz.store(e.value);
      }
      Notify(e.status);
      lock.lock();
    }
  }

  void Run(int pairs) {
    try {
      long rate = rateSps_.load();
      zv::signals::SimulatedBand band(static_cast<double>(rate), static_cast<double>(loHz.load()));
      std::vector<std::complex<float>> iq(static_cast<std::size_t>(pairs));
      std::vector<std::int32_t> samples(2 * iq.size());
      // Block k is due at startNs + (k + 1) block periods, as a receiver's data would be:
      // absolute deadlines, so the pace never drifts.
      std::int64_t startNs = NowNs();
      std::int64_t blocks = 0;
      while (running_.load()) {
        if (const long newRate = rateSps_.load(); newRate != rate) {
          // The new pace starts from the last deadline kept at the old one.
          startNs += SamplesToNs(blocks * pairs, rate);
          blocks = 0;
          rate = newRate;
          band.SetRate(static_cast<double>(rate));
        }
        const double lo = static_cast<double>(loHz.load());
        if (lo != band.LoHz()) band.SetLo(lo);
        band.Generate(iq.data(), iq.size());
        for (std::size_t i = 0; i < iq.size(); ++i) {
          samples[2 * i] = Saturate(iq[i].real());
          samples[2 * i + 1] = Saturate(iq[i].imag());
        }

        const std::int64_t periodNs = SamplesToNs(pairs, rate);
        std::int64_t deadlineNs = startNs + SamplesToNs((blocks + 1) * pairs, rate);
        const std::int64_t now = NowNs();
        if (now - deadlineNs > kMaxLagBlocks * periodNs) {
          startNs = now - periodNs;  // give the lost time up
          blocks = 0;
          deadlineNs = now;
        }
        SleepUntilNs(deadlineNs);
        ++blocks;
        if (!running_.load()) break;
        if (ExtIoCallback cb = callback.load()) cb(pairs, 0, 0.0f, samples.data());
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "ExtIO_sim: the generator stopped: %s\n", e.what());
    }
  }

  std::atomic<long> rateSps_{kDefaultRateSps};
  std::atomic<bool> running_{false};
  std::thread worker_;

  std::mutex scheduleMutex_;
  std::condition_variable scheduleChanged_;
  std::thread notices_;
  bool noticesEnd_ = false;
  bool scheduleRead_ = false;
  std::vector<Event> events_;
  std::size_t nextEvent_ = 0;
  std::int64_t scheduleStartNs_ = 0;
};

Simulator& Sim() {
  static Simulator simulator;
  return simulator;
}

}  // namespace

// The driver entry points are all the library shows; exports.map hides the rest.
#define ZV_EXPORT __attribute__((visibility("default")))

extern "C" {

ZV_EXPORT bool InitHW(char* name, char* model, int& type) {
  std::snprintf(name, zv::extio::kNameBytes, "%s", "Zelvar simulated receiver");
  std::snprintf(model, zv::extio::kNameBytes, "%s", "SIM-1");
  type = zv::extio::kTypeInt32;
  Sim().Init();
  return true;
}

ZV_EXPORT bool OpenHW() { return true; }

ZV_EXPORT void CloseHW() { Sim().Close(); }

ZV_EXPORT void SetCallback(ExtIoCallback callback) { Sim().callback.store(callback); }

ZV_EXPORT int GetStatus() { return 0; }

ZV_EXPORT int SetHWLO(long freq) {
  Sim().loHz.store(std::clamp(freq, 0L, kMaxLoHz));
  return 0;
}

ZV_EXPORT long GetHWLO() { return Sim().loHz.load(); }

ZV_EXPORT long GetHWSR() { return Sim().RateSps(); }

ZV_EXPORT int StartHW(long freq) {
  SetHWLO(freq);
  return Sim().Start();
}

ZV_EXPORT void StopHW() { Sim().Stop(); }

ZV_EXPORT void TuneChanged(long freq) { Sim().tuneHz.store(freq); }

ZV_EXPORT long GetTune() { return Sim().tuneHz.load(); }

// The simulator has no IF filter to narrow: the whole band always comes through.
ZV_EXPORT void IFLimitsChanged(long, long) {}

ZV_EXPORT void FiltersChanged(int loCut, int hiCut, int pitch) {
  Sim().loCut.store(loCut);
  Sim().hiCut.store(hiCut);
  Sim().pitch.store(pitch);
}

ZV_EXPORT void GetFilters(int& loCut, int& hiCut, int& pitch) {
  loCut = Sim().loCut.load();
  hiCut = Sim().hiCut.load();
  pitch = Sim().pitch.load();
}

}  // extern "C"
