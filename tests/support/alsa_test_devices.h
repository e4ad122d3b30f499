#pragma once

// The ALSA devices of tests/audio/asoundrc for a test program that opens sound cards through
// PortAudio (no sound hardware needed; see that file).

#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace zv::test {

// Keeps ALSA's plugin modules loaded for the life of the test program. PortAudio probes
// every configured device, so ALSA loads and unloads its plugin modules at each
// initialisation; what their libraries allocate while loading is then lost with them, which
// the leak checker would blame on this program. Call before any thread starts.
inline void KeepAlsaPluginsLoaded() {
  Dl_info alsa{};
  void* alsaSymbol = ::dlsym(RTLD_DEFAULT, "snd_pcm_open");
  if (alsaSymbol == nullptr || ::dladdr(alsaSymbol, &alsa) == 0 || alsa.dli_fname == nullptr) return;
  const auto pluginDir = std::filesystem::path(alsa.dli_fname).parent_path() / "alsa-lib";
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(pluginDir, ignored)) {
    if (entry.path().filename().string().starts_with("libasound_module_pcm_")) {
      ::dlopen(entry.path().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    }
  }
}

// Makes the test devices visible (alsa.conf must come first), with the plugins kept
// loaded. Call before any thread starts (a global test environment, or the first lines of
// a test).
inline void UseAlsaTestDevices() {
  const auto asoundrc = std::filesystem::path(ZV_TESTS_DIR) / "audio" / "asoundrc";
  ::setenv("ALSA_CONFIG_PATH", ("/usr/share/alsa/alsa.conf:" + asoundrc.string()).c_str(), 1);
  KeepAlsaPluginsLoaded();
}

}  // namespace zv::test

// What the race detector cannot see, for a test program that opens audio devices (use once
// per program): the PulseAudio client library that ALSA's pulse plugin loads runs its own
// threads with locks hidden inside it; JACK clients of one process exchange port buffers in
// shared memory, ordered by the server's semaphores.
#define ZV_ALSA_TSAN_SUPPRESSIONS() \
  extern "C" const char* __tsan_default_suppressions() { return "race:libpulse\nrace:libjack\n"; }
