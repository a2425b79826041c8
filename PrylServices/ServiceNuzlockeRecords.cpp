/*
 * Holds the value rules and JSON forms of nuzlocke run cards and obedience records, and picks the
 * rule mode for a region or cartridge. The readers check only the shape of the JSON; isValid() and
 * matches() decide whether the values may be used. The region table behind isReplacement() serves
 * both the mode choice and the cartridge check in matches(), so the two agree on which cartridges
 * count as replacements. The byte getters turn the record's text and numbers into raw bytes.
 */
#include "PrylServices/ServiceNuzlockeRecords.hpp"

#include "PrylNetwork/ProfileWire.hpp"

#include <algorithm>

namespace prylservices {

namespace {

using namespace wirejson;

// Shifting rather than copying memory gives the same order on any host: 0x01020304 is appended as
// 04 03 02 01.
void appendLittleEndian(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The member pointer selects which property to compare, so one search serves both region wire
// values and ROM hashes.
bool isReplacement(std::string_view value, std::string (ServiceGameRegion::*property)() const)
{
    const auto& regions = ServiceGameRegion::replacements();
    return std::any_of(regions.begin(), regions.end(),
        [&](const ServiceGameRegion& region) { return (region.*property)() == value; });
}

} // namespace

bool ServiceNuzlockeRunCard::isValid() const
{
    // Both ends are included: 0 and 32 badges pass, 33 does not.
    if (badges < 0 || badges > 32 || deaths < 0 || deaths > 1000000)
        return false;
    // A missing playtime is accepted; only a present one must lie in the range.
    if (playtimeSeconds && (*playtimeSeconds < 0 || *playtimeSeconds > 10799997))
        return false;
    // The set drops repeats, so a smaller set than list means a region was named twice. Up to
    // three regions pass, and so does an empty list.
    std::set<ServiceGameRegion> distinct(regions.begin(), regions.end());
    if (regions.size() > 3 || distinct.size() != regions.size())
        return false;
    return !endReason || prylnetwork::ProfileWire::identifier(*endReason);
}

ServiceNuzlockeRunCard ServiceNuzlockeRunCard::fromJson(const nlohmann::json& json)
{
    return ServiceNuzlockeRunCard { required(json, "badges", asInt64), required(json, "deaths", asInt64),
        optional(json, "playtime_seconds", asInt64), required(json, "ended", asBool),
        optional(json, "end_reason", asText), required(json, "regions", arrayOf(asRegion)) };
}

nlohmann::json ServiceNuzlockeRunCard::toJson() const
{
    nlohmann::json json { { "badges", badges }, { "deaths", deaths }, { "ended", ended },
        { "regions", regions } };
    put(json, "playtime_seconds", playtimeSeconds);
    put(json, "end_reason", endReason);
    return json;
}

const std::set<std::string, std::less<>>& ServiceNuzlockeModes::clientModes()
{
    // Built once on first use and shared by later calls. The transparent comparator lets callers
    // look up a string_view without building a string.
    static const std::set<std::string, std::less<>> modes { std::string(areaPools),
        std::string(replacement) };
    return modes;
}

// A value that matches no replacement region falls back to area pools, so unknown or empty text
// gives a mode rather than an error.
std::string ServiceNuzlockeModes::clientForRegion(std::string_view regionWireValue)
{
    return std::string(
        isReplacement(regionWireValue, &ServiceGameRegion::rawValue) ? replacement : areaPools);
}

std::string ServiceNuzlockeModes::clientForROM(std::string_view romSHA1)
{
    return std::string(isReplacement(romSHA1, &ServiceGameRegion::romSHA1) ? replacement : areaPools);
}

std::optional<std::vector<std::uint8_t>> ServiceMigrationObedience::scopeBytes() const
{
    return lowercaseHexBytes(scopeDigest, 32);
}

std::optional<std::vector<std::uint8_t>> ServiceMigrationObedience::provenanceBytes() const
{
    return lowercaseHexBytes(provenanceDigest, 32);
}

std::optional<std::vector<std::uint8_t>> ServiceMigrationObedience::nativeName() const
{
    return lowercaseHexBytes(trainer.name, 8);
}

std::vector<std::uint8_t> ServiceMigrationObedience::trainerIDBytes() const
{
    std::vector<std::uint8_t> bytes;
    appendLittleEndian(bytes, trainer.id);
    return bytes;
}

std::vector<std::uint8_t> ServiceMigrationObedience::entryBytes() const
{
    std::vector<std::uint8_t> bytes;
    // Each entry takes two four-byte numbers, so three entries fill 24 bytes without reallocation.
    bytes.reserve(entries.size() * 8);
    for (const Entry& entry : entries) {
        appendLittleEndian(bytes, entry.pid);
        appendLittleEndian(bytes, entry.ot);
    }
    return bytes;
}

// Decides whether this record applies to the given character, cartridge and region revision. Each
// test can only refuse, and malformed content gives false rather than an exception, so callers can
// treat the record as simply not matching.
bool ServiceMigrationObedience::matches(
    std::string_view profileID, std::string_view romSHA1, std::int64_t revisionOfRegion) const
{
    // Refuses both a digest that does not decode, which arrives as an empty optional, and one that
    // decodes to zeros only.
    auto nonZero = [](const std::optional<std::vector<std::uint8_t>>& bytes) {
        return bytes
            && std::any_of(bytes->begin(), bytes->end(), [](std::uint8_t byte) { return byte != 0; });
    };
    if (v != 1 || revision == 0 || profileID != profile || romSHA1 != rom)
        return false;
    // Equality alone would let a record with revision 0 match a caller passing 0, so the value
    // must also be at least 1.
    if (revisionOfRegion < 1 || revisionOfRegion != regionRevision)
        return false;
    // The arguments already equal the record's own profile and rom by now, so checking them checks
    // the stored fields too.
    if (!prylnetwork::ProfileWire::identifier(profileID)
        || !isReplacement(romSHA1, &ServiceGameRegion::romSHA1))
        return false;
    if (!nonZero(scopeBytes()) || !nonZero(provenanceBytes()))
        return false;
    auto name = nativeName();
    // The decoded name must contain a 0xFF byte somewhere, and gender must be 0 or 1.
    if (!name || std::find(name->begin(), name->end(), 0xFF) == name->end() || trainer.gender > 1)
        return false;
    // Entries are compared by pid and then ot, so the same pid with two different ot values counts
    // as two entries, while an exact repeat refuses the record. At least one and at most 756 are
    // allowed.
    std::set<Entry> distinct(entries.begin(), entries.end());
    return !entries.empty() && entries.size() <= 756 && distinct.size() == entries.size();
}

ServiceMigrationObedience ServiceMigrationObedience::fromJson(const nlohmann::json& json)
{
    const auto& trainerJson = required(json, "trainer", object);
    // The unused second parameter is there because arrayOf passes its reader a name along with
    // each value.
    auto readEntry = [](const nlohmann::json& value, std::string_view) {
        return Entry { required(value, "pid", asUInt32), required(value, "ot", asUInt32) };
    };
    return ServiceMigrationObedience { required(json, "v", asInt64), required(json, "revision", asUInt64),
        required(json, "profile", asText), required(json, "rom", asText),
        required(json, "region_revision", asInt64), required(json, "scope_digest", asText),
        required(json, "provenance_digest", asText),
        Trainer { required(trainerJson, "id", asUInt32), required(trainerJson, "name", asText),
            required(trainerJson, "gender", asUInt8) },
        required(json, "entries", arrayOf(readEntry)) };
}

nlohmann::json ServiceMigrationObedience::toJson() const
{
    auto entryArray = nlohmann::json::array();
    for (const auto& entry : entries)
        entryArray.push_back(nlohmann::json { { "pid", entry.pid }, { "ot", entry.ot } });
    return nlohmann::json { { "v", v }, { "revision", revision }, { "profile", profile }, { "rom", rom },
        { "region_revision", regionRevision }, { "scope_digest", scopeDigest },
        { "provenance_digest", provenanceDigest },
        { "trainer", { { "id", trainer.id }, { "name", trainer.name }, { "gender", trainer.gender } } },
        { "entries", entryArray } };
}

} // namespace prylservices
