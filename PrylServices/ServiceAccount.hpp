#pragma once

#include "PrylServices/PresenceSession.hpp"
#include "PrylServices/ServiceProfile.hpp"

#include <cstdint>
#include <optional>

namespace prylservices {

// The signed-in account as presence sees it: its state, stored profile and credential revision, the
// presence configuration it can supply, and the rejection of its presence credential. The keychain-backed
// account implements it.
class ServiceAccount {
public:
    enum class State { loading, disconnected, connected, needsCredential, updating };

    // The identifier under which the account hands out the device credential's bearer token.
    static constexpr const char* credentialID = "quor-device";

    virtual ~ServiceAccount() = default;

    virtual State state() const = 0;
    virtual std::optional<ServiceProfile> profile() const = 0;
    virtual std::uint64_t credentialRevision() const = 0;
    // Present only while connected with a stored profile and token.
    virtual std::optional<PresenceConfiguration> presenceConfiguration() const = 0;
    // Clears the stored token when the revision and player still match; otherwise does nothing.
    virtual void rejectPresenceCredential(std::uint64_t revision, const std::string& playerID) = 0;
};

} // namespace prylservices
