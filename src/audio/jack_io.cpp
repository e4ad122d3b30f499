#include "audio/jack_io.h"

#include <jack/jack.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace zv {
namespace {

// Servers listed at most, as the driver choice shows them.
constexpr std::size_t kMaxServers = 16;
// Where jackd puts its sockets ("jack_<server>_<uid>_0").
constexpr const char* kJackSocketDir = "/dev/shm";
constexpr const char* kPortNames[4] = {"in_i", "in_q", "out_left", "out_right"};

// 24-bit full scale and back.
constexpr float kToInt24 = 8388608.0f;
constexpr float kFromInt24 = 1.0f / 8388608.0f;
constexpr float kMaxInt24 = 8388607.0f;

std::string DefaultServerName() {
  const char* env = std::getenv("JACK_DEFAULT_SERVER");
  return env != nullptr && *env != '\0' ? env : "default";
}

jack_client_t* OpenClient(const std::string& clientName, const std::string& serverName) {
  jack_status_t status{};
  return jack_client_open(clientName.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                          &status, serverName.c_str());
}

void Int24ToFloat32(const std::int32_t* src, float* dst, int n) noexcept {
  for (int k = 0; k < n; ++k) dst[k] = static_cast<float>(src[k]) * kFromInt24;
}

}  // namespace

void Float32ToInt24(const float* src, std::int32_t* dst, int n) noexcept {
  for (int k = 0; k < n; ++k) {
    // A NaN would pass the clamp untouched, and lrintf(NaN) is whatever the CPU makes of
    // it: a port carrying garbage must give silence, not a full-scale spike.
    if (std::isnan(src[k])) {
      dst[k] = 0;
      continue;
    }
    const float v = std::clamp(src[k] * kToInt24, -kToInt24, kMaxInt24);
    dst[k] = static_cast<std::int32_t>(std::lrintf(v));
  }
}

struct JackIo::Client {
  jack_client_t* handle = nullptr;
  jack_port_t* ports[4] = {};
};

JackIo::JackIo(Notifier& notifier, std::string clientName)
    : notifier_(notifier), clientName_(std::move(clientName)) {
  // libjack prints every refused connection (each server probed that is not running) on
  // stderr; what failed reaches the user through our own messages instead.
  jack_set_error_function([](const char*) {});
  jack_set_info_function([](const char*) {});
}

JackIo::~JackIo() { Release(); }

std::vector<std::string> JackIo::DriverNames() {
  std::vector<std::string> candidates{DefaultServerName()};
  const std::string suffix = "_" + std::to_string(::getuid()) + "_0";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(kJackSocketDir, error)) {
    const std::string file = entry.path().filename().string();
    if (!entry.is_socket(error) || file.rfind("jack_", 0) != 0 || file.size() <= 5 + suffix.size() ||
        file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0) {
      continue;
    }
    std::string name = file.substr(5, file.size() - 5 - suffix.size());
    if (std::find(candidates.begin(), candidates.end(), name) == candidates.end()) {
      candidates.push_back(std::move(name));
    }
  }
  // A socket may outlive a server that crashed: list only the servers that answer.
  std::vector<std::string> names;
  for (const std::string& name : candidates) {
    if (names.size() == kMaxServers) break;
    if (jack_client_t* probe = OpenClient(clientName_ + "-probe", name)) {
      jack_client_close(probe);
      names.push_back(name);
    }
  }
  return names;
}

bool JackIo::Load(const std::string& name) {
  Release();
  auto client = std::make_unique<Client>();
  client->handle = OpenClient(clientName_, name.empty() ? DefaultServerName() : name);
  if (client->handle == nullptr) {
    notifier_.ShowError("Unable to load the currently selected JACK server...");
    return false;
  }
  if (jack_set_process_callback(client->handle, &JackIo::Process, this) != 0 ||
      jack_set_xrun_callback(client->handle, &JackIo::Xrun, this) != 0) {
    notifier_.ShowError("Unable to initialize the JACK server");
    jack_client_close(client->handle);
    return false;
  }
  serverRateSps_ = jack_get_sample_rate(client->handle);
  client_ = std::move(client);
  return true;
}

bool JackIo::SupportsRate(double rateSps) const {
  return client_ != nullptr && std::abs(rateSps - serverRateSps_) < 0.5;
}

bool JackIo::CreateBuffers() {
  if (client_ == nullptr) return false;
  bool ok = true;
  for (int p = 0; p < 4 && ok; ++p) {
    const unsigned long flags = p < 2 ? JackPortIsInput : JackPortIsOutput;
    client_->ports[p] = jack_port_register(client_->handle, kPortNames[p], JACK_DEFAULT_AUDIO_TYPE, flags, 0);
    ok = client_->ports[p] != nullptr;
  }
  if (!ok) {
    notifier_.ShowError("Error when creating buffers...");
    Release();
    return false;
  }
  inI_ = std::make_unique<TFRing>(kRingSamples);
  inQ_ = std::make_unique<TFRing>(kRingSamples);
  outLeft_ = std::make_unique<TFRing>(kRingSamples);
  outRight_ = std::make_unique<TFRing>(kRingSamples);
  writtenSamples_.store(0);
  takenBlocks_.store(0);
  return true;
}

bool JackIo::Start(AutoResetEvent* dataEvent) {
  if (client_ == nullptr || inI_ == nullptr) return false;
  dataEvent_ = dataEvent;
  cycles_.store(0);
  xruns_.store(0);
  refusedPeriods_.store(0);
  if (jack_activate(client_->handle) != 0) {
    notifier_.ShowError("Error when starting JACK...");
    Release();
    return false;
  }
  active_ = true;
  // Like a sound card's first two channels: the first two physical ports each way. A
  // server without them (or a user who patches by hand) leaves ours unconnected.
  const char** capture = jack_get_ports(client_->handle, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                        JackPortIsPhysical | JackPortIsOutput);
  const char** playback = jack_get_ports(client_->handle, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                         JackPortIsPhysical | JackPortIsInput);
  for (int k = 0; k < 2; ++k) {
    if (capture != nullptr && capture[0] != nullptr && (k == 0 || capture[1] != nullptr)) {
      jack_connect(client_->handle, capture[k], jack_port_name(client_->ports[k]));
    }
    if (playback != nullptr && playback[0] != nullptr && (k == 0 || playback[1] != nullptr)) {
      jack_connect(client_->handle, jack_port_name(client_->ports[2 + k]), playback[k]);
    }
  }
  jack_free(capture);
  jack_free(playback);
  return true;
}

void JackIo::Stop() {
  if (client_ != nullptr && active_) jack_deactivate(client_->handle);
  active_ = false;
}

void JackIo::Release() {
  Stop();
  if (client_ != nullptr) {
    jack_client_close(client_->handle);
    client_.reset();
  }
  inI_.reset();
  inQ_.reset();
  outLeft_.reset();
  outRight_.reset();
  writtenSamples_.store(0);
  takenBlocks_.store(0);
  dataEvent_ = nullptr;
  serverRateSps_ = 0.0;
}

int JackIo::InputLatency() const {
  if (client_ == nullptr || client_->ports[0] == nullptr) return 0;
  jack_latency_range_t range{};
  jack_port_get_latency_range(client_->ports[0], JackCaptureLatency, &range);
  return static_cast<int>(range.max);
}

int JackIo::OutputLatency() const {
  if (client_ == nullptr || client_->ports[2] == nullptr) return 0;
  jack_latency_range_t range{};
  jack_port_get_latency_range(client_->ports[2], JackPlaybackLatency, &range);
  return static_cast<int>(range.max);
}

int JackIo::Period() const noexcept {
  return client_ != nullptr ? static_cast<int>(jack_get_buffer_size(client_->handle)) : 0;
}

std::string JackIo::PortName(Port port) const {
  const int p = static_cast<int>(port);
  if (client_ == nullptr || client_->ports[p] == nullptr) return {};
  return jack_port_name(client_->ports[p]);
}

int JackIo::Process(std::uint32_t frames, void* self) noexcept {
  auto* io = static_cast<JackIo*>(self);
  jack_port_t* const* ports = io->client_->ports;
  io->BufferSwitch(static_cast<const float*>(jack_port_get_buffer(ports[0], frames)),
                   static_cast<const float*>(jack_port_get_buffer(ports[1], frames)),
                   static_cast<float*>(jack_port_get_buffer(ports[2], frames)),
                   static_cast<float*>(jack_port_get_buffer(ports[3], frames)), static_cast<int>(frames));
  return 0;
}

int JackIo::Xrun(void* self) noexcept {
  static_cast<JackIo*>(self)->xruns_.fetch_add(1, std::memory_order_release);
  return 0;
}

std::uint64_t JackIo::LostInputPeriods() const noexcept {
  return Xruns() + refusedPeriods_.load(std::memory_order_relaxed);
}

void JackIo::BufferSwitch(const float* inI, const float* inQ, float* outLeft, float* outRight,
                          int frames) noexcept {
  // Both channels are checked: VRX 0 may be between writing its left and its right block.
  if (outLeft_->Count() < frames || outRight_->Count() < frames) {
    std::memset(outLeft, 0, sizeof(float) * static_cast<std::size_t>(frames));
    std::memset(outRight, 0, sizeof(float) * static_cast<std::size_t>(frames));
  } else {
    outLeft_->Read(outLeft, frames);
    outRight_->Read(outRight, frames);
  }
  // A reader far behind loses the newest input (a whole period refused) rather than having
  // unread samples overwritten. Room is checked in both rings before either is written:
  // the reader empties I before Q, so I alone may have room for a moment, and writing it
  // alone would put I a period ahead of Q for good. The reader only frees space, so room
  // seen here is still there for the writes. Counted after both: a block counted is there
  // in both rings.
  if (inI_->Room() >= frames && inQ_->Room() >= frames) {
    inI_->Write(inI, frames);
    inQ_->Write(inQ, frames);
    writtenSamples_.fetch_add(static_cast<std::uint64_t>(frames), std::memory_order_release);
  } else {
    refusedPeriods_.fetch_add(1, std::memory_order_relaxed);
  }
  cycles_.fetch_add(1, std::memory_order_release);
  if (PendingBlocks() > 0 && dataEvent_ != nullptr) dataEvent_->Set();
}

bool JackIo::TakeBlock() noexcept {
  // Only the reader takes, so a block seen pending stays pending until taken here.
  if (PendingBlocks() < 1) return false;
  takenBlocks_.fetch_add(1, std::memory_order_release);
  return true;
}

bool JackIo::ReadInput(std::int32_t* i, std::int32_t* q) noexcept {
  if (inI_ == nullptr || inQ_->Count() < kBlock || inI_->Count() < kBlock) return false;
  inI_->Read(readI_.data(), kBlock);
  inQ_->Read(readQ_.data(), kBlock);
  Float32ToInt24(readI_.data(), i, kBlock);
  Float32ToInt24(readQ_.data(), q, kBlock);
  return true;
}

bool JackIo::WriteOutput(const std::int32_t* left, const std::int32_t* right) noexcept {
  if (outLeft_ == nullptr) return false;
  // Both or neither, so the channels stay aligned.
  const int room = std::min(outLeft_->Room(), outRight_->Room());
  if (room < kBlock) return false;
  Int24ToFloat32(left, writeLeft_.data(), kBlock);
  Int24ToFloat32(right, writeRight_.data(), kBlock);
  outLeft_->Write(writeLeft_.data(), kBlock);
  outRight_->Write(writeRight_.data(), kBlock);
  return true;
}

}  // namespace zv
