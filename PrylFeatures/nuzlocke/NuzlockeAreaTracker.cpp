/*
 * Turns area keys and catch statuses into text for display. title sorts a key by its prefix: a
 * static key carries its own text, while an area key is parsed as a number, looked up per
 * cartridge and, if unnamed, shown by number. outcome works independently on a fixed table of
 * statuses. Both keep no state and give unrecognised input a fallback text.
 */
#include "PrylFeatures/nuzlocke/NuzlockeAreaTracker.hpp"

#include "PrylFeatures/nuzlocke/NuzlockeCartridges.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeReplacementCatalog.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>

namespace prylfeatures {
namespace {

constexpr std::string_view staticKeyPrefix = "static:";
constexpr std::string_view areaKeyPrefix = "area:";

// The position in the list is the offset from this number, so the order must not change: 88 is
// Pallet Town and 98 is Saffron City.
constexpr std::int64_t fireRedFirstTown = 88;
constexpr std::array<std::string_view, 11> fireRedTowns { "Pallet Town", "Viridian City", "Pewter City",
    "Cerulean City", "Lavender Town", "Vermilion City", "Celadon City", "Fuchsia City", "Cinnabar Island",
    "Indigo Plateau", "Saffron City" };
// Here the position is the area number itself, from 0 for Littleroot Town to 15 for Ever Grande
// City, just below the routes that start at 16.
constexpr std::array<std::string_view, 16> emeraldTowns { "Littleroot Town", "Oldale Town", "Dewford Town",
    "Lavaridge Town", "Fallarbor Town", "Verdanturf Town", "Pacifidlog Town", "Petalburg City",
    "Slateport City", "Mauville City", "Rustboro City", "Fortree City", "Lilycove City", "Mossdeep City",
    "Sootopolis City", "Ever Grande City" };

// A decimal number with an optional sign and nothing else around it.
std::optional<std::int64_t> signedAreaNumber(std::string_view text)
{
    const bool plus = text.starts_with('+');
    const std::string_view digits = plus ? text.substr(1) : text;
    // from_chars takes a minus sign itself, but no plus.
    if (plus && digits.starts_with('-'))
        return std::nullopt;
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // Both checks are needed: the error covers empty text and overflow, the end pointer covers
    // trailing characters, as in "12a".
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return number;
}

// Both bounds are inclusive.
bool within(std::int64_t number, std::int64_t first, std::int64_t last)
{
    return number >= first && number <= last;
}

std::string route(std::int64_t number)
{
    return "Route " + std::to_string(number);
}

std::optional<std::string> knownName(std::string_view rom, std::int64_t area)
{
    if (rom == nuzlockerom::fireRed) {
        // Area 101 is Route 1 and area 125 is Route 25.
        if (within(area, 101, 125))
            return route(area - 100);
        if (within(area, fireRedFirstTown, fireRedFirstTown + std::ssize(fireRedTowns) - 1))
            return std::string(fireRedTowns[static_cast<std::size_t>(area - fireRedFirstTown)]);
        if (area == 126)
            return "Viridian Forest";
        return std::nullopt;
    }
    if (rom == nuzlockerom::emerald) {
        // Area 16 is Route 101 and area 49 is Route 134.
        if (within(area, 16, 49))
            return route(area + 85);
        if (within(area, 0, std::ssize(emeraldTowns) - 1))
            return std::string(emeraldTowns[static_cast<std::size_t>(area)]);
        return std::nullopt;
    }
    // The catalog takes an int, so a number that does not fit is refused instead of being narrowed
    // to a different area.
    if (!std::in_range<int>(area))
        return std::nullopt;
    return NuzlockeReplacementCatalog::areaName(rom, static_cast<int>(area));
}

} // namespace

std::string NuzlockeAreaTracker::title(std::string_view rom, std::string_view areaKey)
{
    if (areaKey.starts_with(staticKeyPrefix))
        return "Special encounter · " + std::string(areaKey.substr(staticKeyPrefix.size()));
    if (!areaKey.starts_with(areaKeyPrefix))
        return "Unknown area";
    const auto area = signedAreaNumber(areaKey.substr(areaKeyPrefix.size()));
    if (!area)
        return "Unknown area";
    // The fallback prints the parsed number, not the key's text, so an unnamed "area:+007" reads
    // "Area 7".
    return knownName(rom, *area).value_or("Area " + std::to_string(*area));
}

std::string NuzlockeAreaTracker::outcome(const std::optional<std::string>& status)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> texts { {
        { "caught", "Caught" },
        { "active", "Encounter in progress" },
        { "fled", "Lost · fled" },
        { "defeated", "Lost · defeated" },
        { "interrupted", "Lost · interrupted" },
    } };
    for (const auto& [known, text] : texts) {
        // An empty optional equals none of the texts, so a missing status ends at the fallback
        // below, as an unknown one does.
        if (status == known)
            return std::string(text);
    }
    return "Catch used";
}

} // namespace prylfeatures
