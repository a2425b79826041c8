/*
 * Builds the tables that turn a cartridge's internal species numbers into national numbers and
 * evolution lines, then answers lookups from them. Building identifies the ROM first, then either
 * copies the catalog's tables or reads the image in two passes. National numbers come first,
 * because the evolution pass needs them to tell which species count. Broken tables fail as
 * invalidBinding, a bad lookup as invalidEvent. A number returned by nationalSpecies is within the
 * range evolutionLine accepts.
 */
#include "PrylFeatures/nuzlocke/NuzlockeSpeciesRules.hpp"

#include "PrylCore/CartridgeImage.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeBinding.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeCartridgeStandIn.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeCartridges.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeError.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeReplacementCatalog.hpp"
#include "PrylFeatures/profiles/RomIdentification.hpp"
#include "PrylFeatures/savedrivers/LittleEndianBytes.hpp"

#include <algorithm>
#include <iterator>
#include <numeric>
#include <set>
#include <span>
#include <string_view>
#include <utility>

namespace prylfeatures {
namespace {

using Bytes = prylcore::CartridgeImage::Bytes;

// Internal species 0 to 411; the national table starts at species 1.
constexpr std::size_t nativeSpeciesCount = 412;
// Species 0 has no entry, so 411 numbers of two bytes take 822 bytes.
constexpr std::size_t nationalTableBytes = 2 * (nativeSpeciesCount - 1);
constexpr std::int64_t nativeMaxNational = 386;
// How many families the numbers 1 to 386 must fold into; readLines rejects tables that give
// another count.
constexpr std::size_t nativeFamilyCount = 202;

// One record per internal species from 0, of five entries: method, parameter, target species, padding.
constexpr std::size_t evolutionRecordBytes = 40;
constexpr std::size_t evolutionEntryBytes = 8;
constexpr std::size_t evolutionEntriesPerRecord = 5;
constexpr std::size_t evolutionTargetOffset = 4;
// 40 * 412 = 16,480 bytes; unlike the national table, this one includes a record for species 0.
constexpr std::size_t evolutionTableBytes = evolutionRecordBytes * nativeSpeciesCount;
constexpr std::uint16_t highestEvolutionMethod = 15;

constexpr NuzlockeSpeciesTables emeraldTables { 0x31DC82, 0x32531C, nativeFamilyCount };
// FireRed's, kept by every other natively read cartridge.
constexpr NuzlockeSpeciesTables fireRedTables { 0x251FEE, 0x259754, nativeFamilyCount };

void requireRule(bool rule, NuzlockeError::Case failure)
{
    if (!rule)
        throw NuzlockeError(failure);
}

void requireTables(bool rule)
{
    requireRule(rule, NuzlockeError::Case::invalidBinding);
}

bool isNativeNational(std::int64_t species)
{
    return species >= 1 && species <= nativeMaxNational;
}

// Each national number up to 386 must name exactly one internal species.
std::vector<std::int64_t> readNational(const Bytes& image, std::size_t offset)
{
    // The leading 0 stands for species 0, so an internal number indexes the result directly.
    // Species 1 is then read at `offset` itself and species 411 at `offset + 820`.
    std::vector<std::int64_t> national { 0 };
    for (std::size_t species = 1; species < nativeSpeciesCount; ++species)
        national.push_back(halfAt(image, offset + 2 * (species - 1)));
    std::vector<std::int64_t> assigned;
    std::ranges::copy_if(national, std::back_inserter(assigned), isNativeNational);
    std::ranges::sort(assigned);
    // Exactly 386 values, all within 1 to 386 and none repeated, must be each number once. Sorting
    // puts repeats side by side, which adjacent_find relies on. Values outside that range stay in
    // the returned table but are not counted here.
    requireTables(std::cmp_equal(assigned.size(), nativeMaxNational)
        && std::ranges::adjacent_find(assigned) == assigned.end());
    return national;
}

// National numbers joined into evolution families, each named by its smallest member whatever the order in
// which the cartridge lists its evolutions.
class EvolutionFamilies {
public:
    EvolutionFamilies()
        : m_parent(nativeMaxNational + 1)
    {
        // Each number starts as a family of its own. The vector has 387 elements so that 386 is a
        // valid index.
        std::iota(m_parent.begin(), m_parent.end(), 0);
    }

    std::int64_t line(std::int64_t species) const
    {
        // Follows parents up to the family's root. The walk ends because join only ever points a
        // number at a smaller one or at itself.
        while (m_parent[species] != species)
            species = m_parent[species];
        return species;
    }

    void join(std::int64_t species, std::int64_t evolution)
    {
        // By value: std::minmax would hold references to the two lines, gone after its statement.
        const std::int64_t first = line(species);
        const std::int64_t second = line(evolution);
        // Links the roots, not the species passed in, so whole families merge and the smaller root
        // stays the name. Joining 2 with 3 and then 1 with 2 sets parent[3] = 2 and parent[2] = 1,
        // so line(3) walks 3, 2, 1. Joining two members of one family changes nothing.
        m_parent[std::max(first, second)] = std::min(first, second);
    }

private:
    std::vector<std::int64_t> m_parent;
};

// Every evolution of a counted species must lead to a counted species by a known method; empty entries may
// sit between used ones.
std::vector<std::int64_t> readLines(const Bytes& image, std::size_t offset,
    const std::vector<std::int64_t>& national, std::size_t familyCount)
{
    EvolutionFamilies families;
    for (std::size_t species = 1; species < nativeSpeciesCount; ++species) {
        // Records of species without a counted national number are skipped unread, so their
        // contents cannot fail the checks below.
        if (!isNativeNational(national[species]))
            continue;
        for (std::size_t entry = 0; entry < evolutionEntriesPerRecord; ++entry) {
            // For species 2 and entry 1 this is offset + 80 + 8, with the target species four
            // bytes further on.
            const auto at = offset + evolutionRecordBytes * species + evolutionEntryBytes * entry;
            const auto method = halfAt(image, at);
            if (method == 0)
                continue;
            requireTables(method <= highestEvolutionMethod);
            const auto target = halfAt(image, at + evolutionTargetOffset);
            // The range test must come before the lookup: target is a raw 16-bit value, and
            // national has only 412 elements.
            requireTables(target >= 1 && target < nativeSpeciesCount && isNativeNational(national[target]));
            families.join(national[species], national[target]);
        }
    }
    std::vector<std::int64_t> lines;
    // Starts at 0 so that a national number indexes the result directly; element 0 is just 0.
    for (std::int64_t species = 0; species <= nativeMaxNational; ++species)
        lines.push_back(families.line(species));
    // Leaves out element 0, which would count as one family too many. Each join of two separate
    // families lowers the count by one, so going from 386 single species to 202 families takes 184
    // such joins.
    requireTables(std::set(lines.begin() + 1, lines.end()).size() == familyCount);
    return lines;
}

std::vector<std::int64_t> widened(std::span<const std::uint16_t> table)
{
    return { table.begin(), table.end() };
}

} // namespace

NuzlockeSpeciesRules::NuzlockeSpeciesRules(
    std::vector<std::int64_t> national, std::vector<std::int64_t> lines, std::string rom)
    : m_national(std::move(national))
    , m_lines(std::move(lines))
    , m_rom(std::move(rom))
{
}

NuzlockeSpeciesRules NuzlockeSpeciesRules::make(const prylcore::CartridgeImage& romData)
{
    const auto identification = RomIdentification::make(romData);
    requireTables(identification && NuzlockeBinding::roms().contains(identification->sha1()));
    const std::string& rom = identification->sha1();

    // These cartridges' tables come from the catalog, so their images are not read for species
    // data and the native checks do not apply.
    if (NuzlockeBinding::replacementRoms().contains(rom)) {
        const auto national = NuzlockeReplacementCatalog::national(rom);
        requireTables(national.has_value());
        return { widened(*national), widened(NuzlockeReplacementCatalog::lines()), rom };
    }

    const auto standIn = nuzlockeCartridgeStandIn(rom);
    const NuzlockeSpeciesTables tables = standIn ? *standIn
        : rom == nuzlockerom::emerald            ? emeraldTables
                                                 : fireRedTables;
    const Bytes& image = romData.bytes();
    // Both tables must lie wholly inside the image before either is read, as the readers make no
    // size check of their own. With emeraldTables, the evolution table ends at 0x32531C + 16,480,
    // so the image needs at least 3,314,556 bytes.
    requireTables(image.size() >= tables.evolutions + evolutionTableBytes
        && image.size() >= tables.national + nationalTableBytes);
    auto national = readNational(image, tables.national);
    auto lines = readLines(image, tables.evolutions, national, tables.families);
    return { std::move(national), std::move(lines), rom };
}

std::int64_t NuzlockeSpeciesRules::nationalSpecies(std::int64_t internalSpecies) const
{
    // The sign test must come first, because cmp_less compares by value and would let a negative
    // number through to the cast.
    requireRule(internalSpecies >= 0 && std::cmp_less(internalSpecies, m_national.size()),
        NuzlockeError::Case::invalidEvent);
    const auto species = m_national[static_cast<std::size_t>(internalSpecies)];
    // The table can hold 0 or a number above the cartridge's highest for some internal species;
    // those are refused here, not returned.
    requireRule(
        species >= 1 && species <= NuzlockeBinding::maxNational(m_rom), NuzlockeError::Case::invalidEvent);
    return species;
}

std::int64_t NuzlockeSpeciesRules::evolutionLine(std::int64_t nationalSpecies) const
{
    // The lower bound also keeps callers away from the placeholder at index 0.
    requireRule(nationalSpecies >= 1 && nationalSpecies <= NuzlockeBinding::maxNational(m_rom),
        NuzlockeError::Case::invalidEvent);
    return m_lines[static_cast<std::size_t>(nationalSpecies)];
}

} // namespace prylfeatures
