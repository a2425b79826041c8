#pragma once

#include "PrylNetwork/SpeechCancellation.hpp"
#include "PrylSpeech/SpeechClip.hpp"
#include "PrylSpeech/SpeechFailure.hpp"
#include "PrylSpeech/SpeechProgressEvent.hpp"
#include "PrylSpeech/SpeechRequest.hpp"

#include <functional>
#include <variant>

namespace prylspeech {

using SpeechResult = std::variant<SpeechClip, SpeechFailure>;

// Fetches clips from a remote voice. Main thread only; callbacks arrive on the main thread.
class AuthenticatedSpeechTransport {
public:
    virtual ~AuthenticatedSpeechTransport() = default;

    // The completion runs at most once, possibly before start() returns (a request refused at once).
    // Cancelling the token ends the fetch.
    virtual prylnetwork::SpeechCancellation start(SpeechRequest request,
        std::function<void(SpeechProgressEvent)> progress, std::function<void(SpeechResult)> completion)
        = 0;

    // The relay route answered that it is unavailable.
    virtual void relayBecameUnavailable() { }
};

} // namespace prylspeech
