/*
 * Loads the test cartridge with a seed and compares the tables in the running core with the ROM
 * bytes that went in. The seed has to be configured before the load, because the randomizing is
 * done as part of it. The cartridge must also be known by its SHA-1 through an added profile.
 * Tables that do not hold together make the load fail as a whole.
 */
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/tests/BridgeTestSupport.hpp"
#include "VeskCore/tests/cartridge/RandomizerTables.hpp"

#include "Platform/Digest.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <set>

namespace veskcore::testing {
namespace {

namespace tables = veskcore::testcartridge;
using Seed = std::array<std::uint8_t, 32>;
using RomEdit = std::function<void(std::vector<std::uint8_t>&)>;

// Stores the low byte first, as the cartridge does: 400 is 0x0190 and becomes 90 01. The offset
// must leave room for two bytes, as the vector is not grown.
void putHalf(std::vector<std::uint8_t>& rom, std::uint32_t offset, std::uint16_t value)
{
    rom[offset] = static_cast<std::uint8_t>(value);
    rom[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// The test cartridge under a SHA-1 of its own (a padding byte changed, then the edit), known to the
// randomizer by its tables.
std::vector<std::uint8_t> randomizableCartridge(const RomEdit& edit = {})
{
    std::vector<std::uint8_t> rom = cartridgeImage();
    rom.back() = 0x5A;
    if (edit) {
        edit(rom);
    }
    // The digest is taken after the edit. Otherwise an edited cartridge would be unknown to the
    // randomizer, and the failure tests would not reach the table checks.
    addRandomizerProfile(tables::randomProfileOf(platform::sha1(rom)));
    return rom;
}

// Sets the two ends of the seed. Seeds that differ just in byte 31 must still give different
// games, which shows that the tail of the seed counts.
Seed seedWith(std::uint8_t first, std::uint8_t last = 0)
{
    Seed seed {};
    seed[0] = first;
    seed[31] = last;
    return seed;
}

Handle seededHandle(
    const std::vector<std::uint8_t>& rom, const Seed& seed, VeskResult expected = VESK_RESULT_OK)
{
    Handle handle = createHandle();
    EXPECT_EQ(vesk_core_configure_randomizer(handle.get(), seed.data(), seed.size()), VESK_RESULT_OK);
    EXPECT_EQ(vesk_core_load(handle.get(), rom.data(), rom.size(), nullptr, 0), expected);
    return handle;
}

// Reads one unbroken stretch, up to but not including evolutionsOffset, so two handles can be
// compared whole without naming each table.
std::vector<std::uint8_t> liveTables(VeskCore* handle)
{
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t offset = tables::speciesToNationalOffset; offset < tables::evolutionsOffset;
         ++offset) {
        bytes.push_back(liveByte(handle, offset));
    }
    return bytes;
}

std::vector<std::uint16_t> slotSpecies(VeskCore* handle, std::uint32_t slotTable, int count)
{
    std::vector<std::uint16_t> species;
    for (int slot = 0; slot < count; ++slot) {
        // A slot takes 4 bytes and its species is the second halfword, so slot 3 has it at
        // slotTable + 14.
        species.push_back(liveHalf(handle, slotTable + 4 * slot + 2));
    }
    return species;
}

TEST(Randomizer, TheSameSeedGivesTheSameGameAndAnotherSeedAnother)
{
    const std::vector<std::uint8_t> rom = randomizableCartridge();
    Handle first = seededHandle(rom, seedWith(1));
    Handle again = seededHandle(rom, seedWith(1));
    Handle other = seededHandle(rom, seedWith(1, 1));
    ASSERT_EQ(first->randomizer.applied, 1u);
    EXPECT_EQ(first->randomizer.randomized, 1);
    EXPECT_EQ(liveTables(first.get()), liveTables(again.get()));
    EXPECT_EQ(first->randomizer.starters, again->randomizer.starters);
    EXPECT_NE(liveTables(first.get()), liveTables(other.get()));
    EXPECT_NE(first->randomizer.starters, other->randomizer.starters);
    // Starters 3, wild slotTable 12 + 5 + 12 + 10 (the shared land table once), party members 2 + 1 + 2.
    EXPECT_EQ(first->randomizer.species_changes, 3u + 39u + 5u);
    // The starters reported in the handle must be those standing in the live table, two bytes
    // apiece.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(liveHalf(first.get(), tables::starterTableOffset + 2 * i), first->randomizer.starters[i]);
    }
    // The ROM copy the bridge reads stays as loaded.
    std::uint16_t copied = 0;
    ASSERT_EQ(vesk_core_read_memory(first.get(), romBase + tables::starterTableOffset,
                  reinterpret_cast<std::uint8_t*>(&copied), 2),
        VESK_RESULT_OK);
    // The copy still holds species 1, the first starter as loaded, even though the live table was
    // rewritten.
    EXPECT_EQ(copied, 1);
}

TEST(Randomizer, AnAreaMapsEachSpeciesToItsOwnNewSpeciesAndAreasAreIndependent)
{
    const std::vector<std::uint8_t> rom = randomizableCartridge();
    // Several seeds are tried so that the mapping does not hold by the luck of a single one.
    for (std::uint8_t seedByte = 1; seedByte <= 4; ++seedByte) {
        Handle handle = seededHandle(rom, seedWith(seedByte));
        std::map<std::uint16_t, std::uint16_t> areaOne;
        std::set<std::uint16_t> areaOneNew;
        auto check = [&](std::map<std::uint16_t, std::uint16_t>& mapping, std::set<std::uint16_t>& used,
                         std::uint32_t slotTable, int count) {
            const std::vector<std::uint16_t> live = slotSpecies(handle.get(), slotTable, count);
            for (int slot = 0; slot < count; ++slot) {
                const std::uint16_t original = static_cast<std::uint16_t>(
                    rom[slotTable + 4 * slot + 2] | rom[slotTable + 4 * slot + 3] << 8);
                // emplace inserts only the first time an original species turns up. Later slots
                // with that species get the stored entry back and must agree with it. The set
                // catches the reverse, two originals that end up as one new species.
                const auto [at, added] = mapping.emplace(original, live[slot]);
                EXPECT_EQ(at->second, live[slot]) << "original species " << original;
                if (added) {
                    EXPECT_TRUE(used.insert(live[slot]).second) << "new species " << live[slot] << " twice";
                }
                EXPECT_GE(live[slot], 1);
                EXPECT_LE(live[slot], 386);
            }
        };
        check(areaOne, areaOneNew, tables::landAreaOneSlots, 12);
        // Uses the same map and set as the land slots, so a species found both on land and in
        // water must become the same new one.
        check(areaOne, areaOneNew, tables::waterAreaOneSlots, 5);
        std::map<std::uint16_t, std::uint16_t> areaTwo;
        std::set<std::uint16_t> areaTwoNew;
        check(areaTwo, areaTwoNew, tables::landAreaTwoSlots, 12);
        EXPECT_NE(areaOne, areaTwo);
        // An empty slot stays empty.
        EXPECT_EQ(liveHalf(handle.get(), tables::fishingAreaThreeSlots + 4 * 5 + 2), 0);
    }
}

TEST(Randomizer, TrainersGetNewSpeciesWithTheirLevelUpMovesAndTheRivalTheNewStarter)
{
    const std::vector<std::uint8_t> rom = randomizableCartridge();
    Handle handle = seededHandle(rom, seedWith(7));
    // In this party a member has its species at offset 4 and its four moves as halfwords from
    // offset 6.
    const std::uint16_t moved = liveHalf(handle.get(), tables::movesPartyOffset + 4);
    EXPECT_NE(moved, 0);
    for (int move = 0; move < 4; ++move) {
        // The expected moves do not depend on which species the seed picked, so the check holds
        // without knowing it.
        EXPECT_EQ(liveHalf(handle.get(), tables::movesPartyOffset + 6 + 2 * move),
            tables::learnsetMovesAtLevel14[move]);
    }
    const std::uint16_t starter = handle->randomizer.starters[0];
    EXPECT_EQ(liveHalf(handle.get(), tables::rivalPartyOffset + 4), starter);
    // The level 20 member was one evolution on: the new starter evolves only where its table lets it.
    const std::set<std::uint16_t> evolvingSpecies { 1, 2, 4, 5, 7, 8 };
    // The rival's second member lies 8 bytes after the first. A starter that can evolve may stand
    // there in its evolved form, so the exact species is checked only for one that cannot.
    if (!evolvingSpecies.contains(starter)) {
        EXPECT_EQ(liveHalf(handle.get(), tables::rivalPartyOffset + 8 + 4), starter);
    }
}

TEST(Randomizer, AZeroSeedOrNoSeedChangesNothing)
{
    const std::vector<std::uint8_t> rom = randomizableCartridge();
    Handle zero = seededHandle(rom, Seed {});
    Handle none = createHandle();
    ASSERT_EQ(vesk_core_configure_randomizer(none.get(), nullptr, 0), VESK_RESULT_OK);
    ASSERT_EQ(vesk_core_load(none.get(), rom.data(), rom.size(), nullptr, 0), VESK_RESULT_OK);
    // Covers the same stretch as liveTables, so the two can be compared directly.
    const std::vector<std::uint8_t> asLoaded(
        rom.begin() + tables::speciesToNationalOffset, rom.begin() + tables::evolutionsOffset);
    for (VeskCore* handle : { zero.get(), none.get() }) {
        EXPECT_EQ(handle->randomizer.applied, 0u);
        EXPECT_EQ(liveTables(handle), asLoaded);
    }
    // A null seed is accepted only with length 0. A length of 32 promises bytes that are not there
    // and is refused.
    EXPECT_EQ(
        vesk_core_configure_randomizer(createHandle().get(), nullptr, 32), VESK_RESULT_INVALID_ARGUMENT);
}

TEST(Randomizer, TablesItCannotReadFailTheLoadAndKeepTheSeed)
{
    // Each edit spoils one thing. Trainers take 40 bytes with the party size at 32, so trainer 3
    // has it at 152. Wild headers take 20 bytes, so the end marker is entry 4, at 80. Species 400
    // lies past the last valid number, 386.
    const std::pair<const char*, RomEdit> cases[] = {
        { "a national number twice",
            [](auto& rom) { putHalf(rom, tables::speciesToNationalOffset + 2, 1); } },
        { "a wild slot at level 0", [](auto& rom) { rom[tables::landAreaTwoSlots] = 0; } },
        { "a party of seven", [](auto& rom) { rom[tables::trainersOffset + 40 * 3 + 32] = 7; } },
        { "a party member after an invalid one",
            [](auto& rom) { putHalf(rom, tables::sharedPartyOffset + 4, 400); } },
        { "wild headers without their end marker",
            [](auto& rom) { rom[tables::wildHeadersOffset + 20 * 4] = 0; } },
    };
    for (const auto& [name, edit] : cases) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> rom = randomizableCartridge(edit);
        Handle handle = seededHandle(rom, seedWith(3), VESK_RESULT_LOAD_FAILED);
        EXPECT_EQ(handle->loaded, 0);
        EXPECT_EQ(handle->randomizer.applied, 0u);
        // The seed survives the failed load, though nothing was loaded or applied.
        EXPECT_EQ(handle->randomizer.seed, seedWith(3));
    }
}

} // namespace
} // namespace veskcore::testing
