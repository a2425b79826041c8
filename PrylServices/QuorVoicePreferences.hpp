#pragma once

#include "Platform/SettingsStore.hpp"
#include "PrylServices/SpeechSettings.hpp"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace prylservices {

// The player's read-aloud choices. The service hub cleans every value with validated() before it is used.
struct QuorVoicePreferences {
    static constexpr const char* preferencesKey = "quor.voice.preferences.v1";

    bool offlineMode = false;
    std::string voiceName; // empty: the profile's voice
    std::string model = "kokoro";
    float rate = 0.48f;
    float gameVolume = 1.0f;
    float duckedVolume = 0.3f;
    double voiceBoost = 2.0;

    // Non-finite numbers take their defaults, the others are clamped; names lose control and format
    // characters, are cut to 128 (voice) or 80 (model) scalars and trimmed; an empty model is "kokoro".
    QuorVoicePreferences validated() const;

    // A JSON object with exactly the seven field names as keys.
    std::vector<std::uint8_t> encoded() const;
    // Nothing unless the bytes are a JSON object with all seven keys of the right types; other keys are
    // ignored. The result is not yet validated.
    static std::optional<QuorVoicePreferences> decode(std::span<const std::uint8_t> bytes);

    // The validated stored preferences, or the defaults when none can be read.
    static QuorVoicePreferences load(const platform::SettingsStore& settings);
    void save(platform::SettingsStore& settings) const;

    // What read-aloud speaks with, given the account's remote voice (present only while connected) and
    // whether the network is gone.
    SpeechSettings speechSettings(
        const std::optional<RemoteSpeechVoice>& remoteVoice, bool offlineByNetwork) const;

    bool operator==(const QuorVoicePreferences&) const = default;
};

} // namespace prylservices
