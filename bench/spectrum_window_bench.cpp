// The main spectrum window's cost, drawn offscreen by the window's own model and compositor:
//   compose   frames per second of one window (pass: waterfall scroll, FFT, display
//             mapping, waterfall line, composition) at two window sizes, the paint of the
//             finished frame on its own, and heap allocations per frame;
//   windows4  four windows at the default refresh on a 2 048 000 samples/s input, each on a
//             thread of its own as the receivers run them, with the GUI thread's paint of
//             each frame: the process's CPU time as a share of one core.
// Output: JSON lines. Usage: zv_spectrum_window_bench [seconds per case, default 3]

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "app/main_spectrum_model.h"
#include "app/rx_control_model.h"
#include "engine/input_engine.h"
#include "input/sample_hub.h"
#include "platform/notifier.h"
#include "ui/spectrum/main_spectrum_compositor.h"
#include "vrx/process_ff.h"
#include "vrx/rx_base.h"
#include "vrx/spectrum_history.h"

// Every heap allocation of the process goes through these while counting is on.
namespace {
std::atomic<bool> gCounting{false};
std::atomic<long long> gAllocations{0};
}  // namespace

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t n, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);

void* malloc(std::size_t size) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t size) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  *out = __libc_memalign(alignment, size);
  return *out != nullptr ? 0 : ENOMEM;
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_memalign(alignment, size);
}
}

namespace zv {
namespace {

constexpr double kRateSps = 2048000.0;
constexpr double kLoHz = 7100000.0;
constexpr int kWindows = 4;

using Clock = std::chrono::steady_clock;

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// Noise at −100 dBFS with a few carriers, so the trace and the waterfall have work to do.
void FillHistory(SpectrumHistory& history, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> g(0.0f, 1e-5f);
  std::vector<cf32> block(512);
  long long n = 0;
  for (int b = 0; b < 256; ++b) {
    for (cf32& v : block) {
      std::complex<double> s(g(rng), g(rng));
      for (double f : {-400000.0, 12000.0, 250000.0}) s += 0.01 * std::polar(1.0, 2.0 * M_PI * f * n / kRateSps);
      v = {static_cast<float>(s.real()), static_cast<float>(s.imag())};
      ++n;
    }
    history.Append(block.data(), block.size());
  }
}

// One receiver's main spectrum window without its QWidget: the model, the compositor and
// the image the screen would get.
struct OffscreenWindow {
  OffscreenWindow(InputEngine& engine, int vrx, RxControlShared& shared, QSize size)
      : control(engine, vrx, shared), model(engine, control), compositor(model.View(), model.Vrx()),
        screen(size, QImage::Format_ARGB32_Premultiplied) {
    model.Engine().SetPresenter(&compositor);
    model.SetVisible(true);
    model.Resize(size.width(), size.height());
    compositor.SetFrame(model.Frame(), 1.0);
    screen.fill(Qt::black);
    // The first pass makes the plan and clears the history for its size: fill it after.
    model.Engine().Run();
    FillHistory(model.Vrx().MainSpectrum(), static_cast<unsigned>(vrx) + 1);
  }
  ~OffscreenWindow() { model.Engine().SetPresenter(&model.View()); }
  void Paint() {
    QPainter p(&screen);
    compositor.Paint(p);
  }

  RxControlModel control;
  MainSpectrumModel model;
  MainSpectrumCompositor compositor;
  QImage screen;
};

void Report(const char* name, double secondsPerFrame, double extra, const char* extraName) {
  std::printf("{\"bench\":\"spectrum-window\",\"case\":\"%s\",\"ms_per_frame\":%.3f,\"fps\":%.1f,\"%s\":%.4f}\n", name,
              secondsPerFrame * 1e3, 1.0 / secondsPerFrame, extraName, extra);
  std::fflush(stdout);
}

// Frames of one window: each a whole pass of the spectrum thread (what a refresh costs).
// combined: "COMBO" with "SP Fill", the most drawing a frame does.
void ComposeCase(InputEngine& engine, RxControlShared& shared, QSize size, bool combined, double seconds) {
  OffscreenWindow w(engine, 0, shared, size);
  if (combined) {
    SpectrumSettingsRecord s(SpectrumWindowKind::kMain);
    s.displayMode = static_cast<int>(MainDisplayMode::kCombined);
    s.spectrumFill = true;
    w.model.ApplySettings(s);
    w.compositor.SetFrame(w.model.Frame(), 1.0);
  }
  for (int k = 0; k < 5; ++k) w.model.Engine().Run();  // plan, tables, pictures, first averages
  long long frames = 0;
  gAllocations.store(0);
  gCounting.store(true);
  const Clock::time_point start = Clock::now();
  Clock::time_point now = start;
  do {
    w.model.Engine().Run();
    ++frames;
    now = Clock::now();
  } while (std::chrono::duration<double>(now - start).count() < seconds);
  gCounting.store(false);
  const double perFrame = std::chrono::duration<double>(now - start).count() / static_cast<double>(frames);
  char name[64];
  std::snprintf(name, sizeof name, "pass %dx%d%s", size.width(), size.height(), combined ? " COMBO+fill" : "");
  Report(name, perFrame, static_cast<double>(gAllocations.load()) / static_cast<double>(frames), "allocations_per_frame");

  // The GUI thread's share: copying the finished frame and the waterfall to the screen.
  frames = 0;
  const Clock::time_point paintStart = Clock::now();
  do {
    w.Paint();
    ++frames;
    now = Clock::now();
  } while (std::chrono::duration<double>(now - paintStart).count() < seconds / 2);
  if (std::getenv("ZV_BENCH_SHOTS") != nullptr) w.screen.save(QString::fromLatin1(std::getenv("ZV_BENCH_SHOTS")) + QString::fromLatin1(name) + ".png");
  std::snprintf(name, sizeof name, "paint %dx%d%s", size.width(), size.height(), combined ? " COMBO+fill" : "");
  Report(name, std::chrono::duration<double>(now - paintStart).count() / static_cast<double>(frames), 0.0, "allocations_per_frame");
}

// Four windows refreshed at the default period on threads of their own, the "screen"
// painted after each frame: the process's CPU time over the wall time.
void FourWindowsCase(InputEngine& engine, RxControlShared& shared, double seconds) {
  std::vector<std::unique_ptr<OffscreenWindow>> windows;
  for (int k = 0; k < kWindows; ++k) windows.push_back(std::make_unique<OffscreenWindow>(engine, k, shared, QSize(1024, 600)));
  const RXbase::SpectrumRefresh refresh = engine.Vrx(0).MainSpectrumRefresh();
  const auto period = std::chrono::milliseconds(MainSpectrumPeriodMs(refresh.position, refresh.slow));
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  const double cpuStart = ProcessCpuSeconds();
  const Clock::time_point start = Clock::now();
  for (auto& w : windows) {
    threads.emplace_back([&stop, &w, period] {
      Clock::time_point next = Clock::now();
      while (!stop.load()) {
        next += period;
        std::this_thread::sleep_until(next);
        w->model.Engine().Run();
        w->Paint();
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop.store(true);
  for (std::thread& t : threads) t.join();
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const double share = (ProcessCpuSeconds() - cpuStart) / wall;
  std::printf("{\"bench\":\"spectrum-window\",\"case\":\"4 windows 1024x600, %d ms refresh, 2048000 samples/s\","
              "\"core_fraction\":%.4f}\n",
              static_cast<int>(period.count()), share);
}

}  // namespace
}  // namespace zv

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
  zv::StderrNotifier notifier;
  zv::InputEngine engine(notifier);
  while (engine.VrxCount() < zv::kWindows) engine.AddVrx();
  engine.SetLo(zv::kLoHz);
  engine.Hub().Open({zv::IqSourceKind::kSoundCard, 0, zv::IqSampleFormat::kInt24In32, 512, zv::kRateSps}, 16);
  engine.SetDeviceRate(zv::kRateSps);
  engine.UpdateInputRate();
  zv::RxControlShared shared;
  zv::ComposeCase(engine, shared, QSize(1024, 600), false, seconds);
  zv::ComposeCase(engine, shared, QSize(1920, 1024), false, seconds);
  zv::ComposeCase(engine, shared, QSize(1024, 600), true, seconds);
  zv::FourWindowsCase(engine, shared, seconds * 3);
  return 0;
}
