#pragma once

#include "PrylNetwork/SpeechServiceConfiguration.hpp"

#include <optional>
#include <string>

namespace prylnetwork {

// Where the speech network layer asks for the routing of a speech service. Main thread only.
class SpeechServiceRouting {
public:
    virtual ~SpeechServiceRouting() = default;
    virtual std::optional<SpeechServiceConfiguration> configuration(const std::string& serviceID) const = 0;
    virtual void relayAvailabilityChanged(const std::string&, bool) { }
};

// Where the speech network layer asks for credentials and hands back a rejected one. Main thread only.
class SpeechAuthenticationState {
public:
    virtual ~SpeechAuthenticationState() = default;
    virtual std::optional<std::string> token(const std::string& credentialID) const = 0;
    virtual void clearToken(const std::string& credentialID, const std::string& rejectedToken) = 0;
};

} // namespace prylnetwork
