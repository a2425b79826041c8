#pragma once

#include "PrylNetwork/SpeechEndpoint.hpp"

#include <optional>

namespace prylnetwork {

// The relay and authorised direct endpoints of the speech service; at least one is present.
class SpeechServiceConfiguration {
public:
    // Throws SpeechNetworkError(invalidConfiguration) when both are absent or either has the other kind.
    SpeechServiceConfiguration(
        std::optional<SpeechEndpoint> relay, std::optional<SpeechEndpoint> authorizedDirect);

    const std::optional<SpeechEndpoint>& relay() const { return relay_; }
    const std::optional<SpeechEndpoint>& direct() const { return direct_; }

    bool operator==(const SpeechServiceConfiguration&) const = default;

private:
    std::optional<SpeechEndpoint> relay_;
    std::optional<SpeechEndpoint> direct_;
};

} // namespace prylnetwork
