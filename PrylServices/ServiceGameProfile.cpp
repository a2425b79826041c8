/*
 * Turns the JSON of one character into a typed profile, writes it back under the same keys, and
 * checks that its parts agree. Enumerations go through the name tables near the top: enumValue
 * maps a name to its index when reading, and toJson indexes the same table when writing. validate
 * combines the state and stats helpers with the checks of the nested records; fromJson returns
 * without running it, so callers have to. The last functions turn a join result into provisioning
 * and give a move its display title.
 */
#include "PrylServices/ServiceGameProfile.hpp"
#include "Platform/LowercaseHex.hpp"

#include "PrylNetwork/ProfileWire.hpp"
#include "PrylServices/ProfileFailures.hpp"

#include <algorithm>
#include <array>

namespace prylservices {

namespace {

using namespace wirejson;

// Finds the text in the table and casts its index to the enumeration, so each table must list its
// names in the order of the enumerators, which must count up from zero. For example,
// "travel_pending" is at index 2 and becomes State::travelPending. Text that matches no entry
// throws with the key of the field.
template <typename Enum, std::size_t Count>
Enum enumValue(
    const nlohmann::json& value, std::string_view key, const std::array<std::string_view, Count>& names)
{
    auto text = asText(value, key);
    for (std::size_t index = 0; index < Count; ++index) {
        if (names[index] == text)
            return static_cast<Enum>(index);
    }
    throw WireDecodeError(WireDecodeError::Case::unknownValue, std::string(key));
}

constexpr std::array<std::string_view, 3> stateNames { "initializing", "initialized", "travel_pending" };
constexpr std::array<std::string_view, 3> resumeModeNames { "fresh_intro", "authoritative_continue",
    "ferry_recovery" };
constexpr std::array<std::string_view, 2> phaseNames { "awaiting_initialization",
    "awaiting_arrival_validation" };
// Used only as a list of permitted words. The status stays a string, so the order here carries no
// meaning, unlike in the tables above.
constexpr std::array<std::string_view, 4> statusNames { "available", "partial", "no_saved_game",
    "not_yet_decoded" };

// Both bounds are inclusive and an absent value passes, so a statistic the service leaves out
// never fails. For badges with bounds 0 and 16, 16 passes and 17 fails.
bool inRange(const std::optional<std::int64_t>& value, std::int64_t low, std::int64_t high)
{
    return !value || (*value >= low && *value <= high);
}

bool statsAreValid(const ServiceGameProfile::Stats& stats)
{
    // The scope sets the upper limit for both dex counts: with "national_493" a count of 493
    // passes and 494 fails, while with no scope the limit is 386.
    auto dex = ServiceGameProfile::pokedexBound(stats.pokedexScope);
    return inRange(stats.playtimeSeconds, 0, INT64_MAX) && inRange(stats.partyCount, 0, 6)
        && inRange(stats.badges, 0, 16) && inRange(stats.badgeCapacity, 1, 16)
        && inRange(stats.money, 0, 999999) && inRange(stats.pokedexSeen, 0, dex)
        && inRange(stats.pokedexCaught, 0, dex)
        && std::find(statusNames.begin(), statusNames.end(), stats.status) != statusNames.end();
}

// Accepts three pairings of state and resume mode, each with its own rule about which save and
// travel fields are present. Any other pairing, such as initializing with authoritativeContinue,
// falls through to the final false.
bool statePairIsValid(const ServiceGameProfile& profile)
{
    using State = ServiceGameProfile::State;
    using ResumeMode = ServiceGameProfile::ResumeMode;
    // A character that has not started yet must carry no trace of a save, so even a save counter
    // of 0 fails here.
    if (profile.state == State::initializing && profile.resumeMode == ResumeMode::freshIntro)
        return !profile.campaign && !profile.saveCounter && !profile.saveRevision && !profile.travel;
    // The presence tests come before the dereferences they guard. The counter only has to be
    // present, so 0 is accepted, while the revision has to be at least 1.
    bool campaignIsValid = profile.campaign && prylnetwork::ProfileWire::identifier(*profile.campaign)
        && profile.saveCounter && profile.saveRevision && *profile.saveRevision >= 1;
    if (profile.state == State::initialized && profile.resumeMode == ResumeMode::authoritativeContinue)
        return campaignIsValid && !profile.travel;
    // A pending journey needs the save fields as well as the travel record, and it must lead to a
    // region other than the current one.
    if (profile.state == State::travelPending && profile.resumeMode == ResumeMode::ferryRecovery)
        return campaignIsValid && profile.travel && platform::isLowercaseHex(profile.travel->transfer, 32)
            && profile.travel->destination != profile.region;
    return false;
}

ServiceGameProfile::Stats readStats(const nlohmann::json& json, std::string_view)
{
    return ServiceGameProfile::Stats { optional(json, "playtime_seconds", asInt64),
        optional(json, "party_count", asInt64), optional(json, "badges", asInt64),
        optional(json, "badge_capacity", asInt64), optional(json, "money", asInt64),
        optional(json, "pokedex_seen", asInt64), optional(json, "pokedex_caught", asInt64),
        optional(json, "pokedex_scope", asText), required(json, "status", asText) };
}

ServiceGameProfile::Travel readTravel(const nlohmann::json& json, std::string_view)
{
    return ServiceGameProfile::Travel { required(json, "transfer", asText),
        required(json, "destination", asRegion),
        required(json, "phase", [](const nlohmann::json& value, std::string_view key) {
            return enumValue<ServiceGameProfile::Travel::Phase>(value, key, phaseNames);
        }) };
}

ServiceGameProfile::SharedDex readSharedDex(const nlohmann::json& json, std::string_view)
{
    return ServiceGameProfile::SharedDex { required(json, "policy", asText), required(json, "seen", asText),
        required(json, "caught", asText) };
}

// Adapts a record's one-argument fromJson to the two-argument reader that optional expects; the
// key is dropped.
template <typename Record> auto recordReader()
{
    return [](const nlohmann::json& json, std::string_view) { return Record::fromJson(json); };
}

} // namespace

// An empty optional compares unequal to every string, so a missing scope ends at 386, as does an
// unrecognized one.
std::int64_t ServiceGameProfile::pokedexBound(const std::optional<std::string>& scope)
{
    if (scope == ServiceGameRegion::inclementEmeraldPokedexScope)
        return 898;
    if (scope == "national_493")
        return 493;
    return 386;
}

std::optional<std::vector<std::uint8_t>> ServiceGameProfile::SharedDex::bytes(std::string_view text)
{
    return lowercaseHexBytes(text, byteCount);
}

bool ServiceGameProfile::SharedDex::isValid() const
{
    auto seenFlags = seenBytes();
    auto caughtFlags = caughtBytes();
    // Each flag string decodes to 62 bytes. The first 61 hold 488 bits, and a last byte below 32
    // leaves five usable ones, 493 in all: 31 passes, 32 sets a sixth bit and fails. The null
    // tests must stay ahead of back().
    return policy == "quor-dex-v1" && seenFlags && caughtFlags && seenFlags->back() < 32
        && caughtFlags->back() < 32;
}

// Collects every rule into one flag and fails once at the end. Since each step starts with the
// flag so far, the remaining checks of a step are skipped after a failure.
void ServiceGameProfile::validate() const
{
    // The flags form a chain: a pending recovery requires an ended run, and an ended run requires
    // nuzlocke. An absent flag counts as false.
    bool valid = (!runEnded() || nuzlocke()) && (!runRecoveryPending() || runEnded());
    if (nuzlocke())
        valid = valid && seedVersion >= 1 && rulesVersion >= 1;
    else
        valid = valid && !seedVersion && !rulesVersion && !runCard;
    if (runCard)
        valid = valid && runCard->isValid() && runCard->ended == runEndedFlag.value_or(false);
    else
        valid = valid && !runEnded();
    if (battle)
        valid = valid && battle->isValid() && !nuzlocke();
    if (sharedDex)
        valid = valid && sharedDex->isValid();
    if (migrationObedience)
        valid = valid && migrationObedience->matches(id, rom, regionRevision);
    valid = valid && prylnetwork::ProfileWire::identifier(id) && prylnetwork::ProfileWire::name(username)
        && rom == region.romSHA1() && regionRevision >= 1 && statePairIsValid(*this) && statsAreValid(stats);
    if (!valid)
        failInvalidResponse();
}

// Fields are read in sequence, and the first one that is missing or malformed throws, so no partly
// filled profile is returned.
ServiceGameProfile ServiceGameProfile::fromJson(const nlohmann::json& json)
{
    ServiceGameProfile profile;
    profile.id = required(json, "profile", asText);
    profile.username = required(json, "username", asText);
    profile.region = required(json, "region", asRegion);
    profile.rom = required(json, "rom", asText);
    profile.regionRevision = required(json, "region_revision", asInt64);
    profile.state = required(json, "state", [](const nlohmann::json& value, std::string_view key) {
        return enumValue<State>(value, key, stateNames);
    });
    profile.resumeMode = required(json, "resume_mode", [](const nlohmann::json& value, std::string_view key) {
        return enumValue<ResumeMode>(value, key, resumeModeNames);
    });
    profile.campaign = optional(json, "campaign", asText);
    profile.saveCounter = optional(json, "save_counter", asUInt32);
    profile.saveRevision = optional(json, "save_revision", asInt64);
    profile.travel = optional(json, "travel", readTravel);
    profile.stats = required(json, "stats", readStats);
    // The flags stay optional so that an absent one remains distinct from an explicit false when
    // profiles are compared or written; the accessors without the Flag suffix merge the two.
    profile.nuzlockeFlag = optional(json, "nuzlocke", asBool);
    profile.runEndedFlag = optional(json, "run_ended", asBool);
    profile.runRecoveryPendingFlag = optional(json, "run_recovery_pending", asBool);
    profile.seedVersion = optional(json, "seed_version", asInt64);
    profile.rulesVersion = optional(json, "rules_version", asInt64);
    profile.runCard = optional(json, "run_card", recordReader<ServiceNuzlockeRunCard>());
    profile.worldActivity = optional(json, "world_activity", recordReader<ServiceWorldActivity>());
    profile.battle = optional(json, "battle", recordReader<ServiceBattleRecord>());
    profile.sharedDex = optional(json, "shared_dex", readSharedDex);
    profile.migrationObedience
        = optional(json, "migration_obedience", recordReader<ServiceMigrationObedience>());
    return profile;
}

nlohmann::json ServiceGameProfile::toJson() const
{
    nlohmann::json statsJson { { "status", stats.status } };
    put(statsJson, "playtime_seconds", stats.playtimeSeconds);
    put(statsJson, "party_count", stats.partyCount);
    put(statsJson, "badges", stats.badges);
    put(statsJson, "badge_capacity", stats.badgeCapacity);
    put(statsJson, "money", stats.money);
    put(statsJson, "pokedex_seen", stats.pokedexSeen);
    put(statsJson, "pokedex_caught", stats.pokedexCaught);
    put(statsJson, "pokedex_scope", stats.pokedexScope);

    // The casts reverse enumValue: State::initialized has value 1 and selects "initialized". The
    // region is converted by the to_json overload declared beside its class.
    nlohmann::json json { { "profile", id }, { "username", username }, { "region", region }, { "rom", rom },
        { "region_revision", regionRevision }, { "state", stateNames[static_cast<std::size_t>(state)] },
        { "resume_mode", resumeModeNames[static_cast<std::size_t>(resumeMode)] }, { "stats", statsJson } };
    put(json, "campaign", campaign);
    put(json, "save_counter", saveCounter);
    put(json, "save_revision", saveRevision);
    if (travel)
        json["travel"] = { { "transfer", travel->transfer }, { "destination", travel->destination },
            { "phase", phaseNames[static_cast<std::size_t>(travel->phase)] } };
    put(json, "nuzlocke", nuzlockeFlag);
    put(json, "run_ended", runEndedFlag);
    put(json, "run_recovery_pending", runRecoveryPendingFlag);
    put(json, "seed_version", seedVersion);
    put(json, "rules_version", rulesVersion);
    if (runCard)
        json["run_card"] = runCard->toJson();
    if (worldActivity)
        json["world_activity"] = worldActivity->toJson();
    if (battle)
        json["battle"] = battle->toJson();
    if (sharedDex)
        json["shared_dex"] = { { "policy", sharedDex->policy }, { "seen", sharedDex->seen },
            { "caught", sharedDex->caught } };
    if (migrationObedience)
        json["migration_obedience"] = migrationObedience->toJson();
    return json;
}

ServiceProvisioning ServiceProfileJoin::provisioning(const ServiceProfile& server) const
{
    // Everything describing the server is copied, but the id is that of the joined character, so
    // the token is paired with the character it was issued for.
    auto joined = ServiceProfile::make(server.serverName, server.origin, profile.id, server.trust,
        server.spkiSHA256, server.voice, server.pathPrefix);
    return ServiceProvisioning::make(std::move(joined), token);
}

std::string regionTitle(const ServiceProfileMove& move)
{
    // A region name missing from the table is shown as it was sent, so a move to an unknown region
    // still has a title.
    auto region = ServiceGameRegion::fromRawValue(move.region);
    return region ? region->title() : move.region;
}

} // namespace prylservices
