/*
 * Carries a decoded reply as one value of a closed set of types, so that the type held tells which
 * kind of answer came and a caller asks for the kind it expects through as().
 */
#pragma once

#include "PrylServices/ServiceAccountCapabilities.hpp"
#include "PrylServices/ServiceBattleRankings.hpp"
#include "PrylServices/ServiceCommunitySnapshot.hpp"
#include "PrylServices/ServiceFriendsSnapshot.hpp"
#include "PrylServices/ServiceGameProfile.hpp"
#include "PrylServices/ServiceLoginSession.hpp"
#include "PrylServices/ServiceNuzlockeLeaderboard.hpp"
#include "PrylServices/ServiceRefusedProfile.hpp"

#include <string>
#include <variant>
#include <vector>

namespace prylservices {

// One accepted reply of the profile service, checked against the request it answers.
struct ServiceProfileReply {
    struct ProfileDeleted {
        std::string profile;
        std::string username;
    };
    struct Profiles {
        std::vector<ServiceGameProfile> profiles;
        // The listing's characters this app cannot play, in the order received.
        std::vector<ServiceRefusedProfile> refused;
    };
    struct Profile {
        ServiceGameProfile profile;
    };
    struct Joined {
        ServiceProfileJoin join;
    };
    // These carry no data; being distinct types, they still let the variant tell one bare
    // confirmation from another.
    struct VerificationRequested { };
    struct ResetRequested { };
    struct PoliciesAccepted { };
    struct LoggedOut { };

    using Value = std::variant<ServiceFriendsSnapshot, ServiceDirectMessages, ServiceCommunitySnapshot,
        ProfileDeleted, ServiceNuzlockeRecoveryAuthorization, ServiceNuzlockeLeaderboard,
        ServiceBattleRankings, ServiceTradeCapabilities, ServiceFerryCapabilities, ServiceAccountCapabilities,
        ServiceAccountSecurity, ServiceLoginSession, Profiles, Profile, Joined, VerificationRequested,
        ResetRequested, PoliciesAccepted, LoggedOut>;

    Value value;

    // Null when another kind is held. The pointer leads into this reply, so it must not outlive it
    // or a change of the value; a type that is not among the alternatives does not compile.
    template <typename Case> const Case* as() const { return std::get_if<Case>(&value); }
};

} // namespace prylservices
