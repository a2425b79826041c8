/*
 * Checks operator requests and writes them as JSON bodies. `ServiceAdminAction::encoded` checks
 * the acting profile, writes the shared keys and visits the variant with `KindKeys`, whose
 * overload for the held kind checks its bounds and adds its own keys. Kinds that carry a
 * `ServiceAdminNativeRequest` go through `addNativeKeys`, which calls `validate` and so
 * `purposeHolds` before writing. A broken bound throws out of `encoded`, and the half-filled body
 * is discarded with it. The name tables serve both directions, from enum to wire text and back.
 */
#include "PrylServices/admin/ServiceAdminAction.hpp"

#include "Platform/LowercaseHex.hpp"
#include "PrylNetwork/ProfileWire.hpp"
#include "PrylRuntime/session/CheatCodeProgram.hpp"
#include "PrylRuntime/session/OperatorControls.hpp"
#include "PrylServices/ProfileFailures.hpp"
#include "PrylServices/ServiceGameRegion.hpp"
#include "PrylServices/WireJson.hpp"
#include "PrylServices/admin/ServiceAdminWire.hpp"

#include <algorithm>
#include <utility>

namespace prylservices {

namespace adminrequests {

using Json = nlohmann::json;
using Purpose = ServiceAdminNativeRequest::Purpose;
using prylnetwork::ProfileWire;

// Each enumerator needs a row, because `nameOf` relies on finding one. A new purpose also needs a
// larger array size and a case in `purposeHolds`.
constexpr std::array<std::pair<Purpose, std::string_view>, 6> purposeNames { {
    { Purpose::cheatCodes, "cheat_codes" },
    { Purpose::spawnItem, "spawn_item" },
    { Purpose::nextWildEncounter, "next_wild_encounter" },
    { Purpose::nextCatch, "next_catch" },
    { Purpose::battleXP5, "battle_xp5" },
    { Purpose::teleportSelf, "teleport_self" },
} };
constexpr std::array<std::pair<ServiceAdminAction::Moderation, std::string_view>, 4> moderationNames { {
    { ServiceAdminAction::Moderation::ban, "ban" },
    { ServiceAdminAction::Moderation::unban, "unban" },
    { ServiceAdminAction::Moderation::mute, "mute" },
    { ServiceAdminAction::Moderation::unmute, "unmute" },
} };
constexpr std::array<std::pair<ServiceAdminAction::Scope, std::string_view>, 2> scopeNames { {
    { ServiceAdminAction::Scope::account, "account" },
    { ServiceAdminAction::Scope::profile, "profile" },
} };

template <typename Value, std::size_t count>
std::string_view nameOf(const std::array<std::pair<Value, std::string_view>, count>& names, Value value)
{
    // The search result is dereferenced directly, so `value` must be in the table.
    return std::find_if(names.begin(), names.end(), [value](const auto& entry) {
        return entry.first == value;
    })->second;
}

template <typename Value, std::size_t count>
std::optional<Value> valueNamed(
    const std::array<std::pair<Value, std::string_view>, count>& names, std::string_view text)
{
    // The match is exact and case-sensitive: "ban" is found, "Ban" gives nothing.
    const auto found = std::find_if(
        names.begin(), names.end(), [text](const auto& entry) { return entry.second == text; });
    return found == names.end() ? std::nullopt : std::optional<Value>(found->first);
}

constexpr std::size_t adminTextMaximum = 280;
constexpr std::uint64_t largestGeneration = 9007199254740991; // 2^53 − 1, exact in every JSON reader

bool isOperation(std::string_view text)
{
    return platform::isLowercaseHex(text, 32);
}

bool isAdminText(const std::string& text)
{
    return ServiceAdminWire::text(text, adminTextMaximum);
}

bool isRegionROM(const std::string& rom)
{
    const auto& regions = ServiceGameRegion::allCases();
    return std::any_of(regions.begin(), regions.end(),
        [&rom](const ServiceGameRegion& region) { return region.romSHA1() == rom; });
}

bool isCheatFormat(const std::string& format)
{
    return std::any_of(prylruntime::allCheatCodeFormats.begin(), prylruntime::allCheatCodeFormats.end(),
        [&format](prylruntime::CheatCodeFormat known) { return prylruntime::rawValue(known) == format; });
}

// The digest the game side computes for the encounter, or none when the game side refuses the encounter.
std::optional<std::string> encounterDigest(const ServiceAdminNativeRequest& request)
{
    // The caller must have checked `hasEncounter`, since all four optionals are read here. The
    // range test stops a narrowing cast from yielding the digest of a different encounter: with a
    // 32-bit int, 4294967297 would turn into 1.
    if (!std::in_range<int>(*request.species) || !std::in_range<int>(*request.level))
        return std::nullopt;
    try {
        return prylruntime::NextWildEncounterRequest(static_cast<int>(*request.species),
            static_cast<int>(*request.level), *request.shiny, *request.personalityEntropy)
            .authorizationDigest();
    } catch (const prylruntime::NextWildEncounterError&) {
        // An empty result never equals a digest string, so the comparison in `purposeHolds` fails
        // for a refused encounter.
        return std::nullopt;
    }
}

bool hasEncounter(const ServiceAdminNativeRequest& request)
{
    // This tests presence, not value: a `shiny` of false or a level of 0 still counts as given.
    return request.species && request.level && request.shiny && request.personalityEntropy;
}

bool hasNoEncounter(const ServiceAdminNativeRequest& request)
{
    // Not the negation of `hasEncounter`: a request with only `species` set fails both tests, so
    // every purpose refuses a partly filled encounter.
    return !request.species && !request.level && !request.shiny && !request.personalityEntropy;
}

bool hasNoCodes(const ServiceAdminNativeRequest& request)
{
    return !request.format && !request.codeCount;
}

bool purposeHolds(const ServiceAdminNativeRequest& request)
{
    switch (request.purpose) {
    case Purpose::nextWildEncounter:
        // The order matters: `hasEncounter` must hold before `encounterDigest` reads the
        // optionals. Recomputing the digest ties the stated hash to these exact encounter values.
        return hasEncounter(request) && hasNoCodes(request)
            && encounterDigest(request) == request.requestSHA256;
    case Purpose::nextCatch:
        // This edit has no parameters, so its digest depends on the kind alone.
        return hasNoEncounter(request) && hasNoCodes(request)
            && prylruntime::authorizationDigest(prylruntime::BattleAdminKind::nextCatch)
            == request.requestSHA256;
    case Purpose::battleXP5:
        return hasNoEncounter(request) && hasNoCodes(request)
            && prylruntime::authorizationDigest(prylruntime::BattleAdminKind::battleXP5)
            == request.requestSHA256;
    // The codes themselves are not part of the request, so the digest cannot be recomputed here;
    // `validate` checks only its form. The format must be a known one and the count 1 to 64.
    case Purpose::cheatCodes:
        return hasNoEncounter(request) && request.format && isCheatFormat(*request.format)
            && request.codeCount && *request.codeCount >= 1 && *request.codeCount <= 64;
    // These two carry no details besides the digest, which is checked for form only.
    case Purpose::spawnItem:
    case Purpose::teleportSelf:
        return hasNoEncounter(request) && hasNoCodes(request);
    }
    // Reached only by a value outside the enum, which is refused.
    return false;
}

void addNativeKeys(Json& body, const ServiceAdminNativeRequest& request)
{
    // Validation comes before the first key, and the optional groups below rely on it: after it,
    // each group is either complete or wholly absent.
    request.validate();
    body["operation"] = request.operation;
    body["purpose"] = ServiceAdminNativeRequest::rawValue(request.purpose);
    body["rom"] = request.rom;
    body["generation"] = request.generation;
    body["request_sha256"] = request.requestSHA256;
    // After validation only cheat codes have these two fields; for other purposes the keys are
    // left out, not written as null.
    if (request.format && request.codeCount) {
        body["format"] = *request.format;
        body["code_count"] = *request.codeCount;
    }
    if (hasEncounter(request)) {
        body["species"] = *request.species;
        body["level"] = *request.level;
        body["shiny"] = *request.shiny;
        body["personality_entropy"] = *request.personalityEntropy;
    }
}

// The keys of each kind besides "v" and "actor_profile", after its bounds are checked.
struct KindKeys {
    // Refers to the body owned by `encoded`, so the const call operators can still add keys to it.
    // `std::visit` needs an overload for every alternative of `Kind`; a new kind without one does
    // not compile.
    Json& body;

    void operator()(const ServiceAdminAction::Status&) const { body["action"] = "status"; }

    void operator()(const ServiceAdminAction::Roster& roster) const
    {
        // An empty `after` is let through because it is also what an absent one is sent as; other
        // text must be a profile identifier.
        requireValidRequest(roster.limit >= 1 && roster.limit <= 100
            && (!roster.after || roster.after->empty() || ProfileWire::identifier(*roster.after)));
        body["action"] = "roster";
        body["limit"] = roster.limit;
        body["after"] = roster.after.value_or("");
    }

    void operator()(const ServiceAdminAction::Audit& audit) const
    {
        requireValidRequest(audit.limit >= 1 && audit.limit <= 100 && (!audit.after || *audit.after >= 0));
        body["action"] = "audit";
        body["limit"] = audit.limit;
        // The key is always written: an absent `after` and an explicit 0 produce the same body.
        body["after"] = audit.after.value_or(0);
    }

    void operator()(const ServiceAdminAction::Moderate& moderate) const
    {
        requireValidRequest(isOperation(moderate.operation) && ProfileWire::identifier(moderate.targetID)
            && isAdminText(moderate.reason));
        // The moderation's own name is the action, so a ban is sent as "ban" with no separate
        // moderation key.
        body["action"] = ServiceAdminAction::rawValue(moderate.action);
        body["operation"] = moderate.operation;
        body["target_kind"] = ServiceAdminAction::rawValue(moderate.targetKind);
        body["target_id"] = moderate.targetID;
        body["reason"] = moderate.reason;
    }

    void operator()(const ServiceAdminAction::Announce& announce) const
    {
        // Both ends are allowed: 60 and 3600 pass, 59 and 3601 throw. An absent `shutdownIn`
        // passes, and `put` then leaves its key out.
        requireValidRequest(isOperation(announce.operation) && isAdminText(announce.text)
            && (!announce.shutdownIn || (*announce.shutdownIn >= 60 && *announce.shutdownIn <= 3600)));
        body["action"] = "announce";
        body["operation"] = announce.operation;
        body["text"] = announce.text;
        wirejson::put(body, "shutdown_in", announce.shutdownIn);
    }

    void operator()(const ServiceAdminAction::AnnounceCancel& cancel) const
    {
        requireValidRequest(isOperation(cancel.operation));
        body["action"] = "announce_cancel";
        body["operation"] = cancel.operation;
    }

    void operator()(const ServiceAdminAction::GiftPoll&) const { body["action"] = "encounter_poll"; }

    void operator()(const ServiceAdminAction::GiftCreate& create) const
    {
        requireValidRequest(isOperation(create.operation) && ProfileWire::identifier(create.target));
        body["action"] = "encounter_create";
        body["operation"] = create.operation;
        body["target_id"] = create.target;
    }

    void operator()(const ServiceAdminAction::Native& native) const
    {
        addNativeKeys(body, native.request);
        // Both variants carry the same request keys and differ only in the action name.
        body["action"] = native.revalidate ? "native_revalidate" : "native_authorize";
    }

    // Gifts deliver only the natural shiny form of the next wild encounter.
    void operator()(const ServiceAdminAction::GiftNative& gift) const
    {
        const auto& request = gift.request;
        // Comparing an optional with a value is false when it is empty, so absent fields are
        // refused as well. `addNativeKeys` then still requires `personalityEntropy` and a digest
        // matching species 0, level 0 and shiny.
        requireValidRequest(isOperation(gift.id) && request.purpose == Purpose::nextWildEncounter
            && request.species == 0 && request.level == 0 && request.shiny == true);
        addNativeKeys(body, request);
        body["action"] = gift.revalidate ? "encounter_revalidate" : "encounter_claim";
        body["gift_id"] = gift.id;
    }
};

} // namespace adminrequests

std::string_view ServiceAdminNativeRequest::rawValue(Purpose purpose)
{
    return adminrequests::nameOf(adminrequests::purposeNames, purpose);
}

std::optional<ServiceAdminNativeRequest::Purpose> ServiceAdminNativeRequest::purposeFromRawValue(
    std::string_view text)
{
    return adminrequests::valueNamed(adminrequests::purposeNames, text);
}

void ServiceAdminNativeRequest::validate() const
{
    // The general bounds come first and the purpose's own rules last, so a digest is computed only
    // for a request that is otherwise well formed.
    requireValidRequest(adminrequests::isOperation(operation) && adminrequests::isRegionROM(rom)
        && generation >= 1 && generation <= adminrequests::largestGeneration
        && platform::isLowercaseHex(requestSHA256, platform::sha256HexLength)
        && adminrequests::purposeHolds(*this));
}

std::string_view ServiceAdminAction::rawValue(Moderation moderation)
{
    return adminrequests::nameOf(adminrequests::moderationNames, moderation);
}

std::optional<ServiceAdminAction::Moderation> ServiceAdminAction::moderationFromRawValue(
    std::string_view text)
{
    return adminrequests::valueNamed(adminrequests::moderationNames, text);
}

std::string_view ServiceAdminAction::rawValue(Scope scope)
{
    return adminrequests::nameOf(adminrequests::scopeNames, scope);
}

std::optional<ServiceAdminAction::Scope> ServiceAdminAction::scopeFromRawValue(std::string_view text)
{
    return adminrequests::valueNamed(adminrequests::scopeNames, text);
}

std::vector<std::uint8_t> ServiceAdminAction::encoded() const
{
    requireValidRequest(adminrequests::ProfileWire::identifier(actorProfile));
    adminrequests::Json body = adminrequests::Json::object();
    body["v"] = 1;
    body["actor_profile"] = actorProfile;
    // The visitor writes into `body` through a reference and throws if a bound is broken, so
    // nothing is serialised in that case.
    std::visit(adminrequests::KindKeys { body }, kind);
    // The order of insertion does not matter, since the JSON object sorts its keys: a status
    // request comes out as "action", "actor_profile", "v".
    const std::string text = wirejson::slashEscapedText(body);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

} // namespace prylservices
