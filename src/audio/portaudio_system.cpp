#include "audio/portaudio_system.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <portaudio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace zv {
namespace {

std::mutex gSystemMutex;
int gSystemUsers = 0;
int gSystemError = paNoError;

// ALSA prints a line for every configured device it cannot open while PortAudio probes
// them all; none of that concerns the user, whose failures arrive as messages.
void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}
void SilentJackMessage(const char*) {}

// The ALSA host API's index, or a negative PaError.
PaHostApiIndex AlsaHostApi() { return Pa_HostApiTypeIdToHostApiIndex(paALSA); }

// Device index of the id-th ALSA device with channels in the wanted direction.
int DeviceIndexOf(int id, bool input) {
  const PaHostApiIndex api = AlsaHostApi();
  if (api < 0) return paNoDevice;
  const PaHostApiInfo* apiInfo = Pa_GetHostApiInfo(api);
  if (apiInfo == nullptr) return paNoDevice;
  auto hasChannels = [input](PaDeviceIndex index) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
    return info != nullptr && (input ? info->maxInputChannels : info->maxOutputChannels) > 0;
  };
  if (id == kDefaultAudioDevice) {
    const PaDeviceIndex index = input ? apiInfo->defaultInputDevice : apiInfo->defaultOutputDevice;
    return index != paNoDevice && hasChannels(index) ? index : paNoDevice;
  }
  if (id < 0) return paNoDevice;
  int seen = 0;
  for (int n = 0; n < apiInfo->deviceCount; ++n) {
    const PaDeviceIndex index = Pa_HostApiDeviceIndexToDeviceIndex(api, n);
    if (index < 0 || !hasChannels(index)) continue;
    if (seen++ == id) return index;
  }
  return paNoDevice;
}

std::vector<AudioDeviceInfo> ListDevices(bool input) {
  std::vector<AudioDeviceInfo> list;
  PortAudioSystem system;
  if (!system.Ok()) return list;
  const PaHostApiIndex api = AlsaHostApi();
  if (api < 0) return list;
  const PaHostApiInfo* apiInfo = Pa_GetHostApiInfo(api);
  if (apiInfo == nullptr) return list;
  int id = 0;
  for (int n = 0; n < apiInfo->deviceCount; ++n) {
    const PaDeviceIndex index = Pa_HostApiDeviceIndexToDeviceIndex(api, n);
    const PaDeviceInfo* info = index < 0 ? nullptr : Pa_GetDeviceInfo(index);
    if (info == nullptr) continue;
    const int channels = input ? info->maxInputChannels : info->maxOutputChannels;
    if (channels <= 0) continue;
    // A device without a name cannot be described: it keeps its ID but is not listed.
    if (info->name != nullptr) {
      list.push_back({id, info->name, apiInfo->name != nullptr ? apiInfo->name : "", channels,
                      info->defaultSampleRate});
    }
    ++id;
  }
  return list;
}

// Full path of an executable found on $PATH, or empty.
std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  std::string dirs = path;
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    if (!dir.empty()) {
      const std::string candidate = dir + "/" + name;
      struct stat st {};
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          ::access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
    }
    start = end + 1;
  }
  return {};
}

// Starts a program detached from this one (its own session, reaped by init), so the
// mixer outlives a receiver that quits and no zombie is left behind.
bool LaunchDetached(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    // Only async-signal-safe calls from here on.
    ::setsid();
    const pid_t grandChild = ::fork();
    if (grandChild == 0) {
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::_exit(grandChild < 0 ? 1 : 0);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

PortAudioSystem::PortAudioSystem() {
  std::lock_guard lock(gSystemMutex);
  if (gSystemUsers++ == 0) {
    snd_lib_error_set_handler(SilentAlsaError);
    // PortAudio also looks for a JACK server; its absence is normal and not worth a line.
    void (*jackError)(const char*) = jack_error_callback;
    void (*jackInfo)(const char*) = jack_info_callback;
    jack_set_error_function(SilentJackMessage);
    jack_set_info_function(SilentJackMessage);
    gSystemError = Pa_Initialize();
    jack_set_error_function(jackError);
    jack_set_info_function(jackInfo);
    if (gSystemError != paNoError) snd_lib_error_set_handler(nullptr);
  }
  initError_ = gSystemError;
}

PortAudioSystem::~PortAudioSystem() {
  std::lock_guard lock(gSystemMutex);
  if (--gSystemUsers == 0) {
    if (gSystemError == paNoError) {
      Pa_Terminate();
      snd_lib_error_set_handler(nullptr);
    }
    gSystemError = paNoError;
  }
}

int PortAudioSystem::InputDeviceIndex(int id) const { return Ok() ? DeviceIndexOf(id, true) : paNoDevice; }

int PortAudioSystem::OutputDeviceIndex(int id) const { return Ok() ? DeviceIndexOf(id, false) : paNoDevice; }

std::vector<AudioDeviceInfo> InputDevices() { return ListDevices(true); }

std::vector<AudioDeviceInfo> OutputDevices() { return ListDevices(false); }

std::string PortAudioErrorText(int paError) {
  std::string text = Pa_GetErrorText(paError);
  if (paError == paUnanticipatedHostError) {
    const PaHostErrorInfo* host = Pa_GetLastHostErrorInfo();
    if (host != nullptr && host->errorText != nullptr && host->errorText[0] != '\0') {
      text += ": ";
      text += host->errorText;
    }
  }
  return text;
}

std::string SoundCardInputErrorText(int paError) {
  int code = paError;
  // ALSA failures PortAudio did not classify itself carry the errno of the device open.
  if (paError == paUnanticipatedHostError) {
    const PaHostErrorInfo* host = Pa_GetLastHostErrorInfo();
    if (host != nullptr && host->hostApiType == paALSA) {
      switch (-static_cast<int>(host->errorCode)) {
        case EBUSY: code = paDeviceUnavailable; break;
        case ENOENT:
        case ENODEV:
        case ENXIO: code = paInvalidDevice; break;
        case ENOMEM: code = paInsufficientMemory; break;
        case EINVAL: code = paSampleFormatNotSupported; break;
        default: break;
      }
    }
  }
  switch (code) {
    case paInvalidDevice:
      return "Bad SoundCard Device";
    case paDeviceUnavailable:
      return "Your SoundCard is already in use by another program";
    case paNotInitialized:
    case paHostApiNotFound:
    case paInvalidHostApi:
      return "No SoundCard driver!";
    case paInsufficientMemory:
      return "Not Enough Memory for SoundCard";
    case paInvalidSampleRate:
    case paInvalidChannelCount:
    case paSampleFormatNotSupported:
    case paBadIODeviceCombination:
    case paIncompatibleHostApiSpecificStreamInfo:
      return "Your SoundCard does not support this Wave Format";
    default: {
      char text[64];
      std::snprintf(text, sizeof text, "Unspecified error in SoundStartIn, error code %d", paError);
      return text;
    }
  }
}

bool OpenInputMixer(Notifier& notifier) {
  std::vector<std::string> command;
  if (const std::string pavucontrol = FindProgram("pavucontrol"); !pavucontrol.empty()) {
    // Opens on the input devices tab, where the recording levels are.
    command = {pavucontrol, "--tab=4"};
  } else {
    const std::string alsamixer = FindProgram("alsamixer");
    const std::string terminal = FindProgram("x-terminal-emulator");
    if (!alsamixer.empty() && !terminal.empty()) command = {terminal, "-e", alsamixer, "--view=capture"};
  }
  if (command.empty()) {
    notifier.ShowError(
        "No mixer program found: install pavucontrol, or alsa-utils and a terminal emulator "
        "(e.g. xterm)");
    return false;
  }
  if (!LaunchDetached(command)) {
    notifier.ShowError("The mixer program " + command.front() + " could not be started");
    return false;
  }
  return true;
}

}  // namespace zv
