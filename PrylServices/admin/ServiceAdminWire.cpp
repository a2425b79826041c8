/*
 * Turns the body of an operator reply into a typed record and accepts it only if it fits the
 * action that was sent. ServiceAdminWire::decode parses the JSON, and std::visit picks the Decoder
 * overload for the action's kind. That overload runs a read function, which settles presence and
 * types, and then a check function, which compares the record with the request and its bounds. A
 * failure at either stage leaves by exception, so no partly checked record is returned. The clock
 * matters only to native grants, which must still have time left.
 */
#include "PrylServices/admin/ServiceAdminWire.hpp"

#include "Platform/LowercaseHex.hpp"
#include "PrylNetwork/ProfileWire.hpp"
#include "PrylServices/ProfileFailures.hpp"
#include "PrylServices/UnicodeText.hpp"
#include "PrylServices/WireJson.hpp"

#include <algorithm>
#include <set>

namespace prylservices {

namespace adminwire {

using namespace wirejson;
using Action = ServiceAdminAction;
using Purpose = ServiceAdminNativeRequest::Purpose;
using prylnetwork::ProfileWire;

// The capability, action and reason limits count characters, as ServiceAdminWire::text does. The
// list and affected limits count entries.
constexpr std::size_t capabilityMaximum = 64;
constexpr std::size_t listMaximum = 32;
constexpr std::size_t actionMaximum = 64;
constexpr std::size_t reasonMaximum = 280;
constexpr std::size_t affectedMaximum = 1000;

// A region string that fromRawValue does not know fails the whole decode, and the error carries
// the key so that the bad field can be found.
ServiceGameRegion asRegion(const Json& value, std::string_view key)
{
    const auto region = ServiceGameRegion::fromRawValue(asText(value, key));
    if (!region)
        throw WireDecodeError(WireDecodeError::Case::unknownValue, std::string(key));
    return *region;
}

// Handled like a region: an unknown purpose is a decode error and has no default, because
// remainingSeconds derives its cap from the purpose.
Purpose asPurpose(const Json& value, std::string_view key)
{
    const auto purpose = ServiceAdminNativeRequest::purposeFromRawValue(asText(value, key));
    if (!purpose)
        throw WireDecodeError(WireDecodeError::Case::unknownValue, std::string(key));
    return *purpose;
}

// Starts from a player without capabilities and fills in the access fields only for an eligible
// caller, so the record of a caller who is not eligible has the same shape each time.
ServiceAdminStatus readStatus(const Json& json)
{
    ServiceAdminStatus status { required(json, "v", asInt64), required(json, "state", asText),
        required(json, "actor_profile", asText), "player", required(json, "eligible", asBool), {}, {} };
    // The qualifier is needed: the new variable is already in scope in its own initialiser and
    // would hide the function of the same name.
    const auto& object = wirejson::object(json, "");
    const bool carriesAccess = object.contains("role") || object.contains("capabilities")
        || object.contains("native_capabilities");
    if (!status.eligible) {
        // The presence of a key is enough to refuse, whatever its value. A reply with eligible
        // false and an empty capabilities list is invalid.
        requireValidResponse(!carriesAccess);
        return status;
    }
    status.role = required(json, "role", asText);
    status.capabilities = required(json, "capabilities", arrayOf(asText));
    status.nativeCapabilities = required(json, "native_capabilities", arrayOf(asText));
    // Eligible and admin go together: an eligible caller whose role reads "player" is refused.
    requireValidResponse(status.role == "admin");
    return status;
}

// The unnamed key parameter gives this reader the same shape as asText, which is what lets arrayOf
// call it for each element.
ServiceAdminPlayer readPlayer(const Json& json, std::string_view)
{
    return ServiceAdminPlayer { required(json, "profile", asText), required(json, "account", asText),
        required(json, "name", asText), required(json, "region", asRegion), required(json, "rom", asText),
        required(json, "role", asText), required(json, "banned", asBool), required(json, "muted", asBool) };
}

ServiceAdminRoster readRoster(const Json& json)
{
    return ServiceAdminRoster { required(json, "v", asInt64), required(json, "state", asText),
        required(json, "players", arrayOf(readPlayer)), optional(json, "next", asText) };
}

// The values are matched to the members by position. Four strings follow each other here, so
// reordering them in the struct would still compile and would put the wrong text in each.
ServiceAdminChange readChange(const Json& json)
{
    return ServiceAdminChange { required(json, "v", asInt64), required(json, "state", asText),
        required(json, "operation", asText), required(json, "action", asText),
        required(json, "target_kind", asText), required(json, "target_id", asText),
        required(json, "active", asBool), required(json, "affected_profiles", arrayOf(asText)),
        required(json, "audit_id", asInt64) };
}

ServiceAdminEvent readEvent(const Json& json, std::string_view)
{
    return ServiceAdminEvent { required(json, "id", asInt64), required(json, "at", asInt64),
        optional(json, "actor_profile", asText), optional(json, "actor_account", asText),
        required(json, "action", asText), required(json, "target_kind", asText),
        required(json, "target_id", asText), required(json, "reason", asText),
        required(json, "previous_active", asBool), required(json, "active", asBool),
        required(json, "operation", asText) };
}

ServiceAdminAudit readAudit(const Json& json)
{
    return ServiceAdminAudit { required(json, "v", asInt64), required(json, "state", asText),
        required(json, "events", arrayOf(readEvent)), optional(json, "next", asInt64) };
}

ServiceAdminAnnouncement readAnnouncement(const Json& json)
{
    return ServiceAdminAnnouncement { required(json, "v", asInt64), required(json, "state", asText),
        required(json, "operation", asText), required(json, "action", asText),
        required(json, "audit_id", asInt64), optional(json, "shutdown_at", asInt64) };
}

// Absent optional fields stay empty here and are not replaced by defaults, because check compares
// them with the request and must be able to tell a missing level from a level of 0.
ServiceAdminNativeAuthorization readAuthorization(const Json& json)
{
    return ServiceAdminNativeAuthorization { required(json, "v", asInt64), required(json, "state", asText),
        required(json, "actor_profile", asText), required(json, "operation", asText),
        required(json, "purpose", asPurpose), required(json, "rom", asText),
        required(json, "generation", asUInt64), required(json, "request_sha256", asText),
        optional(json, "format", asText), optional(json, "code_count", asInt64),
        required(json, "expires_at", asInt64), required(json, "audit_id", asInt64),
        optional(json, "species", asInt64), optional(json, "level", asInt64), optional(json, "shiny", asBool),
        optional(json, "personality_entropy", asUInt32), optional(json, "gift_id", asText) };
}

ServiceEncounterGift readGift(const Json& json, std::string_view)
{
    return ServiceEncounterGift { required(json, "id", asText), required(json, "target_profile", asText),
        required(json, "personality_entropy", asUInt32), required(json, "expires_at", asInt64) };
}

ServiceEncounterGiftReply readGiftReply(const Json& json)
{
    return ServiceEncounterGiftReply { required(json, "v", asInt64), required(json, "state", asText),
        required(json, "actor_profile", asText), optional(json, "gift", readGift) };
}

bool isRole(const std::string& role)
{
    return role == "admin" || role == "player";
}

// An empty list passes, so a caller that needs at least one entry has to test for that itself.
bool allTexts(const std::vector<std::string>& texts, std::size_t maximum)
{
    return std::all_of(texts.begin(), texts.end(),
        [maximum](const std::string& text) { return ServiceAdminWire::text(text, maximum); });
}

// insert reports false for a key already in the set, which ends the scan at the first duplicate.
// For the keys a, b, a the third insert fails and the result is false.
template <typename Item, typename Key> bool allDistinct(const std::vector<Item>& items, Key key)
{
    std::set<std::string> seen;
    return std::all_of(
        items.begin(), items.end(), [&](const Item& item) { return seen.insert(key(item)).second; });
}

// Serves both for single fields and as the predicate handed to std::all_of.
bool isWireIdentifier(const std::string& text)
{
    return ProfileWire::identifier(text);
}

// The actor must be the profile that asked. Each list holds at most 32 entries of 1 to 64
// characters, and a role other than admin must have both lists empty.
void check(const ServiceAdminStatus& status, const std::string& actor)
{
    requireValidResponse(status.v == 1 && status.state == "admin_status" && status.actorProfile == actor
        && isRole(status.role) && status.capabilities.size() <= listMaximum
        && status.nativeCapabilities.size() <= listMaximum && allTexts(status.capabilities, capabilityMaximum)
        && allTexts(status.nativeCapabilities, capabilityMaximum)
        && (status.role == "admin" || (status.capabilities.empty() && status.nativeCapabilities.empty())));
}

// The rom must be the hash that belongs to the row's own region, so a row that names one region
// and carries the hash of another is refused.
bool isValidPlayer(const ServiceAdminPlayer& player)
{
    return isWireIdentifier(player.profile) && isWireIdentifier(player.account)
        && ProfileWire::name(player.name) && player.rom == player.region.romSHA1() && isRole(player.role);
}

// The page may be shorter than the limit but not longer: with a limit of 20, a reply of 21 rows is
// refused. Profiles must be distinct because they identify the rows, and one bad row rejects the
// whole page.
void check(const ServiceAdminRoster& roster, const Action::Roster& request)
{
    requireValidResponse(roster.v == 1 && roster.state == "admin_roster"
        && static_cast<std::int64_t>(roster.players.size()) <= request.limit
        && allDistinct(roster.players, [](const ServiceAdminPlayer& player) { return player.profile; })
        && (!roster.next || isWireIdentifier(*roster.next))
        && std::all_of(roster.players.begin(), roster.players.end(), isValidPlayer));
}

// The actor's profile may be absent, but when present it must be a valid identifier. Ids and times
// start at 1, so a zero left in a field is refused.
bool isValidEvent(const ServiceAdminEvent& event)
{
    return event.id >= 1 && event.at >= 1 && ServiceAdminWire::text(event.action, actionMaximum)
        && ServiceAdminWire::text(event.reason, reasonMaximum) && isWireIdentifier(event.targetID)
        && (!event.actorProfile || isWireIdentifier(*event.actorProfile));
}

// The cursor here is a number and may be 0, unlike an event id. An empty page passes.
void check(const ServiceAdminAudit& audit, const Action::Audit& request)
{
    requireValidResponse(audit.v == 1 && audit.state == "admin_audit"
        && static_cast<std::int64_t>(audit.events.size()) <= request.limit
        && (!audit.next || *audit.next >= 0)
        && std::all_of(audit.events.begin(), audit.events.end(), isValidEvent));
}

// The reply must repeat the operation, action and target of the request, and name 1 to 1000
// distinct affected profiles. An empty list is refused even when the rest matches.
void check(const ServiceAdminChange& change, const Action::Moderate& request)
{
    // Gives the state the change must end in: a ban or mute has to come back with active true, and
    // the other moderations with active false.
    const bool restricts
        = request.action == Action::Moderation::ban || request.action == Action::Moderation::mute;
    const auto& affected = change.affectedProfiles;
    requireValidResponse(change.v == 1 && change.state == "admin_changed"
        && change.operation == request.operation && change.action == Action::rawValue(request.action)
        && change.targetKind == Action::rawValue(request.targetKind) && change.targetID == request.targetID
        && change.active == restricts && change.auditID >= 1 && !affected.empty()
        && affected.size() <= affectedMaximum
        && std::all_of(affected.begin(), affected.end(), isWireIdentifier)
        && allDistinct(affected, [](const std::string& profile) { return profile; }));
}

// Both announcement kinds share one record, so the caller passes the action word that tells them
// apart. A shutdown time is optional for either, but must be at least 1 when given.
void check(
    const ServiceAdminAnnouncement& announcement, const std::string& operation, std::string_view action)
{
    requireValidResponse(announcement.v == 1 && announcement.state == "admin_announced"
        && announcement.operation == operation && announcement.action == action && announcement.auditID >= 1
        && (!announcement.shutdownAt || *announcement.shutdownAt >= 1));
}

// Binds the grant to one request by comparing the fields they share, the generation and request
// hash included. Optional fields count too: when the request has level 5, a grant with level 6 or
// with no level is refused. The gift id is left to the callers, since only one of the two native
// kinds has one.
void check(const ServiceAdminNativeAuthorization& grant, const ServiceAdminNativeRequest& request,
    const std::string& actor, std::chrono::system_clock::time_point now)
{
    requireValidResponse(grant.v == 1 && grant.state == "admin_native_authorized"
        && grant.actorProfile == actor && grant.operation == request.operation
        && grant.purpose == request.purpose && grant.rom == request.rom
        && grant.generation == request.generation && grant.requestSHA256 == request.requestSHA256
        && grant.format == request.format && grant.codeCount == request.codeCount && grant.auditID >= 1
        && grant.species == request.species && grant.level == request.level && grant.shiny == request.shiny
        && grant.personalityEntropy == request.personalityEntropy && grant.remainingSeconds(now) > 0);
}

// A gift must be there for a create, and may be missing from a poll.
void check(const ServiceEncounterGiftReply& reply, const std::string& actor, const std::string& recipient,
    bool giftRequired)
{
    // Tests the envelope first. A missing gift then fails only if one is required.
    requireValidResponse(reply.v == 1 && reply.state == "encounter_gift" && reply.actorProfile == actor
        && (reply.gift || !giftRequired));
    // Skipped when the reply has no gift. The id must be 32 lower-case hexadecimal digits, and the
    // target must be the recipient the caller expects.
    if (const auto& gift = reply.gift)
        requireValidResponse(platform::isLowercaseHex(gift->id, 32) && gift->targetProfile == recipient
            && gift->expiresAt >= 1);
}

// Reads the record of the action's kind and checks it against the action.
struct Decoder {
    // The two references make a Decoder valid only while the parsed JSON and the action live. It
    // is used as a temporary inside decode, where both outlast it.
    const Json& json;
    const std::string& actor;
    std::chrono::system_clock::time_point now;

    // std::visit needs a call operator for each kind of action, so a kind added to the variant
    // without one here does not compile.
    ServiceAdminReply operator()(const Action::Status&) const
    {
        auto status = readStatus(json);
        check(status, actor);
        return status;
    }
    ServiceAdminReply operator()(const Action::Roster& request) const
    {
        auto roster = readRoster(json);
        check(roster, request);
        return roster;
    }
    ServiceAdminReply operator()(const Action::Audit& request) const
    {
        auto audit = readAudit(json);
        check(audit, request);
        return audit;
    }
    ServiceAdminReply operator()(const Action::Moderate& request) const
    {
        auto change = readChange(json);
        check(change, request);
        return change;
    }
    ServiceAdminReply operator()(const Action::Announce& request) const
    {
        auto announcement = readAnnouncement(json);
        check(announcement, request.operation, "announce");
        return announcement;
    }
    ServiceAdminReply operator()(const Action::AnnounceCancel& request) const
    {
        auto announcement = readAnnouncement(json);
        check(announcement, request.operation, "announce_cancel");
        return announcement;
    }
    ServiceAdminReply operator()(const Action::Native& request) const
    {
        auto grant = readAuthorization(json);
        // A plain native edit must not come back tied to a gift, so the mere presence of a gift id
        // is refused.
        requireValidResponse(!grant.giftID);
        check(grant, request.request, actor, now);
        return grant;
    }
    ServiceAdminReply operator()(const Action::GiftNative& request) const
    {
        auto grant = readAuthorization(json);
        // The grant has to name the very gift that was asked for. An absent id compares unequal
        // and is refused too.
        requireValidResponse(grant.giftID == request.id);
        check(grant, request.request, actor, now);
        return grant;
    }
    ServiceAdminReply operator()(const Action::GiftCreate& request) const
    {
        auto reply = readGiftReply(json);
        // The gift is meant for the target, while the reply's actor is still the operator who
        // created it.
        check(reply, actor, request.target, true);
        return reply;
    }
    ServiceAdminReply operator()(const Action::GiftPoll&) const
    {
        auto reply = readGiftReply(json);
        // A poll asks for the caller's own gift, so the actor is also the expected recipient.
        check(reply, actor, actor, false);
        return reply;
    }
};

} // namespace adminwire

// Works in seconds since the clock's epoch and keeps the fraction. With an expiry of 1000, a now
// of 990.5 leaves 9.5. At 900 the difference is 100, which a leased purpose keeps and a one-shot
// purpose cuts to 15. At 1005 it is -5 and becomes 0.
double ServiceAdminNativeAuthorization::remainingSeconds(std::chrono::system_clock::time_point now) const
{
    // A purpose not listed here gets the short cap, so a new leased control must be added to this
    // test.
    const bool leased = purpose == adminwire::Purpose::nextWildEncounter
        || purpose == adminwire::Purpose::nextCatch || purpose == adminwire::Purpose::battleXP5;
    const double cap = leased ? 300 : 15;
    const double left
        = static_cast<double>(expiresAt) - std::chrono::duration<double>(now.time_since_epoch()).count();
    // The cap is applied before the floor, and either order would give the same result as the cap
    // is positive.
    return std::max(std::min(left, cap), 0.0);
}

ServiceAdminReply ServiceAdminWire::decode(std::span<const std::uint8_t> body,
    const ServiceAdminAction& action, std::chrono::system_clock::time_point now)
{
    // The parsed JSON is kept in a local because the Decoder only refers to it.
    const adminwire::Json json = adminwire::parse(body);
    return std::visit(adminwire::Decoder { json, action.actorProfile, now }, action.kind);
}

// Length is measured in characters but control codes are looked for scalar by scalar, since one
// character can consist of several scalars. A tab or line break is refused anywhere in the text,
// while a space is allowed as long as the text is not blank.
bool ServiceAdminWire::text(std::string_view text, std::size_t maximum)
{
    const auto scalars = unicodetext::scalars(text);
    const auto characters = unicodetext::characterCount(text);
    // Both results can be empty, so they are tested before the later terms read them.
    return scalars && characters && *characters >= 1 && *characters <= maximum
        && !unicodetext::isBlank(*scalars)
        && std::none_of(scalars->begin(), scalars->end(),
            [](char32_t scalar) { return scalar < 0x20 || scalar == 0x7f; });
}

} // namespace prylservices
