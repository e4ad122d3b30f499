#include "app/audio_output_choice.h"

#include <optional>
#include <string_view>
#include <utility>

#include "audio/sound_card_output.h"
#include "platform/registry.h"

namespace zv {

namespace {

constexpr std::string_view kValueName = "Output";

// The stored words of each choice, readable in a settings dump.
struct StoredChoice {
  std::string_view text;
  AudioOutputChoice choice;
};
// One table serves both directions: a choice missing from it saves as false and never loads back.
constexpr StoredChoice kStoredChoices[] = {{"SoundCard", AudioOutputChoice::kSoundCard},
                                           {"None", AudioOutputChoice::kNone}};

}  // namespace

std::string AudioOutputKeyPath(int instance) {
  return "Software\\Norvane\\Zelvar\\1.0\\AppInst_" + std::to_string(instance) + "\\AudioOutput";
}

AudioOutputChoice LoadAudioOutputChoice(Registry& registry, int instance) {
  std::string text;
  // A key that cannot be opened, a value that cannot be read as text, or words not in the table
  // all fall through to the sound card below.
  if (std::optional<RegistryKey> key = registry.OpenKey(AudioOutputKeyPath(instance), false);
      key && key->ReadString(kValueName, text) == RegistryStatus::kOk) {
    for (const StoredChoice& c : kStoredChoices) {
      if (c.text == text) return c.choice;
    }
  }
  return AudioOutputChoice::kSoundCard;
}

bool SaveAudioOutputChoice(Registry& registry, int instance, AudioOutputChoice choice) {
  std::optional<RegistryKey> key = registry.OpenKey(AudioOutputKeyPath(instance), true);
  if (!key) return false;
  for (const StoredChoice& c : kStoredChoices) {
    if (c.choice == choice) return key->WriteString(kValueName, c.text);
  }
  // Reached only for a choice that has no entry in kStoredChoices.
  return false;
}

std::string SoundCardFallbackText(const AudioDeviceStatus& status) {
  return "No sound card output could be opened (" + status.text +
         "), so the receivers run without sound. Choose an output in the options menu (OPT → Audio output).";
}

void AudioOutputSelector::SetChoice(AudioOutputChoice choice) {
  choice_ = choice;
  told_ = false;
  message_.clear();
}

std::unique_ptr<FallbackAudioDevice> AudioOutputSelector::MakeDevice(int deviceId) {
  std::unique_ptr<AudioDevice> card;
  // With kNone the card pointer stays empty, so the fallback device has only its null output.
  if (choice_ == AudioOutputChoice::kSoundCard) card = std::make_unique<SoundCardOutput>(deviceId);
  return std::make_unique<FallbackAudioDevice>(std::move(card),
                                               [this](const AudioDeviceStatus& status) { NoteStandIn(status); });
}

void AudioOutputSelector::NoteStandIn(const AudioDeviceStatus& status) {
  if (told_) return;
  told_ = true;
  message_ = SoundCardFallbackText(status);
}

// exchange leaves message_ empty, so a second call returns an empty string until another first
// failure is noted.
std::string AudioOutputSelector::TakeMessage() { return std::exchange(message_, std::string()); }

}  // namespace zv
