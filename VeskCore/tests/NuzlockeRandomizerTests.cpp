/*
 * Randomizes a test cartridge and reads the outcome back from the core's live memory.
 * randomizerRom builds an image for each pool choice and registers a hack profile under its SHA-1;
 * seededHandle sets the seed and loads that image, after which a test applies the randomizer and
 * compares starters, wild slots, rival and text sites with what it expects. A fixture goes further
 * and attaches the run-rules layer, then calls the trainer hooks directly with registers and flags
 * set by hand. The profile must be registered before the load, which seededHandle ensures by
 * fetching the image first.
 */
#include "VeskCore/VeskNuzlocke.h"
#include "VeskCore/internal/CheatHook.hpp"
#include "VeskCore/patches/NuzlockeRandomizer.hpp"
#include "VeskCore/tests/BridgeTestSupport.hpp"
#include "VeskCore/tests/GameRoutineCartridge.hpp"

#include "Platform/Digest.hpp"

#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <set>

namespace veskcore::testing {
namespace {

using RomBytes = std::vector<std::uint8_t>;

// The test cartridge's own encounter tables (RandomizerTables.inc) as a hack's wild table: the land and
// water tables and the fishing table in area group 1, the second land table (same species as the first)
// in group 2, moved into free space.
constexpr std::uint32_t movedTable = 0x08074000;
// The learnset table holds one pointer per species. Only the entry of learnsetSpecies is filled,
// at 0x08075000 + 4 * 25 = 0x08075064, and it points at learnset.
constexpr std::uint32_t learnsetTable = 0x08075000;
constexpr std::uint32_t learnset = 0x08075100;
constexpr std::uint32_t moveTable = 0x08076000;
constexpr std::uint16_t learnsetSpecies = 25;
constexpr std::uint32_t rivalSite = 0x08073000;
constexpr std::uint32_t textSite = 0x08073010;
// Each row gives the address of the header's info pointer, the original slots, the slot count, the
// area group and, if not zero, where the table is moved. The counts add up to 12 + 5 + 12 + 10 =
// 39 slots.
constexpr std::array<WildTableEntry, 4> nzrTestWild { {
    { 0x08040E04, 0x08040F08, 12, 1, 0 },
    { 0x08040E1C, 0x08040F40, 5, 1, 0 },
    { 0x08040E2C, 0x08040F5C, 12, 2, movedTable },
    { 0x08040E4C, 0x08040F94, 10, 1, 0 },
} };
constexpr std::array<SpeciesSite, 3> nzrTestStarters { { { 0x08040C40, 0 }, { 0x08040C42, 1 },
    { 0x08040C44, 2 } } };
// The 2 is an index into the starters, so this site receives the third one. The text site below
// spans 16 bytes, the last of which ends up as 0xFF.
constexpr std::array<SpeciesSite, 1> nzrTestRivals { { { rivalSite, 2 } } };
constexpr std::array<TextSite, 1> nzrTestTexts { { { textSite, 16 } } };
// Holds species 1 to 458 in order. The profile keeps only a span over this vector, so the vector
// has static storage and outlives each handle that uses the profile.
const std::vector<std::uint16_t> fullPool = [] {
    std::vector<std::uint16_t> pool(458);
    std::iota(pool.begin(), pool.end(), std::uint16_t { 1 });
    return pool;
}();
// Fewer species than group 1 has distinct ones (16, 19, 21, 10, 13, 129, 60, 118).
const std::vector<std::uint16_t> smallPool { 300, 301, 302, 303, 304, 305, 306 };

// The numeric values matter: they are added to a marker byte in the image, so each choice gets an
// image, a SHA-1 and a profile of its own.
enum class PoolSize { full, small, fullWithEvolutions };

// Builds each image once and returns the same one afterwards, which also keeps its profile from
// being registered twice. std::map never moves its elements, so a returned reference stays valid
// when another pool's image is added.
const RomBytes& randomizerRom(PoolSize pool)
{
    static std::map<PoolSize, RomBytes> roms;
    auto [entry, added] = roms.try_emplace(pool);
    if (!added) {
        return entry->second;
    }
    RomBytes& rom = entry->second;
    rom = cartridgeImage();
    rom[0x7FFF0] = static_cast<std::uint8_t>(0x51 + static_cast<int>(pool));
    if (pool == PoolSize::fullWithEvolutions) {
        // Radical Red's evolution table: 200 evolves at level 16 into 201, which evolves at 36 into 202; 300
        // evolves by another method (7) into 301.
        rom.resize(0x2000000, 0xFF);
        // Each species owns 128 bytes, and only its first 8-byte entry is written: method,
        // parameter, target and a zero. Species 200 lands at 0x097CD9B0 + 25600 = 0x097D3DB0, far
        // beyond the plain test image, hence the resize before this point.
        const auto evolution = [&rom](std::uint16_t species, std::uint16_t method, std::uint16_t parameter,
                                   std::uint16_t target) {
            putRomBytes(rom, 0x097CD9B0 + 128 * species,
                joined({ operand16(method), operand16(parameter), operand16(target), operand16(0) }));
        };
        evolution(200, 4, 16, 201);
        evolution(201, 4, 36, 202);
        evolution(300, 7, 0, 301);
    }
    // The site needs an original species to replace, so it gets a nonzero one. Like the other
    // writes to the image, it has to come before the SHA-1 is taken, or the loaded cartridge would
    // not match its profile.
    putRomBytes(rom, rivalSite, operand16(7));
    // Species 25 learns moves 33 and 45 at 1, 39 at 5, 52 at 9, 45 again at 10, 10 at 12 and 98 at 15; move m
    // has m % 40 + 1 PP.
    putRomWord(rom, learnsetTable + 4 * learnsetSpecies, learnset);
    // Each entry is a 16-bit move, low byte first, followed by the level at which it is learned.
    // Move 0 with level 0xFF ends the list.
    putRomBytes(rom, learnset,
        { 33, 0, 1, 45, 0, 1, 39, 0, 5, 52, 0, 9, 45, 0, 10, 10, 0, 12, 98, 0, 15, 0, 0, 0xFF });
    // Move records take 12 bytes with the PP at offset 4. A hundred of them are enough, since the
    // highest move in the learnset is 98.
    for (std::uint32_t move = 0; move < 100; ++move) {
        rom[moveTable - romBase + 12 * move + 4] = static_cast<std::uint8_t>(move % 40 + 1);
    }
    HackProfile profile = radicalRedProfile();
    profile.romSHA1 = platform::sha1(rom);
    // The test cartridge's run-rules sites stand in for the hooks, so the layer attaches.
    profile.hooks = { 0x08030102, 0x08030126, 0x080301A2, 0x0803020C, 0x08030166, 0x08030168, 0x08030182,
        0x08030204, 0x08030208, 0x080301C4, 0x080301C8 };
    // Records the halfword found at each hook site, low byte first, as the instruction the profile
    // expects there. Reading it from the image keeps the two in agreement.
    for (std::size_t i = 0; i < profile.hooks.size(); ++i) {
        profile.expected[i] = static_cast<std::uint16_t>(
            rom[profile.hooks[i] - romBase] | rom[profile.hooks[i] - romBase + 1] << 8);
    }
    profile.refusalText = 0x08070000;
    profile.battleScript = 0x08070024;
    profile.learnsetTable = learnsetTable;
    profile.moveTable = moveTable;
    profile.speciesCount = 1376;
    profile.wildTable = nzrTestWild;
    profile.speciesPool = pool == PoolSize::small ? std::span<const std::uint16_t>(smallPool)
                                                  : std::span<const std::uint16_t>(fullPool);
    profile.starterSites = nzrTestStarters;
    profile.rivalSites = nzrTestRivals;
    profile.textSites = nzrTestTexts;
    profile.freeSpace = { 0x08074000, 0x08075000 };
    addHackProfile(profile);
    return rom;
}

// Bytes rise by 17 and wrap at 256: seedOf(1) begins 1, 18, 35 and reaches 0 at index 15. Two
// different first values give seeds that differ in all 32 bytes.
std::array<std::uint8_t, 32> seedOf(std::uint8_t first)
{
    std::array<std::uint8_t, 32> seed {};
    for (std::size_t i = 0; i < seed.size(); ++i) {
        seed[i] = static_cast<std::uint8_t>(first + 17 * i);
    }
    return seed;
}

Handle seededHandle(const std::array<std::uint8_t, 32>& seed, PoolSize pool = PoolSize::full)
{
    Handle handle = createHandle();
    // Checked with EXPECT because googletest's ASSERT macros return without a value and so cannot
    // be used in a function that returns a Handle.
    EXPECT_EQ(vesk_core_configure_randomizer(handle.get(), seed.data(), seed.size()), VESK_RESULT_OK);
    const RomBytes& rom = randomizerRom(pool);
    const std::vector<std::uint8_t> save = blankSave();
    EXPECT_EQ(vesk_core_load(handle.get(), rom.data(), rom.size(), save.data(), save.size()), VESK_RESULT_OK);
    return handle;
}

// Reads through the core, since the image vector the test holds is const and still shows the
// cartridge as built. Segment -1 asks mGBA for the current mapping.
std::uint16_t live16(VeskCore* handle, std::uint32_t address)
{
    return static_cast<std::uint16_t>(handle->core->rawRead16(handle->core, address, -1));
}

std::uint32_t live32(VeskCore* handle, std::uint32_t address)
{
    return static_cast<std::uint32_t>(handle->core->rawRead32(handle->core, address, -1));
}

// Starters, then every wild slot's species where the game now finds it.
std::vector<std::uint16_t> randomizedGame(VeskCore* handle)
{
    std::vector<std::uint16_t> game;
    for (const SpeciesSite& site : nzrTestStarters) {
        game.push_back(live16(handle, site.address));
    }
    for (const WildTableEntry& entry : nzrTestWild) {
        // Follows two pointers, from the header to the info and from offset 4 of the info to the
        // slots. A moved table is therefore read at its new place, as the game would read it. Each
        // slot is 4 bytes, two levels and then the species, hence the + 2.
        const std::uint32_t slotsAt = live32(handle, live32(handle, entry.pointerAddress) + 4);
        for (std::uint32_t slot = 0; slot < entry.slotCount; ++slot) {
            game.push_back(live16(handle, slotsAt + 4 * slot + 2));
        }
    }
    return game;
}

TEST(NuzlockeRandomizer, TheSameSeedMeetsTheSameGameAndAnotherSeedAnother)
{
    Handle first = seededHandle(seedOf(1));
    Handle again = seededHandle(seedOf(1));
    Handle other = seededHandle(seedOf(2));
    // All three handles still hold the same cartridge, so one reading taken before the randomizer
    // runs serves as the baseline.
    const std::vector<std::uint16_t> before = randomizedGame(first.get());
    for (VeskCore* handle : { first.get(), again.get(), other.get() }) {
        ASSERT_EQ(vesk_core_apply_nuzlocke_randomizer(handle), VESK_RESULT_OK);
    }
    const std::vector<std::uint16_t> game = randomizedGame(first.get());
    EXPECT_NE(game, before);
    EXPECT_EQ(randomizedGame(again.get()), game);
    EXPECT_NE(randomizedGame(other.get()), game);
    EXPECT_EQ(first->randomizer.randomized, 1);
    EXPECT_EQ(first->randomizer.starters[0], game[0]);
    // Three starters plus the 39 wild slots, less the one that is empty.
    EXPECT_EQ(first->randomizer.species_changes, 3U + 38U); // the fishing table's empty slot stays empty
    EXPECT_EQ(live16(first.get(), rivalSite), game[2]);
    EXPECT_EQ(first->core->rawRead8(first->core, textSite, -1), 0xBE); // "D"
    EXPECT_EQ(static_cast<std::uint8_t>(first->core->rawRead8(first->core, textSite + 15, -1)), 0xFF);
}

TEST(NuzlockeRandomizer, AnAreaGroupMapsEachOriginalSpeciesOnceAndEmptySlotsStayEmpty)
{
    Handle handle = seededHandle(seedOf(3));
    ASSERT_EQ(vesk_core_apply_nuzlocke_randomizer(handle.get()), VESK_RESULT_OK);
    const std::vector<std::uint8_t>& rom = cartridgeImage();
    // Keyed by group and original species, each set collects the replacements seen. A second
    // element would mean that one original became two different species within its area group.
    std::map<std::pair<std::uint32_t, std::uint16_t>, std::set<std::uint16_t>> mapped;
    std::map<std::uint32_t, std::set<std::uint16_t>> newSpeciesOfGroup;
    for (const WildTableEntry& entry : nzrTestWild) {
        const std::uint32_t slotsAt = live32(handle.get(), live32(handle.get(), entry.pointerAddress) + 4);
        for (std::uint32_t slot = 0; slot < entry.slotCount; ++slot) {
            // The original species come from the plain cartridge image at the profile's slot
            // address, not through the live pointers, which for the moved table no longer lead
            // there.
            const std::size_t offset = entry.slotsAddress - romBase + 4 * slot + 2;
            const auto original = static_cast<std::uint16_t>(rom[offset] | rom[offset + 1] << 8);
            const std::uint16_t now = live16(handle.get(), slotsAt + 4 * slot + 2);
            if (original == 0) {
                EXPECT_EQ(now, 0);
                continue;
            }
            mapped[{ entry.group, original }].insert(now);
            newSpeciesOfGroup[entry.group].insert(now);
        }
    }
    std::size_t groupOneSpecies = 0;
    for (const auto& [key, species] : mapped) {
        EXPECT_EQ(species.size(), 1U) << "group " << key.first << " species " << key.second;
        groupOneSpecies += key.first == 1 ? 1 : 0;
    }
    // Distinct originals get distinct draws within a group.
    EXPECT_EQ(newSpeciesOfGroup[1].size(), groupOneSpecies);
}

TEST(NuzlockeRandomizer, AMovedTableLandsInFreeSpaceWithItsHeaderPointingThere)
{
    Handle handle = seededHandle(seedOf(4));
    ASSERT_EQ(vesk_core_apply_nuzlocke_randomizer(handle.get()), VESK_RESULT_OK);
    VeskCore* core = handle.get();
    // The moved copy is one block: 8 bytes of info, whose second word points just past them, then
    // the slots. The first slot therefore has its levels at offsets 8 and 9 and its species at
    // offset 10.
    EXPECT_EQ(live32(core, 0x08040E2C), movedTable);
    EXPECT_EQ(core->core->rawRead8(core->core, movedTable, -1), 20); // the info's rate, copied
    EXPECT_EQ(live32(core, movedTable + 4), movedTable + 8);
    EXPECT_EQ(core->core->rawRead8(core->core, movedTable + 8, -1), 2); // the first slot's levels
    EXPECT_EQ(core->core->rawRead8(core->core, movedTable + 9, -1), 3);
    EXPECT_NE(live16(core, movedTable + 10), 0);
    // The original slots keep their species.
    EXPECT_EQ(live16(core, 0x08040F5C + 2), 16);
}

TEST(NuzlockeRandomizer, RefusalsWriteNothing)
{
    const struct {
        const char* name;
        std::array<std::uint8_t, 32> seed;
        PoolSize pool;
        void (*spoil)(VeskCore*);
        VeskResult result;
    } refusals[] = {
        { "no seed", {}, PoolSize::full, [](VeskCore*) {}, VESK_RESULT_INVALID_STATE },
        { "a starter site holding no species", seedOf(5), PoolSize::full,
            [](VeskCore* core) { core->core->rawWrite16(core->core, 0x08040C42, -1, 0); },
            VESK_RESULT_INVALID_STATE },
        { "free space in use", seedOf(5), PoolSize::full,
            [](VeskCore* core) { core->core->rawWrite8(core->core, movedTable + 30, -1, 0); },
            VESK_RESULT_INVALID_STATE },
        { "a header naming other slots", seedOf(5), PoolSize::full,
            [](VeskCore* core) { core->core->rawWrite32(core->core, 0x08040E1C, -1, 0x08040F00); },
            VESK_RESULT_INVALID_STATE },
        { "a group with more species than the pool", seedOf(5), PoolSize::small, [](VeskCore*) {},
            VESK_RESULT_INVALID_STATE },
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        Handle handle = seededHandle(refusal.seed, refusal.pool);
        refusal.spoil(handle.get());
        // Taken after the spoiling, so the comparison shows only what the refused call did. In the
        // header case both readings follow the same altered pointer.
        const std::vector<std::uint16_t> before = randomizedGame(handle.get());
        EXPECT_EQ(vesk_core_apply_nuzlocke_randomizer(handle.get()), refusal.result);
        EXPECT_EQ(randomizedGame(handle.get()), before);
        EXPECT_EQ(handle->randomizer.randomized, 0);
    }
    Handle handle = seededHandle(seedOf(6));
    ASSERT_EQ(vesk_core_apply_nuzlocke_randomizer(handle.get()), VESK_RESULT_OK);
    // A run is randomized once: a second call on the same handle is refused as a state error.
    EXPECT_EQ(vesk_core_apply_nuzlocke_randomizer(handle.get()), VESK_RESULT_INVALID_STATE);
    EXPECT_EQ(vesk_core_apply_nuzlocke_randomizer(nullptr), VESK_RESULT_INVALID_STATE);
    // A cartridge the nuzlocke randomizer does not cover.
    Handle plain = loadedHandle();
    // The seed is set directly so that the cartridge is the only reason left to refuse. A missing
    // seed would give INVALID_STATE instead of the INVALID_ARGUMENT expected here.
    plain->randomizer.seed = seedOf(7);
    EXPECT_EQ(vesk_core_apply_nuzlocke_randomizer(plain.get()), VESK_RESULT_INVALID_ARGUMENT);
}

TEST(NuzlockeRandomizer, ATrainersSlotGetsTheSamePoolSpeciesInEveryBattle)
{
    Handle handle = seededHandle(seedOf(8));
    Handle other = seededHandle(seedOf(9));
    const HackProfile& profile = *nzr_lookup(*handle);
    std::set<std::uint16_t> seen;
    bool seedsDiffer = false;
    for (std::uint32_t slot = 0; slot < 6; ++slot) {
        // The randomizer was not applied to these handles: the species follows from the seed and
        // the arguments, so asking twice must give the same answer.
        const std::uint16_t species = nzr_trainer_species(*handle, profile, 120, 0, slot);
        EXPECT_EQ(nzr_trainer_species(*handle, profile, 120, 0, slot), species);
        EXPECT_NE(std::ranges::find(fullPool, species), fullPool.end());
        seen.insert(species);
        // Two seeds may agree on a slot by chance, so a difference in one of the six is enough.
        seedsDiffer = seedsDiffer || nzr_trainer_species(*other, profile, 120, 0, slot) != species;
    }
    EXPECT_GT(seen.size(), 1U);
    EXPECT_TRUE(seedsDiffer);
}

TEST(NuzlockeRandomizer, RadicalRedsRivalTakesItsStarterOnlyWhereTheRuleApplies)
{
    Handle handle = seededHandle(seedOf(10));
    ASSERT_EQ(vesk_core_apply_nuzlocke_randomizer(handle.get()), VESK_RESULT_OK);
    const HackProfile& profile = *nzr_lookup(*handle);
    const auto& starters = handle->randomizer.starters;
    // An expected 0 means the rule does not apply. Trainer 326 gets the second starter in slot 0
    // whatever the original species, here 999, while trainers 329 and 331 are matched by the
    // species in the slot.
    const struct {
        const char* name;
        std::uint16_t trainer;
        std::uint32_t slot;
        std::uint16_t species;
        std::uint32_t level;
        std::uint16_t expected;
    } cases[] = {
        { "first battle, slot 0", 326, 0, 999, 5, starters[1] },
        { "first battle, slot 1", 326, 1, 999, 5, 0 },
        { "later battle, first stage", 329, 0, 7, 5, starters[1] },
        { "third position", 331, 2, 4, 5, starters[2] },
        { "outside the starter line", 329, 0, 10, 5, 0 },
        { "not a rival", 100, 0, 7, 5, 0 },
        { "level 0", 329, 0, 7, 0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nzr_rr_rival_species(*handle, profile, c.trainer, c.slot, c.species, c.level), c.expected);
    }
}

TEST(NuzlockeRandomizer, ARivalsLaterMemberEvolvesItsNewStarterAsFarAsItsLevelAndStageAllow)
{
    Handle handle = seededHandle(seedOf(12), PoolSize::fullWithEvolutions);
    ASSERT_EQ(vesk_core_apply_nuzlocke_randomizer(handle.get()), VESK_RESULT_OK);
    // Set after applying, because applying fills in the drawn starters. Trainer 329 now starts
    // from 200, which evolves by level, and trainer 331 from 300, which evolves by another method.
    handle->randomizer.starters = { 100, 200, 300 };
    const HackProfile& profile = *nzr_lookup(*handle);
    // For trainer 329 at level 20, species 200 passes 16 and becomes 201, but 201 needs 36 and
    // stays. Level evolutions apply whatever the original's stage, while 300 turns into 301 only
    // where the original is a second stage, species 5 and not 4.
    const struct {
        const char* name;
        std::uint16_t trainer;
        std::uint16_t species;
        std::uint32_t level;
        std::uint16_t expected;
    } cases[] = {
        { "second stage at 20: one level evolution", 329, 8, 20, 201 },
        { "second stage at 40: both", 329, 8, 40, 202 },
        { "first stage at 40: level evolutions still apply", 329, 7, 40, 202 },
        { "first stage at 10: none yet", 329, 7, 10, 200 },
        { "second stage, another method: taken once", 331, 5, 50, 301 },
        { "first stage, another method: not taken", 331, 4, 50, 300 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nzr_rr_rival_species(*handle, profile, c.trainer, 0, c.species, c.level), c.expected);
    }
}

// A randomized run with its layer attached, and the hook run of a trainer battle whose party the game is
// creating from within a trainer-party routine.
class NuzlockeTrainerHooks : public ::testing::Test {
protected:
    void SetUp() override
    {
        handle = seededHandle(seedOf(11));
        ASSERT_EQ(vesk_core_apply_nuzlocke_randomizer(handle.get()), VESK_RESULT_OK);
        ASSERT_EQ(vesk_core_nuzlocke_attach(handle.get(), handle->packet.generation), VESK_RESULT_OK);
        layer = handle->nuzlocke.get();
        cpu = static_cast<ARMCore*>(handle->core->cpu);
        const std::uint16_t opponent = 120;
        ASSERT_EQ(vesk_core_write_memory(handle.get(), 0x020386AE, &opponent, 2), VESK_RESULT_OK);
        // Stands for a creation in progress: r0 is the third enemy record, r1 the species, r2 the
        // level, and LR a return address inside a trainer-party routine with its Thumb bit set.
        setRegisters(enemyParty + 200, 15, 30, 0x080112E0 + 0x41);
    }

    void setRegisters(std::uint32_t r0, std::uint32_t r1, std::uint32_t r2, std::uint32_t lr)
    {
        cpu->gprs[0] = static_cast<std::int32_t>(r0);
        cpu->gprs[1] = static_cast<std::int32_t>(r1);
        cpu->gprs[2] = static_cast<std::int32_t>(r2);
        cpu->gprs[ARM_LR] = static_cast<std::int32_t>(lr);
    }

    // Describes the battle the hooks are to see, since none is running in the core. Flag 0x8 marks
    // a trainer battle; passing 0 makes it a wild one.
    runrules::HookRun trainerRun(std::uint32_t flags = 0x8)
    {
        runrules::HookRun run { *handle, *layer, *cpu, layer->hackAddresses };
        run.flags = flags;
        run.inBattle = true;
        return run;
    }

    // Six records of 100 bytes start here, so the enemy party ends at 0x02024284, where the
    // player's party begins.
    static constexpr std::uint32_t enemyParty = 0x0202402C;
    Handle handle;
    // Borrowed from handle, like cpu, so both are valid only as long as the handle keeps its layer
    // and core.
    NuzlockeLayer* layer = nullptr;
    ARMCore* cpu = nullptr;
};

TEST_F(NuzlockeTrainerHooks, ACreatedTrainerPokemonTakesItsSlotsSpeciesOnlyInARandomizedTrainerBattle)
{
    const HackProfile& profile = *layer->profile;
    // Slot 2 follows from the register the hook sees: r0 lies 200 bytes into the party, and each
    // record takes 100.
    const std::uint16_t expected = nzr_trainer_species(*handle, profile, 120, 120, 2);
    // Only the first case meets all the conditions; the others break one each and must leave 15 in
    // r1. In the second, LR without its Thumb bit equals the end of the range, which does not
    // belong to it.
    const struct {
        const char* name;
        std::uint32_t flags;
        std::uint32_t lr;
        std::uint8_t randomized;
        std::uint16_t species;
    } cases[] = {
        { "in a trainer-party routine", 0x8, 0x080112E0 + 0x41, 1, expected },
        { "in the second range's end", 0x8, 0x0907CEA4 + 1, 1, 15 },
        { "called from elsewhere", 0x8, 0x08000101, 1, 15 },
        { "a wild battle", 0x0, 0x080112E0 + 0x41, 1, 15 },
        { "a run not randomized", 0x8, 0x080112E0 + 0x41, 0, 15 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        handle->randomizer.randomized = c.randomized;
        setRegisters(enemyParty + 200, 15, 30, c.lr);
        runrules::nzr_trainer_created(trainerRun(c.flags));
        EXPECT_EQ(cpu->gprs[1], c.species);
    }
}

TEST_F(NuzlockeTrainerHooks, TheTrainerDatasMovesAndPPAreSkippedForTheEnemyPartyOnly)
{
    CheatHook& hook = *layer->cheatSets[9];
    const RunRuleHookSlot& slot = layer->hookSlots[9];
    // Offset 599 is the last byte of the sixth enemy record, while the player's party starts one
    // byte later. Together they pin the upper end of the range in which fields are skipped.
    const struct {
        const char* name;
        std::uint32_t record;
        std::uint32_t field;
        bool skipped;
    } cases[] = {
        { "moves of an enemy", enemyParty + 100, 13, true },
        { "PP of an enemy", enemyParty + 599, 20, true },
        { "the species field", enemyParty, 11, false },
        { "the player's party", 0x02024284, 13, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 0x4770 is Thumb BX LR, which returns from the routine at once. Starting each case from
        // it means the unskipped ones pass only if the slot's own instruction is put in its place.
        hook.setInstructionToExecute(0x4770);
        setRegisters(c.record, c.field, 0, 0x080112E0 + 0x41);
        runrules::nzr_trainer_field(trainerRun(), hook, slot);
        EXPECT_EQ(hook.instructionToExecute(), c.skipped ? 0x4770U : slot.expected);
    }
}

TEST_F(NuzlockeTrainerHooks, TrainerMovesAreTheLastFourDistinctMovesLearnedByTheLevelWithTheirPP)
{
    // The bytes set are the flag at 19, the species at 32 and the level at 84. Level 12 falls
    // exactly on the entry for move 10, so an entry counts at its own level, not just above it.
    std::array<std::uint8_t, 100> record {};
    record[19] = 0x02;
    record[32] = learnsetSpecies;
    record[84] = 12;
    ASSERT_EQ(
        vesk_core_write_memory(handle.get(), enemyParty + 100, record.data(), record.size()), VESK_RESULT_OK);
    runrules::nzr_trainer_moves(trainerRun());
    std::array<std::uint16_t, 4> moves {};
    std::array<std::uint8_t, 4> pp {};
    ASSERT_EQ(vesk_core_read_memory(handle.get(), enemyParty + 144, moves.data(), 8), VESK_RESULT_OK);
    ASSERT_EQ(vesk_core_read_memory(handle.get(), enemyParty + 152, pp.data(), 4), VESK_RESULT_OK);
    // 45 learned again at 10 is already known; 10 at 12 drops the oldest, 33; 98 at 15 comes too late.
    EXPECT_EQ(moves, (std::array<std::uint16_t, 4> { 45, 39, 52, 10 }));
    // The PP keep the order of the moves: 45 % 40 + 1 = 6, 39 + 1 = 40, 52 % 40 + 1 = 13 and 10 +
    // 1 = 11.
    EXPECT_EQ(pp, (std::array<std::uint8_t, 4> { 6, 40, 13, 11 }));
}

} // namespace
} // namespace veskcore::testing
