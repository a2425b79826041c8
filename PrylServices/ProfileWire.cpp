/*
 * Turns the body of a profile service reply into a typed value and checks it against the request
 * that caused it. ProfileWire::decode visits the action's payload with a Reader, whose overload
 * for that action parses the body, tests the state or the fields that echo the request, and wraps
 * the result. Join and recovery replies share JoinReply, which also ties them to the login session
 * and the current time. A failed check leaves as an exception, so a returned reply has passed the
 * checks of its action.
 */
#include "PrylServices/ProfileWire.hpp"

#include "Platform/JsonReading.hpp"
#include "PrylNetwork/ServiceProfileError.hpp"
#include "PrylServices/ProfileFailures.hpp"

#include <set>

namespace prylservices {

namespace {

using Json = nlohmann::json;
using Action = ServiceProfileAction;
using Reply = ServiceProfileReply;
using namespace wirejson;

// A non-empty body of at most the limit holding one JSON object and nothing after it but whitespace,
// whose keys are exactly the expected ones.
Json strictObject(std::span<const std::uint8_t> body, const std::set<std::string>& keys)
{
    // The size is tested before parsing, so an oversized body costs no parse.
    requireValidResponse(!body.empty() && body.size() <= ProfileWire::strictObjectLimit);
    auto document = platform::parseJson(body);
    // Equal counts plus the presence of each expected key make the key sets identical. For "state"
    // and "evolution_policy", a third key fails the count, while two keys with one misnamed pass
    // the count and fail in the loop.
    requireValidResponse(!document.is_discarded() && document.is_object() && document.size() == keys.size());
    for (const auto& key : keys)
        requireValidResponse(document.contains(key));
    return document;
}

void requireState(const Json& document, std::string_view state)
{
    requireValidResponse(required(document, "state", asText) == state);
}

// One flat record of a two-level reply: state and profile come from the top object, the other
// fields from its "service" object. Several facts therefore arrive twice, and checkCommon compares
// the two copies.
struct JoinReply {
    std::string state;
    ServiceGameProfile profile;
    std::string player;
    std::string name;
    std::string account;
    std::string rom;
    ServiceGameRegion region;
    std::int64_t regionRevision;
    std::string token;
    std::int64_t expiresAt;

    static JoinReply read(const Json& document)
    {
        const auto& service = required(document, "service", object);
        return JoinReply { required(document, "state", asText),
            ServiceGameProfile::fromJson(required(document, "profile", object)),
            required(service, "player", asText), required(service, "name", asText),
            required(service, "account", asText), required(service, "rom", asText),
            required(service, "region", asRegion), required(service, "region_revision", asInt64),
            required(service, "token", asText), required(service, "expires_at", asInt64) };
    }

    // Conditions shared by a join and a recovery.
    void checkCommon(const std::string& requested, const std::optional<ServiceLoginSession>& session,
        std::int64_t now) const
    {
        // The player must be the profile that was asked for, and the service's name, ROM, region
        // and region revision must agree with the profile sent beside them.
        requireValidResponse(state == "joined" && profile.id == requested && player == requested
            && name == profile.username && rom == profile.rom && region == profile.region
            && regionRevision == profile.regionRevision);
        // The token may not outlive the login session and must still be running. With a session
        // expiring at 2000 and a join at 1500, a time of 1499 passes and 1500 fails; a join
        // expiring at 2001 fails at any time. Without a session the reply is refused.
        requireValidResponse(session && session->expiresAt >= expiresAt && now < expiresAt);
    }
};

// The visitor for one reply. std::visit needs an overload for every payload type, so a new action
// does not compile until its reply is handled here. It keeps a view of the body and a reference to
// the session, so it must not outlive either; decode uses it as a temporary.
class Reader {
public:
    Reader(std::span<const std::uint8_t> body, const std::optional<ServiceLoginSession>& session,
        std::int64_t now)
        : body_(body)
        , session_(session)
        , now_(now)
    {
    }

    Reply operator()(const Action::Signup&) const { return authenticated(); }
    Reply operator()(const Action::Login&) const { return authenticated(); }
    Reply operator()(const Action::Friends& action) const { return friends(action.profile); }
    Reply operator()(const Action::FriendRequest& action) const { return friends(action.profile); }
    Reply operator()(const Action::FriendAccept& action) const { return friends(action.profile); }
    Reply operator()(const Action::FriendReject& action) const { return friends(action.profile); }
    Reply operator()(const Action::FriendRemove& action) const { return friends(action.profile); }
    Reply operator()(const Action::DirectMessages& action) const
    {
        return directMessages(action.profile, action.friendID);
    }
    Reply operator()(const Action::DirectMessage& action) const
    {
        return directMessages(action.profile, action.friendID);
    }
    Reply operator()(const Action::RequestEmailVerification&) const
    {
        requireState(document(), "verification_requested");
        return { Reply::VerificationRequested {} };
    }
    Reply operator()(const Action::RequestPasswordReset&) const
    {
        requireState(document(), "reset_requested");
        return { Reply::ResetRequested {} };
    }
    Reply operator()(const Action::AcceptPolicies&) const
    {
        requireState(document(), "policies_accepted");
        return { Reply::PoliciesAccepted {} };
    }
    Reply operator()(const Action::DeleteProfile& action) const
    {
        // The service must repeat both the id and the confirmed username, so a deletion of another
        // profile is not reported as this one. strictObject has already proved that the keys
        // exist, which the lookups with [] rely on.
        auto reply = strictObject(body_, { "state", "profile", "username" });
        requireValidResponse(reply["state"] == "profile_deleted" && reply["profile"] == action.profile
            && reply["username"] == action.confirmUsername);
        return { Reply::ProfileDeleted { action.profile, action.confirmUsername } };
    }
    Reply operator()(const Action::Profile& action) const
    {
        auto profile = one();
        requireValidResponse(profile.id == action.profile);
        return { Reply::Profile { std::move(profile) } };
    }
    Reply operator()(const Action::CreateProfile& action) const
    {
        auto profile = one();
        // The new id is not known beforehand, so the reply is matched by what was chosen: the
        // region and the nuzlocke setting. A new profile whose run has already ended is refused.
        requireValidResponse(
            profile.region == action.region && profile.nuzlocke() == action.nuzlocke && !profile.runEnded());
        return { Reply::Profile { std::move(profile) } };
    }
    Reply operator()(const Action::ClaimLegacy&) const { return { Reply::Profile { one() } }; }
    Reply operator()(const Action::Join& action) const
    {
        auto join = JoinReply::read(document());
        join.checkCommon(action.profile, session_, now_);
        requireValidResponse(!join.profile.runEnded());
        // For a nuzlocke profile the request must have carried modes, and they must equal the ones
        // this client has for the ROM named in the reply. For other profiles the modes are not
        // looked at.
        if (join.profile.nuzlocke())
            requireValidResponse(action.modes
                && *action.modes == ServiceNuzlockeModes::clientForROM(join.profile.rom)
                && join.profile.supportsNuzlockeRules());
        // These checks come before the return because it moves the profile, account and token out
        // of the join.
        join.profile.validate();
        ServiceProvisioning::validateToken(join.token);
        requireValidResponse(prylnetwork::ProfileWire::identifier(join.account) && join.expiresAt >= 1);
        return { Reply::Joined { ServiceProfileJoin {
            std::move(join.profile), std::move(join.account), join.expiresAt, std::move(join.token) } } };
    }
    Reply operator()(const Action::NuzlockeLeaderboard& action) const
    {
        auto leaderboard = ServiceNuzlockeLeaderboard::fromJson(document());
        // The request's own limit and cursor go into the check, so a page is judged against what
        // was asked for; the battle rankings do the same with their region, limit, offset and
        // profile.
        leaderboard.validate(action.limit, action.after);
        return { std::move(leaderboard) };
    }
    Reply operator()(const Action::BattleRankings& action) const
    {
        auto rankings = ServiceBattleRankings::fromJson(document());
        rankings.validate(action.region, action.limit, action.offset, action.profile);
        return { std::move(rankings) };
    }
    Reply operator()(const Action::RecoverNuzlocke& action) const
    {
        auto join = JoinReply::read(document());
        join.checkCommon(action.profile, session_, now_);
        // Reading session_->account relies on checkCommon, which has thrown if there is no
        // session. Unlike Join, this overload does not test whether the run has ended.
        return { ServiceNuzlockeRecoveryAuthorization(std::move(join.profile), std::move(join.account),
            session_->account, std::move(join.token), join.expiresAt) };
    }
    Reply operator()(const Action::Community&) const
    {
        auto snapshot = ServiceCommunitySnapshot::fromJson(document());
        snapshot.validate();
        return { std::move(snapshot) };
    }
    Reply operator()(const Action::Capabilities&) const
    {
        auto reply = document();
        requireState(reply, "capabilities");
        auto capabilities = ServiceAccountCapabilities::fromJson(reply);
        capabilities.validate();
        return { std::move(capabilities) };
    }
    Reply operator()(const Action::FerryCapabilities&) const
    {
        auto reply = document();
        requireState(reply, "ferry_capabilities");
        return { ServiceFerryCapabilities::fromJson(reply) };
    }
    Reply operator()(const Action::TradeCapabilities&) const
    {
        auto reply = strictObject(body_, { "state", "evolution_policy" });
        requireValidResponse(reply["state"] == "trade_capabilities");
        const auto& policy = reply["evolution_policy"];
        // The key must be present, but null is a valid answer and gives default capabilities. Any
        // other value must be exactly the known policy text.
        if (policy.is_null())
            return { ServiceTradeCapabilities {} };
        requireValidResponse(policy == tradeEvolutionPolicy);
        return { ServiceTradeCapabilities { std::string(tradeEvolutionPolicy) } };
    }
    Reply operator()(const Action::SecurityStatus&) const
    {
        auto reply = document();
        requireState(reply, "security_status");
        return { ServiceAccountSecurity::fromJson(reply) };
    }
    Reply operator()(const Action::Profiles&) const
    {
        auto reply = document();
        // The explicit return type matters: a deduced one would make the lambda return a copy of
        // the array. The reference needs `reply` to stay alive through the loop, hence the named
        // local.
        const auto& records
            = required(reply, "profiles", [](const Json& value, std::string_view key) -> const Json& {
                  if (!value.is_array())
                      throw WireDecodeError(WireDecodeError::Case::wrongType, std::string(key));
                  return value;
              });
        // The limit counts playable and refused records together: 12 pass, a thirteenth fails the
        // whole reply.
        requireValidResponse(records.size() <= 12);
        // One record this app cannot play is listed apart, so that it hides none of the others.
        Reply::Profiles listing;
        // Shared by both lists, so an id may appear once in the entire listing. For ids a, b, a
        // the third insert reports false and the whole reply fails, even if one of the two records
        // is refused. A refused record without an id skips this test.
        std::set<std::string> ids;
        for (const auto& record : records) {
            if (auto profile = playable(record)) {
                requireValidResponse(ids.insert(profile->id).second);
                listing.profiles.push_back(std::move(*profile));
                continue;
            }
            auto refused = ServiceRefusedProfile::read(record);
            if (refused.id)
                requireValidResponse(ids.insert(*refused.id).second);
            listing.refused.push_back(std::move(refused));
        }
        return { std::move(listing) };
    }
    Reply operator()(const Action::Logout&) const
    {
        requireState(document(), "logged_out");
        return { Reply::LoggedOut {} };
    }

private:
    static constexpr std::string_view tradeEvolutionPolicy = "gen3-trade-evolution-v1";

    Json document() const { return parse(body_); }

    // The listing's character `record`, unless it fails its own checks.
    static std::optional<ServiceGameProfile> playable(const Json& record)
    {
        try {
            auto profile = ServiceGameProfile::fromJson(record);
            profile.validate();
            return profile;
        } catch (const WireDecodeError&) {
            return std::nullopt;
        } catch (const prylnetwork::ServiceProfileError& error) {
            // Only a record that breaks its own rules counts as unplayable. An error of another
            // kind is rethrown and ends the decoding instead of turning into a refused entry.
            if (error.kind() != prylnetwork::ServiceProfileError::Case::invalidResponse)
                throw;
            return std::nullopt;
        }
    }

    // Shared by signup and login. The session comes from the reply itself, so session_ plays no
    // part, and it is validated at the time given to decode, not at a fresh reading of the clock.
    Reply authenticated() const
    {
        auto reply = document();
        requireState(reply, "authenticated");
        auto session = ServiceLoginSession::fromJson(reply);
        session.validate(std::chrono::system_clock::time_point(std::chrono::seconds(now_)));
        return { std::move(session) };
    }

    // Listing, requesting, accepting, rejecting and removing friends are all answered with a
    // snapshot, which is validated for the profile that acted.
    Reply friends(const std::string& profile) const
    {
        auto snapshot = ServiceFriendsSnapshot::fromJson(document());
        snapshot.validate(profile);
        return { std::move(snapshot) };
    }

    Reply directMessages(const std::string& profile, const std::string& friendID) const
    {
        auto messages = ServiceDirectMessages::fromJson(document());
        messages.validate(profile, friendID);
        return { std::move(messages) };
    }

    ServiceGameProfile one() const
    {
        // The parsed document is a temporary that lives until the end of this statement, so the
        // profile has to be built within it; a reference to the "profile" object kept for later
        // would dangle.
        auto profile = ServiceGameProfile::fromJson(required(document(), "profile", object));
        profile.validate();
        return profile;
    }

    std::span<const std::uint8_t> body_;
    const std::optional<ServiceLoginSession>& session_;
    std::int64_t now_;
};

} // namespace

// The action sent, not the body, selects the reading: a "logged_out" body answering a login fails
// the state check. Nothing is caught here, so callers must expect WireDecodeError (for example
// when "profiles" is not an array) as well as ServiceProfileError.
ServiceProfileReply ProfileWire::decode(std::span<const std::uint8_t> body,
    const ServiceProfileAction& action, const std::optional<ServiceLoginSession>& session,
    std::chrono::system_clock::time_point now)
{
    return std::visit(Reader(body, session, unixSeconds(now)), action.payload());
}

} // namespace prylservices
