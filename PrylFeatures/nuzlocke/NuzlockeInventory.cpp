/*
 * Collects the evolution lines a save shows as caught. The sections of the save are read and
 * joined into game data and PC storage, using the lengths and offsets that belong to the
 * cartridge. Party records, boxed records and, where it counts, the Pokédex then feed one
 * collector, which maps each species to its line. The result is a set, so several members of one
 * line count once. Bad data throws instead of giving a partial answer.
 */
#include "PrylFeatures/nuzlocke/NuzlockeInventory.hpp"

#include "PrylCore/NuzlockeNativeRecords.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeCartridges.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeError.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeSaveSections.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeSpeciesRules.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeStoredMon.hpp"

#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace prylfeatures {
namespace {

// Where a cartridge family keeps what is read: lengths of the sections, places in the game data (sections
// 1 to 4 joined) and in section 0, and how many Pokédex indices count.
struct SaveLayout {
    // One length for each of the 14 sections. They must fit the offsets below, because a shorter
    // section moves everything joined after it.
    NuzlockeSectionLengths lengths;
    std::size_t partyCount;
    std::size_t firstPartyRecord;
    std::size_t gameSeenFlags;
    std::size_t gameSeenFlagsCopy;
    int dexIndices;
};

// Offsets in section 0. The longest Pokédex has 411 indices and takes 52 bytes, so the owned flags
// fill bytes 40 to 91 and the seen flags start right after them.
constexpr std::size_t ownedFlags = 40;
constexpr std::size_t seenFlags = 92;
constexpr std::size_t partyCapacity = 6;
// Four bytes precede the boxed records in the PC storage.
constexpr std::size_t boxedRecordsOffset = 4;

constexpr SaveLayout fireRedLayout { { 3'876, 3'968, 3'968, 3'968, 3'816, 3'968, 3'968, 3'968, 3'968, 3'968,
                                         3'968, 3'968, 3'968, 2'000 },
    52, 56, 1'528, 14'872, 386 };
constexpr SaveLayout emeraldLayout { { 3'884, 3'968, 3'968, 3'968, 3'848, 3'968, 3'968, 3'968, 3'968, 3'968,
                                         3'968, 3'968, 3'968, 2'000 },
    564, 568, 2'440, 15'140, 386 };
// The full sections are longer here and the last one shorter, but sections 5 to 13 still join to
// 33,744 bytes, as in the other layouts: 8 times 4,080 plus 1,104.
constexpr SaveLayout liquidCrystalLayout { { 3'876, 4'080, 4'080, 4'080, 3'480, 4'080, 4'080, 4'080, 4'080,
                                               4'080, 4'080, 4'080, 4'080, 1'104 },
    52, 56, 1'528, 14'872, 411 };

const SaveLayout& layoutFor(std::string_view rom)
{
    if (rom == nuzlockerom::emerald)
        return emeraldLayout;
    if (rom == nuzlockerom::liquidCrystal)
        return liquidCrystalLayout;
    // The default for every other rom, so a cartridge with different offsets needs its own branch
    // above.
    return fireRedLayout;
}

std::vector<std::uint8_t> joinedSections(
    const NuzlockeSaveSections& sections, std::size_t first, std::size_t last)
{
    std::vector<std::uint8_t> bytes;
    for (std::size_t section = first; section <= last; ++section)
        bytes.insert(bytes.end(), sections[section].begin(), sections[section].end());
    return bytes;
}

bool flagSet(std::span<const std::uint8_t> flags, int index)
{
    // Flags are stored from the lowest bit up: index 10 is bit 2 of byte 1.
    return (flags[static_cast<std::size_t>(index) / 8] >> (index % 8) & 1) != 0;
}

class CaughtLines {
public:
    explicit CaughtLines(const NuzlockeSpeciesRules& rules)
        : m_rules(rules)
    {
    }

    // Empty slots and eggs show nothing; a damaged record means the save cannot be trusted.
    void addRecord(const pryltrade::PartyMon& mon)
    {
        if (!mon.hasSpecies())
            return;
        // Checked before the egg test, so a damaged egg is refused and not skipped.
        requireNuzlocke(nuzlockemon::isSound(mon));
        if (mon.isEgg() || mon.hasEggPayload())
            return;
        addNational(m_rules.nationalSpecies(mon.species()));
    }

    void addNational(std::int64_t national) { m_lines.insert(m_rules.evolutionLine(national)); }

    // Moves the set out, so the collector is finished after this call.
    std::set<std::int64_t> take() { return std::move(m_lines); }

private:
    const NuzlockeSpeciesRules& m_rules;
    std::set<std::int64_t> m_lines;
};

// Liquid Crystal orders its Pokédex by internal species; an index without a national number counts for none.
std::optional<std::int64_t> dexNational(const NuzlockeSpeciesRules& rules, int index)
{
    // Here the flags follow the national order from zero, so index 24 is number 25.
    if (rules.rom() != nuzlockerom::liquidCrystal)
        return index + 1;
    try {
        return rules.nationalSpecies(index + 1);
    } catch (const NuzlockeError&) {
        return std::nullopt;
    }
}

} // namespace

std::set<std::int64_t> NuzlockeInventory::caughtLines(const prylcore::NuzlockeNativeRecoveredSave& save,
    const NuzlockeSpeciesRules& rules, bool normalizedLiquidCrystal)
{
    // Comes first, since the image and its save counter are used right below.
    save.validate();
    const auto& layout = layoutFor(rules.rom());
    const auto sections = readNuzlockeSaveSections(save.image, save.saveCounter, layout.lengths);
    const auto gameData = joinedSections(sections, 1, 4);
    const auto storage = joinedSections(sections, 5, 13);
    const auto partyCount = gameData[layout.partyCount];
    // The count is a byte from the save and drives the party loop, so it is limited before any
    // record is read. The storage length is checked here because subspan does no checking of its
    // own.
    requireNuzlocke(
        partyCount <= partyCapacity && storage.size() >= boxedRecordsOffset + nuzlockemon::boxesSize);

    CaughtLines lines(rules);
    const std::span<const std::uint8_t> game(gameData);
    for (std::size_t slot = 0; slot < partyCount; ++slot) {
        lines.addRecord(pryltrade::PartyMon(game.subspan(
            layout.firstPartyRecord + slot * pryltrade::PartyMon::size, pryltrade::PartyMon::size)));
    }
    const auto boxes
        = std::span<const std::uint8_t>(storage).subspan(boxedRecordsOffset, nuzlockemon::boxesSize);
    for (std::size_t slot = 0; slot < nuzlockemon::boxSlots; ++slot)
        lines.addRecord(
            nuzlockemon::fromBox(boxes.subspan(slot * nuzlockemon::boxedSize, nuzlockemon::boxedSize)));

    if (rules.rom() != nuzlockerom::liquidCrystal || normalizedLiquidCrystal) {
        const auto owned = std::span<const std::uint8_t>(sections[0]).subspan(ownedFlags);
        const auto seen = std::span<const std::uint8_t>(sections[0]).subspan(seenFlags);
        const auto gameSeen = game.subspan(layout.gameSeenFlags);
        const auto gameSeenCopy = game.subspan(layout.gameSeenFlagsCopy);
        for (int index = 0; index < layout.dexIndices; ++index) {
            // All four flags must be set; a species that is only seen, or is missing from one
            // copy, adds nothing.
            if (!flagSet(owned, index) || !flagSet(seen, index) || !flagSet(gameSeen, index)
                || !flagSet(gameSeenCopy, index))
                continue;
            if (const auto national = dexNational(rules, index))
                lines.addNational(*national);
        }
    }
    return lines.take();
}

} // namespace prylfeatures
