/*
 * Checks a service reply and turns its records into the types the run state uses. `parse` limits
 * the size, reads the JSON and then calls `validate`, which tests single values, the links between
 * fields and the uniqueness of records. The conversion methods throw on bad records, and
 * `validate` calls them for that reason too.
 */
#include "PrylFeatures/nuzlocke/NuzlockeServerSnapshot.hpp"

#include "Platform/JsonReading.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeBinding.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeError.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeLimits.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <set>
#include <string_view>

namespace prylfeatures {
namespace {

constexpr std::string_view staticPrefix = "static:";
constexpr std::string_view numberPrefix = "area:";
constexpr std::array<std::string_view, 5> statuses { "active", "caught", "fled", "defeated", "interrupted" };

// An area number in canonical decimal: digits only, no leading zero, 0 to 255.
std::optional<std::int64_t> areaNumber(std::string_view text)
{
    // The limit of three characters also keeps `stoll` within range.
    const bool digits = !text.empty() && text.size() <= 3
        && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    // Lets "0" through but refuses "07", so a number has one spelling only. "255" passes the last
    // test below and "256" does not.
    if (!digits || (text.size() > 1 && text.front() == '0'))
        return std::nullopt;
    const std::int64_t number = std::stoll(std::string(text));
    return number <= 255 ? std::optional(number) : std::nullopt;
}

// Stops at the first repeated key. `front()` sits inside `decltype` and is never evaluated, so an
// empty vector is fine and counts as distinct. The key type must be ordered.
template <typename Value, typename Key> bool distinct(const std::vector<Value>& values, Key key)
{
    std::set<decltype(key(values.front()))> seen;
    return std::all_of(
        values.begin(), values.end(), [&](const Value& value) { return seen.insert(key(value)).second; });
}

} // namespace

NuzlockeArea NuzlockeServerSnapshot::Area::area() const
{
    const std::string_view key = areaKey;
    // A static area has the number 0 and is told apart by its identifier.
    if (key.starts_with(staticPrefix))
        return NuzlockeArea::make(rom, 0, std::string(key.substr(staticPrefix.size())));
    // The numbered area is built directly below, not through `NuzlockeArea::make`, so the
    // cartridge is checked here. "area:17" gives number 17 and no static identifier.
    requireNuzlocke(key.starts_with(numberPrefix) && NuzlockeBinding::roms().contains(rom));
    const std::optional<std::int64_t> number = areaNumber(key.substr(numberPrefix.size()));
    requireNuzlocke(number.has_value());
    return { rom, *number, std::nullopt };
}

NuzlockePokemonID NuzlockeServerSnapshot::Dead::identity() const
{
    return NuzlockePokemonID::ofSpecies(personality, otID, species);
}

NuzlockeEncounter NuzlockeServerSnapshot::Active::nuzlockeEncounter() const
{
    return NuzlockeEncounter::make(encounter, NuzlockeArea::make(rom, area, staticID),
        NuzlockePokemonID::ofSpecies(personality, otID, species), species, line, shiny);
}

NuzlockeServerSnapshot NuzlockeServerSnapshot::parse(std::span<const std::uint8_t> body)
{
    // The size is tested before parsing, so an oversized body costs no parsing work.
    requireNuzlocke(body.size() <= static_cast<std::size_t>(NuzlockeLimits::responseBytes));
    auto snapshot = platform::parseJsonOrThrow(body).get<NuzlockeServerSnapshot>();
    snapshot.validate();
    return snapshot;
}

void NuzlockeServerSnapshot::validate() const
{
    requireNuzlocke(v == 1 && state == "nuzlocke_state" && rulesVersion == 1 && seedVersion == 1);
    requireNuzlocke(
        sequence >= 0 && reconciledSequence >= 0 && reconciledSequence <= sequence && saveRevision >= 0);
    // A terminal run must have ended, and an ended run has no active encounter; the reverse of
    // either need not hold.
    requireNuzlocke(!terminal || ended);
    requireNuzlocke(!ended || !activeEncounter);
    requireNuzlocke(!session || NuzlockeBinding::identifier(*session));
    // The count is tested first, which bounds the work of the two passes after it.
    requireNuzlocke(caughtLines.size() <= static_cast<std::size_t>(NuzlockeBinding::highestNational)
        && std::all_of(caughtLines.begin(), caughtLines.end(), NuzlockeBinding::acceptsNational)
        && distinct(caughtLines, [](std::int64_t line) { return line; }));
    const auto history = static_cast<std::size_t>(NuzlockeLimits::historyEntries);
    requireNuzlocke(areas.size() <= history && dead.size() <= history);
    // The flag must equal the summary of the records: with no dead it has to be false, and with
    // one record awaiting cleanup it has to be true.
    requireNuzlocke(pendingCleanup
        == std::any_of(dead.begin(), dead.end(), [](const Dead& record) { return record.pendingCleanup; }));
    // Species are checked before `identity()` is derived from them below.
    requireNuzlocke(std::all_of(dead.begin(), dead.end(),
        [](const Dead& record) { return NuzlockeBinding::acceptsNational(record.species); }));
    requireNuzlocke(distinct(dead, [](const Dead& record) { return record.identity(); }));
    if (pendingCapture) {
        pendingCapture->validate();
        // A pending capture belongs to the encounter in progress, which must be catchable;
        // `NuzlockeRunState::fromServer` relies on this link.
        requireNuzlocke(activeEncounter && activeEncounter->encounter == pendingCapture->encounter
            && activeEncounter->catchable && !ended);
    }
    for (const Area& record : areas) {
        requireNuzlocke(NuzlockeBinding::identifier(record.encounter));
        requireNuzlocke(!record.species || NuzlockeBinding::acceptsNational(*record.species));
        requireNuzlocke(
            !record.status || std::find(statuses.begin(), statuses.end(), *record.status) != statuses.end());
    }
    // Also checks every key, since `area()` throws for a malformed one. Two records for "area:5"
    // on the same cartridge are refused.
    requireNuzlocke(distinct(areas, [](const Area& record) { return record.area(); }));
    if (activeEncounter)
        activeEncounter->nuzlockeEncounter();
}

} // namespace prylfeatures
