/*
 * Models a request as one value holding exactly one of several case structs, each with the fields
 * that request needs. Callers build a case and pass it where an action is expected; as() and
 * payload() read it back. The structs check nothing themselves: bad values are accepted at
 * construction and refused when encoded() runs. The path and the need for an account also follow
 * from the stored case.
 */
#pragma once

#include "PrylServices/ServiceAccountCapabilities.hpp"
#include "PrylServices/ServiceGameRegion.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace prylservices {

// One request to the account and profile service. It may hold passwords, tokens and message texts, so it
// is never printed. (`friendID` stands for the service's "friend", a reserved word here.)
class ServiceProfileAction {
public:
    struct Signup {
        std::string login;
        std::string password;
        // If present, it must satisfy ServiceProvisioning::validateToken(), or encoding fails with
        // invalidCredential.
        std::optional<std::string> legacyToken;
        std::optional<std::string> email;
    };
    struct Login {
        std::string login;
        std::string password;
    };
    struct Friends {
        std::string profile;
    };
    struct FriendRequest {
        std::string profile;
        std::string username;
    };
    struct FriendAccept {
        std::string profile;
        std::string friendID;
    };
    struct FriendReject {
        std::string profile;
        std::string friendID;
    };
    struct FriendRemove {
        std::string profile;
        std::string friendID;
    };
    struct DirectMessages {
        std::string profile;
        std::string friendID;
    };
    struct DirectMessage {
        std::string profile;
        std::string friendID;
        std::string text;
        // Must be a valid identifier by ProfileWire's rule.
        std::string nonce;
    };
    struct RequestEmailVerification {
        // Held to the same length rules as a signup password: at least 12 scalars and at most
        // 1,024 bytes.
        std::string password;
        std::string email;
    };
    struct RequestPasswordReset {
        std::string login;
        std::string email;
    };
    struct AcceptPolicies {
        std::string terms;
        std::string privacy;
        ServiceBetaEligibility eligibility;
    };
    struct DeleteProfile {
        // Must be 32 lowercase hex digits here, while other cases accept any valid identifier.
        std::string profile;
        std::string confirmUsername;
    };
    struct Profile {
        std::string profile;
    };
    struct CreateProfile {
        std::string username;
        ServiceGameRegion region;
        // Has no default of its own, so set it explicitly; it also decides whether modes are sent.
        bool nuzlocke;
    };
    struct ClaimLegacy {
        std::string token;
        ServiceGameRegion region;
    };
    struct Join {
        std::string profile;
        // Leave empty to send no modes; otherwise the value must be one the client supports.
        std::optional<std::string> modes;
    };
    struct NuzlockeLeaderboard {
        // Must be from 1 to 100, as in BattleRankings; the check is made when encoding.
        std::int64_t limit;
        std::int64_t after;
    };
    struct BattleRankings {
        // Empty asks for all regions.
        std::optional<ServiceGameRegion> region;
        std::int64_t limit;
        std::int64_t offset;
        std::optional<std::string> profile;
    };
    // Encoded as a join with a fixed mode, which is why it offers no mode field.
    struct RecoverNuzlocke {
        std::string profile;
    };
    struct Community { };
    struct Capabilities { };
    struct FerryCapabilities { };
    struct TradeCapabilities { };
    struct SecurityStatus { };
    struct Profiles { };
    struct Logout { };

    using Payload = std::variant<Signup, Login, Friends, FriendRequest, FriendAccept, FriendReject,
        FriendRemove, DirectMessages, DirectMessage, RequestEmailVerification, RequestPasswordReset,
        AcceptPolicies, DeleteProfile, Profile, CreateProfile, ClaimLegacy, Join, NuzlockeLeaderboard,
        BattleRankings, RecoverNuzlocke, Community, Capabilities, FerryCapabilities, TradeCapabilities,
        SecurityStatus, Profiles, Logout>;

    // Not explicit, so a case struct converts to an action by itself. A type that Payload cannot
    // hold fails to compile.
    template <typename Case>
    ServiceProfileAction(Case payload)
        : payload_(std::move(payload))
    {
    }

    const Payload& payload() const { return payload_; }
    // Gives null if another case is stored. The pointer looks into this action, so it must not
    // outlive it.
    template <typename Case> const Case* as() const { return std::get_if<Case>(&payload_); }

    // "/v3/account", "/v3/rankings" or "/v3/nuzlocke".
    std::string endpointPath() const;
    bool requiresAccount() const;
    // Same answer as requiresAccount(), so the two cannot drift apart.
    bool requiresLogin() const { return requiresAccount(); }

    // The compact JSON body, keys sorted and slashes escaped, at most 8,192 bytes. Throws ServiceProfileError
    // invalidRequest, or ServiceAccountError invalidCredential for a malformed token.
    std::vector<std::uint8_t> encoded() const;

    std::string description() const { return "ServiceProfileAction(<redacted>)"; }
    std::string debugDescription() const { return description(); }

private:
    Payload payload_;
};

} // namespace prylservices
