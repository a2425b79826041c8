#pragma once

#include <optional>
#include <string>

namespace prylservices {

// The service's remote voice as read-aloud asks for it.
struct RemoteSpeechVoice {
    std::string serviceID;
    std::string voice;
    std::string model;
    double volumeBoost = 0;
    bool usesInlinePhonemes = false;
    bool operator==(const RemoteSpeechVoice&) const = default;
};

// What the speech coordinator speaks with: the remote voice if any, the rate, the game's volumes, and
// whether the device's own voice may be used.
struct SpeechSettings {
    std::optional<RemoteSpeechVoice> remote;
    float rate = 0;
    float gameVolume = 0;
    float duckedGameVolume = 0;
    bool allowsLocalSpeech = false;
    bool operator==(const SpeechSettings&) const = default;
};

} // namespace prylservices
