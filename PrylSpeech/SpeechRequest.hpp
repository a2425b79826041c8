#pragma once

#include "PrylServices/SpeechSettings.hpp"

#include <functional>
#include <optional>
#include <string>

namespace prylspeech {

// Rewrites a text with the inline pronunciation markup that inline-phoneme voices read.
using InlinePronunciation = std::function<std::string(const std::string& text)>;

// One remote fetch of audio.
struct SpeechRequest {
    // The JSON sent to the speech endpoint.
    struct Body {
        std::string model;
        std::string input;
        std::string voice;
        double speed = 1.0;
        std::string responseFormat = "mp3";
        // Sent only for inline-phoneme voices; otherwise the key is left out.
        std::optional<double> volumeMultiplier;

        std::string encoded() const;
        bool operator==(const Body&) const = default;
    };

    std::string serviceID;
    Body body;
    // The text as passed in: the local voice speaks it when the fetch fails.
    std::string originalText;
    double firstAudioDeadline = 0; // seconds from the start of the fetch
    bool isProbe = false;

    // `notNeededFor`: seconds during which the clip will not be needed yet (NaN counts as 0); it
    // lengthens the first-audio deadline. `pronounce` is used only for inline-phoneme voices.
    static SpeechRequest make(const std::string& text, const prylservices::RemoteSpeechVoice& voice,
        float rate, double notNeededFor, bool isProbe, const InlinePronunciation& pronounce);

    bool operator==(const SpeechRequest&) const = default;
};

} // namespace prylspeech
