#pragma once

// Where the receivers' audio goes, as the options menu offers it: the sound card that each
// receiver's RX settings name, or no audio output at all. Without an output the receivers
// still run at live pace, clocked by the null output instead of a card, so spectra, meters
// and recordings behave as they do with sound.
//
// A sound card that cannot be opened (there is none, or the one chosen is unusable) does not
// stop the start: that receiver plays into the null output, and the user is told once why
// there is no sound and where to choose.
//
// The choice is kept per program copy under a key of its own,
// "Software\Norvane\Zelvar\1.0\AppInst_<n>\AudioOutput", as the text value "Output"
// ("SoundCard" or "None"). The main window's model loads it at start-up and saves it at
// shutdown.

#include <memory>
#include <string>

#include "vrx/null_audio_sink.h"

namespace zv {

class Registry;

enum class AudioOutputChoice { kSoundCard, kNone };

// The options menu's "Audio output" items, in menu order.
struct AudioOutputItem {
  const char* caption;
  AudioOutputChoice choice;
};
inline constexpr AudioOutputItem kAudioOutputItems[] = {{"Sound card", AudioOutputChoice::kSoundCard},
                                                        {"No audio output", AudioOutputChoice::kNone}};

// "Software\Norvane\Zelvar\1.0\AppInst_<instance>\AudioOutput"; instance 0 … 31.
std::string AudioOutputKeyPath(int instance);
// A missing or unreadable value, or one this program does not know, is the sound card.
AudioOutputChoice LoadAudioOutputChoice(Registry& registry, int instance);
bool SaveAudioOutputChoice(Registry& registry, int instance, AudioOutputChoice choice);

// What the user reads when a receiver plays into the null output because its sound card
// could not be opened; `status` is the card's failed status (its text is PortAudio's).
std::string SoundCardFallbackText(const AudioDeviceStatus& status);

// Makes each receiver's audio device as the choice says and collects the one message.
// Threads: the control thread (the engine makes and opens outputs there). Outlives every
// device it makes.
class AudioOutputSelector {
 public:
  AudioOutputChoice Choice() const noexcept { return choice_; }
  // A choice made (or loaded) now: the next sound card that cannot be opened is told again.
  void SetChoice(AudioOutputChoice choice);

  // One receiver's device, for the engine's output factory: the sound card `deviceId` (an
  // output device ID of the RX settings, kDefaultAudioDevice for the system's default)
  // with the null output as its stand-in; with no audio output chosen, the null output
  // alone (the sound system is not woken).
  std::unique_ptr<FallbackAudioDevice> MakeDevice(int deviceId);

  // SoundCardFallbackText of the first card that could not be opened since the choice was
  // made, once; empty when there is nothing (more) to tell.
  std::string TakeMessage();

 private:
  void NoteStandIn(const AudioDeviceStatus& status);

  AudioOutputChoice choice_ = AudioOutputChoice::kSoundCard;
  bool told_ = false;    // a stand-in has been reported since the choice was made
  std::string message_;  // reported and not yet taken
};

}  // namespace zv
