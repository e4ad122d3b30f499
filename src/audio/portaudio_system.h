#pragma once

#include <string>
#include <vector>

#include "platform/notifier.h"

namespace zv {

// The device ID that stands for the system's default device (ALSA "default").
inline constexpr int kDefaultAudioDevice = -1;

// One sound-card device as the settings windows list it. Only ALSA devices are listed:
// JACK has its own driver mode, and ALSA numbering does not move when a JACK server
// comes or goes.
struct AudioDeviceInfo {
  // Device ID kept in the settings: the position of the device among the ALSA devices
  // of this direction, 0 … n−1, in PortAudio's enumeration order. A device PortAudio
  // cannot describe keeps its ID but is left out of the list, so list position and ID
  // can differ.
  int index = 0;
  std::string name;          // ALSA device name, e.g. "default" or "pulse"
  std::string hostApi;       // the host API's own name ("ALSA")
  int maxChannels = 0;       // input channels for input devices, output channels for outputs
  double defaultRateSps = 0; // the device's preferred frame rate, Hz
};

// Keeps PortAudio initialised while at least one instance lives: the sound-card input
// and every VRX's sound-card output each hold one, and the library is initialised
// by the first and terminated by the last. Construction and destruction are serialised
// internally and may happen on any thread, but never from an audio callback.
//
// PortAudio reads the device list once, at initialisation: devices added later appear
// only after every instance has gone and a new one is made.
//
// ALSA's own diagnostics to stderr (probing devices that cannot be opened prints a line
// each) are silenced while PortAudio is initialised by this program.
class PortAudioSystem {
 public:
  PortAudioSystem();
  ~PortAudioSystem();
  PortAudioSystem(const PortAudioSystem&) = delete;
  PortAudioSystem& operator=(const PortAudioSystem&) = delete;

  // 0 when PortAudio is usable, else the PortAudio error code (PaError) of its
  // initialisation; an unusable system lists no devices and opens nothing.
  int InitError() const noexcept { return initError_; }
  bool Ok() const noexcept { return initError_ == 0; }

  // PortAudio's device index (PaDeviceIndex) for an input or output device ID:
  //   id : kDefaultAudioDevice (−1) for ALSA's default device, else a device ID of the
  //        lists below (0 … n−1)
  // Returns −1 (paNoDevice) when there is no such device or it has no channels in that
  // direction.
  int InputDeviceIndex(int id) const;
  int OutputDeviceIndex(int id) const;

 private:
  int initError_ = 0;
};

// The ALSA input (capture) and output (playback) devices, in device-ID order. Each call
// holds a PortAudioSystem for its duration, so it can be called whether or not audio is
// running; empty when PortAudio cannot be initialised.
std::vector<AudioDeviceInfo> InputDevices();
std::vector<AudioDeviceInfo> OutputDevices();

// PortAudio's own text for a PortAudio error code (PaError); for a host error the ALSA
// text of the last host error is added.
std::string PortAudioErrorText(int paError);

// The message shown when a sound card cannot be opened for recording:
//   "Bad SoundCard Device"                               no such device
//   "Your SoundCard is already in use by another program" device busy
//   "No SoundCard driver!"                               no ALSA host API
//   "Not Enough Memory for SoundCard"                    out of memory
//   "Your SoundCard does not support this Wave Format"   rate, channels or sample format refused
//   "Unspecified error in SoundStartIn, error code %d"   anything else (the PaError code)
std::string SoundCardInputErrorText(int paError);

// "Open Input Mixer...": starts the desktop's mixer without waiting for it — pavucontrol
// when installed, else alsamixer in x-terminal-emulator when both are installed. When
// neither is found, shows a message naming the packages to install. False when no mixer
// was started.
bool OpenInputMixer(Notifier& notifier);

}  // namespace zv
