/*
 * Stores both endpoints, then throws if the pair breaks the rules, so no configuration exists with
 * a misplaced endpoint.
 */
#include "PrylNetwork/SpeechServiceConfiguration.hpp"

#include "PrylNetwork/SpeechNetworkError.hpp"

namespace prylnetwork {

SpeechServiceConfiguration::SpeechServiceConfiguration(
    std::optional<SpeechEndpoint> relay, std::optional<SpeechEndpoint> authorizedDirect)
    : relay_(std::move(relay))
    , direct_(std::move(authorizedDirect))
{
    // Reads the members because the parameters are already moved from.
    bool valid = (relay_ || direct_) && (!relay_ || relay_->kind() == SpeechRouteKind::relay)
        && (!direct_ || direct_->kind() == SpeechRouteKind::direct);
    if (!valid)
        throw SpeechNetworkError(SpeechNetworkError::Case::invalidConfiguration);
}

} // namespace prylnetwork
