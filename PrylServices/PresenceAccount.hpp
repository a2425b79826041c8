#pragma once

#include "PrylServices/PresenceSession.hpp"
#include "PrylServices/ServiceProfile.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace prylservices {

// Where the service account stands: not restored yet, no record, a record with a token, a record whose
// token was rejected, or a credential change being persisted.
enum class ServiceAccountState { loading, disconnected, connected, needsCredential, updating };

// The account as presence sees it: its state, stored profile and credential revision, the presence
// configuration it can supply, and the rejection of its presence credential. ServiceAccount implements it.
class PresenceAccount {
public:
    using State = ServiceAccountState;

    virtual ~PresenceAccount() = default;

    virtual State state() const = 0;
    virtual std::optional<ServiceProfile> profile() const = 0;
    virtual std::uint64_t credentialRevision() const = 0;
    // Present only while connected with a stored profile and token.
    virtual std::optional<PresenceConfiguration> presenceConfiguration() const = 0;
    // Clears the stored token when the revision and player still match; otherwise does nothing.
    virtual void rejectPresenceCredential(std::uint64_t revision, const std::string& playerID) = 0;
};

} // namespace prylservices
