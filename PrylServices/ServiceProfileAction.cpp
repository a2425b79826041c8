/*
 * Turns a profile action into the path and JSON body of its request. encoded() lets std::visit
 * pick the Gatherer overload for the stored case, which builds the object and makes the checks
 * peculiar to that action. checkGathered() then applies shared rules by looking up key names, so a
 * field is covered only if it is sent under one of those keys. The size limit comes last, on the
 * finished text.
 */
#include "PrylServices/ServiceProfileAction.hpp"
#include "Platform/LowercaseHex.hpp"

#include "PrylNetwork/ProfileWire.hpp"
#include "PrylServices/ProfileFailures.hpp"
#include "PrylServices/ServiceFriendsSnapshot.hpp"
#include "PrylServices/ServiceNuzlockeRecords.hpp"
#include "PrylServices/ServiceProfile.hpp"
#include "PrylServices/UnicodeText.hpp"

#include <algorithm>

namespace prylservices {

namespace {

using Json = nlohmann::json;
using Action = ServiceProfileAction;

constexpr std::size_t maximumBodyBytes = 8192;
// Sent by RecoverNuzlocke in place of a mode chosen by the caller.
constexpr std::string_view recoveryMode = "nuzlocke-area-pools-recovery-v1";

// Takes the fields by value, so adding the action name leaves the caller's object alone. An
// "action" key already present would be overwritten.
Json withAction(const char* action, Json fields = Json::object())
{
    fields["action"] = action;
    return fields;
}

// Gathers the action's JSON object, making the checks that belong to each action.
struct Gatherer {
    Json operator()(const Action::Signup& signup) const
    {
        Json fields { { "login", signup.login }, { "password", signup.password } };
        // A malformed token raises invalidCredential here, while the login, password and email are
        // left to checkGathered() and raise invalidRequest.
        if (signup.legacyToken) {
            ServiceProvisioning::validateToken(*signup.legacyToken);
            fields["legacy_token"] = *signup.legacyToken;
        }
        wirejson::put(fields, "email", signup.email);
        return withAction("signup", fields);
    }
    Json operator()(const Action::Login& login) const
    {
        return withAction("login", { { "login", login.login }, { "password", login.password } });
    }
    Json operator()(const Action::Friends& friends) const
    {
        return withAction("friends", { { "profile", friends.profile } });
    }
    Json operator()(const Action::FriendRequest& request) const
    {
        // A full name check, beyond the byte limit that checkGathered() puts on "username".
        requireValidRequest(prylnetwork::ProfileWire::name(request.username));
        return withAction(
            "friend_request", { { "profile", request.profile }, { "username", request.username } });
    }
    Json operator()(const Action::FriendAccept& accept) const
    {
        return withAction("friend_accept", pair(accept.profile, accept.friendID));
    }
    Json operator()(const Action::FriendReject& reject) const
    {
        return withAction("friend_reject", pair(reject.profile, reject.friendID));
    }
    Json operator()(const Action::FriendRemove& remove) const
    {
        return withAction("friend_remove", pair(remove.profile, remove.friendID));
    }
    Json operator()(const Action::DirectMessages& messages) const
    {
        return withAction("direct_messages", pair(messages.profile, messages.friendID));
    }
    Json operator()(const Action::DirectMessage& message) const
    {
        // Text and nonce are checked here because checkGathered() does not look at these keys; the
        // two IDs are left to it.
        requireValidRequest(ServiceDirectMessages::validText(message.text)
            && prylnetwork::ProfileWire::identifier(message.nonce));
        auto fields = pair(message.profile, message.friendID);
        fields["text"] = message.text;
        fields["nonce"] = message.nonce;
        return withAction("direct_message", fields);
    }
    Json operator()(const Action::RequestEmailVerification& request) const
    {
        return withAction(
            "request_email_verification", { { "password", request.password }, { "email", request.email } });
    }
    Json operator()(const Action::RequestPasswordReset& request) const
    {
        return withAction(
            "request_password_reset", { { "login", request.login }, { "email", request.email } });
    }
    Json operator()(const Action::AcceptPolicies& accept) const
    {
        // Both values must be identifiers of the policies, not their texts. Their keys are unknown
        // to checkGathered(), so this is their only check.
        requireValidRequest(prylnetwork::ProfileWire::identifier(accept.terms)
            && prylnetwork::ProfileWire::identifier(accept.privacy));
        return withAction("accept_policies",
            { { "terms", accept.terms }, { "privacy", accept.privacy },
                { "eligibility", rawValue(accept.eligibility) } });
    }
    Json operator()(const Action::DeleteProfile& deletion) const
    {
        // Stricter than for other actions: the profile must pass as 32 lowercase hex digits, not
        // just as an identifier. The name is checked here because "confirm_username" is not a key
        // that checkGathered() reads.
        requireValidRequest(platform::isLowercaseHex(deletion.profile, 32)
            && prylnetwork::ProfileWire::name(deletion.confirmUsername));
        return withAction("delete_profile",
            { { "profile", deletion.profile }, { "confirm_username", deletion.confirmUsername } });
    }
    Json operator()(const Action::Profile& profile) const
    {
        return withAction("profile", { { "profile", profile.profile } });
    }
    Json operator()(const Action::CreateProfile& create) const
    {
        Json fields { { "username", create.username }, { "region", create.region } };
        // Without the flag neither key is sent, so the body holds no "nuzlocke": false. With it,
        // the modes follow from the region and the caller cannot choose them.
        if (create.nuzlocke) {
            fields["nuzlocke"] = true;
            fields["modes"] = ServiceNuzlockeModes::clientForRegion(create.region.rawValue());
        }
        return withAction("create_profile", fields);
    }
    Json operator()(const Action::ClaimLegacy& claim) const
    {
        // The case's token field travels as "legacy_token", the same key a signup uses, and passes
        // the same token rules.
        ServiceProvisioning::validateToken(claim.token);
        return withAction("claim_legacy", { { "legacy_token", claim.token }, { "region", claim.region } });
    }
    Json operator()(const Action::Join& join) const
    {
        Json fields { { "profile", join.profile } };
        // No modes means no key at all. A given value must be among the client's own modes, or the
        // request is refused before it is sent.
        if (join.modes) {
            requireValidRequest(ServiceNuzlockeModes::clientModes().contains(*join.modes));
            fields["modes"] = *join.modes;
        }
        return withAction("join", fields);
    }
    Json operator()(const Action::NuzlockeLeaderboard& leaderboard) const
    {
        // A page holds 1 to 100 entries and may start at 0: limit 100 with after 0 passes, limit 0
        // or after -1 does not.
        requireValidRequest(leaderboard.limit >= 1 && leaderboard.limit <= 100 && leaderboard.after >= 0);
        return withAction(
            "leaderboard", { { "v", 1 }, { "limit", leaderboard.limit }, { "after", leaderboard.after } });
    }
    Json operator()(const Action::BattleRankings& rankings) const
    {
        requireValidRequest(rankings.limit >= 1 && rankings.limit <= 100 && rankings.offset >= 0);
        // This body has no "action" key, unlike the others; endpointPath() gives rankings a path
        // of their own. A missing region is sent as "all".
        Json fields { { "v", 1 }, { "region", rankings.region ? rankings.region->rawValue() : "all" },
            { "limit", rankings.limit }, { "offset", rankings.offset } };
        wirejson::put(fields, "profile", rankings.profile);
        return fields;
    }
    Json operator()(const Action::RecoverNuzlocke& recover) const
    {
        // Goes out as an ordinary "join" with the fixed recovery mode, so the mode check of the
        // Join case does not apply.
        return withAction("join", { { "profile", recover.profile }, { "modes", recoveryMode } });
    }
    // These cases have no fields, so their bodies hold nothing but the action name.
    Json operator()(const Action::Community&) const { return withAction("community"); }
    Json operator()(const Action::Capabilities&) const { return withAction("capabilities"); }
    Json operator()(const Action::FerryCapabilities&) const { return withAction("ferry_capabilities"); }
    Json operator()(const Action::TradeCapabilities&) const { return withAction("trade_capabilities"); }
    Json operator()(const Action::SecurityStatus&) const { return withAction("security_status"); }
    Json operator()(const Action::Profiles&) const { return withAction("profiles"); }
    Json operator()(const Action::Logout&) const { return withAction("logout"); }

private:
    // Uses the keys "profile" and "friend", which checkGathered() reads to validate both IDs and
    // refuse a pair of equal ones.
    static Json pair(const std::string& profile, const std::string& friendID)
    {
        return Json { { "profile", profile }, { "friend", friendID } };
    }
};

// Returns null both for a missing key and for a value that is not a string, so callers treat the
// two alike. The pointer looks into the object and is valid only while that object lives
// unchanged.
const std::string* text(const Json& object, const char* key)
{
    auto found = object.find(key);
    return found == object.end() ? nullptr : found->get_ptr<const std::string*>();
}

void checkGathered(const Json& object)
{
    const auto* profile = text(object, "profile");
    // Nobody can befriend or message their own profile: equal IDs are refused. The comparison is
    // skipped if no profile was gathered.
    if (const auto* friendID = text(object, "friend"))
        requireValidRequest(
            prylnetwork::ProfileWire::identifier(*friendID) && (!profile || *profile != *friendID));
    if (profile)
        requireValidRequest(prylnetwork::ProfileWire::identifier(*profile));
    if (const auto* password = text(object, "password")) {
        // The minimum counts Unicode scalars, the maximum counts bytes. Twelve "é" characters,
        // precomposed, are 12 scalars in 24 bytes and pass; eleven fail, although they fill 22
        // bytes. Text that yields no scalars is refused.
        auto scalars = unicodetext::scalars(*password);
        requireValidRequest(scalars && scalars->size() >= 12 && password->size() <= 1024);
    }
    if (const auto* login = text(object, "login"))
        requireValidRequest(login->size() <= 384);
    if (const auto* username = text(object, "username"))
        requireValidRequest(username->size() <= 384);
    if (const auto* email = text(object, "email"))
        requireValidRequest(prylnetwork::ProfileWire::email(*email));
}

} // namespace

// Cases not named here go to the account path, where the "action" key tells them apart.
std::string ServiceProfileAction::endpointPath() const
{
    if (as<NuzlockeLeaderboard>())
        return "/v3/nuzlocke";
    if (as<BattleRankings>())
        return "/v3/rankings";
    return "/v3/account";
}

bool ServiceProfileAction::requiresAccount() const
{
    // Lists the exceptions, so a new case requires an account until it is added here. Signup,
    // login and password reset have to work before there is one.
    return !(as<Signup>() || as<Login>() || as<RequestPasswordReset>() || as<Capabilities>()
        || as<FerryCapabilities>() || as<TradeCapabilities>());
}

std::vector<std::uint8_t> ServiceProfileAction::encoded() const
{
    // An action-specific check fails before the shared ones, which decides the error a caller sees
    // when several fields are bad.
    auto object = std::visit(Gatherer {}, payload_);
    checkGathered(object);
    auto body = wirejson::slashEscapedText(object);
    // Measured after escaping, so each slash in a message counts as two bytes.
    requireValidRequest(body.size() <= maximumBodyBytes);
    return std::vector<std::uint8_t>(body.begin(), body.end());
}

} // namespace prylservices
