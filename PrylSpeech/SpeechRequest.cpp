/*
 * Builds a fetch from a text, a voice and a speech rate, and encodes its body as JSON. The speed
 * is worked out first because the deadline depends on it.
 */
#include "PrylSpeech/SpeechRequest.hpp"

#include "Platform/CanonicalJson.hpp"
#include "PrylSpeech/SpeechTextPolicy.hpp"

#include <algorithm>
#include <cmath>

namespace prylspeech {

std::string SpeechRequest::Body::encoded() const
{
    nlohmann::json json = {
        { "model", model },
        { "input", input },
        { "voice", voice },
        { "speed", speed },
        { "response_format", responseFormat },
    };
    if (volumeMultiplier)
        json["volume_multiplier"] = *volumeMultiplier;
    return platform::canonicalJson(json);
}

SpeechRequest SpeechRequest::make(const std::string& text, const prylservices::RemoteSpeechVoice& voice,
    float rate, double notNeededFor, bool isProbe, const InlinePronunciation& pronounce)
{
    const double delivery = SpeechTextPolicy::delivery(text);
    const float doubledRate = rate + rate;
    // A rate of 0.5 doubles to speed 1.0, or 0.95 for a question; the result is kept within 0.5 to
    // 2.0.
    const double speed = std::max(std::min(delivery * static_cast<double>(doubledRate), 2.0), 0.5);
    // NaN is caught first because std::max would return it when it is the first argument.
    const double waiting = std::isnan(notNeededFor) ? 0.0 : std::max(notNeededFor, 0.0);

    SpeechRequest request;
    request.serviceID = voice.serviceID;
    request.body.model = voice.model;
    request.body.input = voice.usesInlinePhonemes ? pronounce(text) : text;
    request.body.voice = voice.voice;
    request.body.speed = speed;
    if (voice.usesInlinePhonemes)
        request.body.volumeMultiplier = voice.volumeBoost;
    request.originalText = text;
    // Counts the plain text without markup: 100 characters at speed 1.0 with a 4 s wait give 4 +
    // 6.5 = 10.5 s.
    request.firstAudioDeadline = waiting + SpeechTextPolicy::firstAudioDeadline(text, speed);
    request.isProbe = isProbe;
    return request;
}

} // namespace prylspeech
