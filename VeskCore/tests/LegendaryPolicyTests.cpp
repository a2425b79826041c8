/*
 * Runs a small test cartridge through the legendary policy and checks registers, cartridge bytes
 * and status counters. legendaryCartridge builds the ROM and registers a row under its SHA-1, so
 * it has to run before the load that should find that row. The policy is then applied with the
 * handle's current generation, and runPolicySite executes one site with chosen registers and hands
 * back the registers it ended with. The fixture keeps one applied handle for a whole test, so the
 * hit counters in the status add up over the cases of a loop.
 */
#include "VeskCore/VeskLegendaryPolicy.h"
#include "VeskCore/patches/LegendaryPolicy.hpp"
#include "VeskCore/tests/BridgeTestSupport.hpp"
#include "VeskCore/tests/GuardedPatchRows.hpp"
#include "VeskCore/tests/RunRulesTestSupport.hpp"
#include "VeskCore/tests/cartridge/HookSites.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace veskcore::testing {
namespace {

namespace sites = veskcore::testcartridge;

constexpr unsigned flagsSite = 1;
constexpr unsigned catchSite = 2;
constexpr unsigned eggSite = 3;
constexpr unsigned dayCareSite = 4;
constexpr std::uint32_t legendaryFlags = 0x02037000;
constexpr std::uint32_t legendaryTarget = 0x02037004;
constexpr std::uint32_t legendaryIndices = 0x02037008;
constexpr std::uint32_t legendaryParty = 0x02037100;
constexpr std::uint32_t legendaryEggs = 0x02037400;
constexpr std::uint32_t legendarySaveBlock = 0x02038000;
constexpr std::uint32_t legendaryDayCare = legendarySaveBlock + 0x100;
constexpr std::uint32_t legendaryPatchAddress = 0x0806E500;
const std::vector<std::uint8_t> legendaryReplacement { 0x02, 0x00 };

// Writes the value's bytes in host order, which matches the console's little-endian memory on a
// little-endian host. A failed ASSERT leaves this helper but lets the calling test run on.
template <typename Value> void putLegendary(VeskCore* handle, std::uint32_t address, Value value)
{
    ASSERT_EQ(vesk_core_write_memory(handle, address, &value, sizeof value), VESK_RESULT_OK);
}

void putMon(VeskCore* handle, std::uint32_t address, std::uint16_t species)
{
    // 80 bytes are written. The catch test spaces its party slots 100 bytes apart and the egg test
    // its pair 140, so the bytes in between stay as they were.
    const PokemonRecord record = pokemonRecord({ .personality = 0x2005, .species = species });
    ASSERT_EQ(vesk_core_write_memory(handle, address, record.data(), 80), VESK_RESULT_OK);
}

// The callback edits the finished row just before it is registered, so a test can spoil one field
// while the ROM and its SHA-1 still match.
std::vector<std::uint8_t> legendaryCartridge(const std::function<void(LegendaryRow&)>& change = {})
{
    std::vector<std::uint8_t> rom = cartridgeVariant(0x7FEE0);
    LegendaryRow row;
    row.romSHA1 = platform::sha1(rom);
    row.rowId = 3;
    row.flagsHook = sites::policySite(flagsSite);
    row.saveBlock1Pointer = 0x03000298;
    row.forced = { 145, 800 };
    // The first byte list is what the site must hold before the patch, the second what replaces
    // it. Anything but FF FF at the site makes the apply fail.
    row.patches = { { legendaryPatchAddress, { 0xFF, 0xFF }, legendaryReplacement } };
    row.rowValue = 11;
    row.catchHook = sites::policySite(catchSite);
    row.catchRegister = 3;
    // Mask and value combine as (r3 & mask) | value: 0xF & 0xFFFFFFF7 is 7, and 7 | 0x8000 is the
    // 0x8007 the catch test expects.
    row.catchMask = 0xFFFFFFF7;
    row.catchValue = 0x8000;
    row.battleTypeFlags = legendaryFlags;
    row.targetBattler = legendaryTarget;
    row.partyIndices = legendaryIndices;
    row.opponentParty = legendaryParty;
    row.encrypted = 1;
    row.eggHooks = { sites::policySite(eggSite), sites::policySite(dayCareSite) };
    // The first egg hook finds its pair through register 6, the second through save block 1 plus
    // the dayCare offset, here 0x02038000 + 0x100.
    row.eggSources = { 6, legendaryDayCareSource };
    row.dayCare = 0x100;
    row.forbidden = { 150, 151 };
    row.legendary = { 144, 150 };
    // The address is the ROM offset plus 0x08000000, so both 5F200 values name the same 64 bytes.
    // The digest comes from the ROM itself and matches unless a test changes it.
    row.checks = { { 0x0805F200, 64, platform::sha1(std::span(rom).subspan(0x5F200, 64)) } };
    if (change) {
        change(row);
    }
    addLegendaryRow(row);
    return rom;
}

std::uint64_t legendaryGeneration(VeskCore* handle)
{
    VeskLegendaryPolicyStatus status {};
    // EXPECT is used because a fatal assertion cannot leave a function that returns a value.
    EXPECT_EQ(vesk_core_legendary_policy_status(handle, &status), VESK_RESULT_OK);
    return status.generation;
}

VeskLegendaryPolicyStatus legendaryStatus(VeskCore* handle)
{
    VeskLegendaryPolicyStatus status {};
    EXPECT_EQ(vesk_core_legendary_policy_status(handle, &status), VESK_RESULT_OK);
    return status;
}

class LegendaryPolicyHooks : public ::testing::Test {
public:
    void SetUp() override
    {
        handle = loadedHandle(legendaryCartridge());
        // The second egg site follows this pointer to the day care, so it has to be in place
        // before that site runs.
        putLegendary<std::uint32_t>(handle.get(), 0x03000298, legendarySaveBlock);
        ASSERT_EQ(vesk_core_apply_legendary_policy(handle.get(), legendaryGeneration(handle.get()), 1),
            VESK_RESULT_OK);
    }
    Handle handle;
};

TEST_F(LegendaryPolicyHooks, AForcedSpeciesGetsTheRowsFlagValue)
{
    // Register 4 carries the species. 0x10091 is 0x10000 + 145, so its low 16 bits match a forced
    // species, yet r0 keeps 0x1234: the whole register is compared.
    for (const auto& [species, r0] : { std::pair<std::uint32_t, std::uint32_t> { 145, 0x09FFFFFF },
             { 800, 0x09FFFFFF }, { 146, 0x1234 }, { 0x10091, 0x1234 } }) {
        EXPECT_EQ(sites::runPolicySite(handle.get(), flagsSite, { 0x1234, 0, 0, 0, species })[0], r0)
            << species;
    }
    // Runs that leave r0 alone are not counted, so four runs give two hits.
    EXPECT_EQ(legendaryStatus(handle.get()).flag_hits, 2u);
}

struct CatchCase {
    const char* name;
    std::uint32_t flags;
    std::uint8_t battler;
    std::uint16_t species;
    std::uint32_t r3;
};

TEST_F(LegendaryPolicyHooks, OnlyAWildLegendaryChangesTheCatch)
{
    // Battle flag 8 stops the change while flag 4 does not. Battler 4 lies past the four 16-bit
    // party indices written below, so r3 must stay as it was.
    const CatchCase cases[] {
        { "a wild legendary", 0, 1, 150, 0x8007 },
        { "another legendary", 4, 1, 144, 0x8007 },
        { "an ordinary species", 0, 1, 25, 0xF },
        { "a trainer's legendary", 8, 1, 150, 0xF },
        { "no such battler", 0, 4, 150, 0xF },
    };
    for (const CatchCase& caught : cases) {
        SCOPED_TRACE(caught.name);
        putLegendary<std::uint32_t>(handle.get(), legendaryFlags, caught.flags);
        putLegendary<std::uint8_t>(handle.get(), legendaryTarget, caught.battler);
        putLegendary<std::uint64_t>(handle.get(), legendaryIndices, 0x0000000000020000); // battler 1: slot 2
        // Slot 2 starts 2 * 100 = 200 bytes into the party.
        putMon(handle.get(), legendaryParty + 200, caught.species);
        EXPECT_EQ(sites::runPolicySite(handle.get(), catchSite, { 0, 0, 0, 0xF })[3], caught.r3);
    }
    EXPECT_EQ(legendaryStatus(handle.get()).catch_hits, 2u);
}

struct EggCase {
    const char* name;
    std::uint16_t first;
    std::uint16_t second;
    std::uint32_t r0;
    std::uint32_t after;
};

TEST_F(LegendaryPolicyHooks, AForbiddenSpeciesInTheDayCareLaysNoEgg)
{
    const EggCase cases[] {
        { "forbidden first", 150, 25, 1, 0 },
        { "forbidden second", 25, 151, 1, 0 },
        { "both allowed", 25, 144, 1, 1 },
        { "no egg anyway", 150, 25, 0, 0 },
    };
    // Register 6 points at legendaryEggs for both sites. The first round leaves the pair 150 and
    // 25 there, so the second site's "both allowed" case would lose its egg if it read through
    // register 6 instead of the save block.
    for (const auto& [site, address] : { std::pair<unsigned, std::uint32_t> { eggSite, legendaryEggs },
             { dayCareSite, legendaryDayCare } }) {
        for (const EggCase& egg : cases) {
            SCOPED_TRACE(egg.name);
            putMon(handle.get(), address, egg.first);
            putMon(handle.get(), address + 140, egg.second);
            EXPECT_EQ(sites::runPolicySite(handle.get(), site, { egg.r0, 0, 0, 0, 0, 0, legendaryEggs })[0],
                egg.after)
                << "site " << site;
        }
    }
    // Two forbidden pairs at two sites make four. The case that starts with r0 at 0 adds nothing,
    // since there is no egg to withhold.
    EXPECT_EQ(legendaryStatus(handle.get()).egg_blocks, 4u);
}

TEST(LegendaryPolicy, AppliesReportsAndResetPutsTheCartridgeBack)
{
    const std::vector<std::uint8_t> rom = legendaryCartridge();
    Handle handle = loadedHandle(rom);
    VeskCore* core = handle.get();
    // Kept from before the reset so that the last call can present it as stale.
    const std::uint64_t generation = legendaryGeneration(core);
    ASSERT_EQ(vesk_core_apply_legendary_policy(core, generation, 3), VESK_RESULT_OK);
    EXPECT_EQ(liveCartridgeBytes(core, legendaryPatchAddress, 2), legendaryReplacement);
    const VeskLegendaryPolicyStatus status = legendaryStatus(core);
    EXPECT_EQ(status.generation, generation);
    EXPECT_EQ(status.value, 3u);
    EXPECT_EQ(status.patches_applied, 1u);
    EXPECT_EQ(status.row_value, 11);
    EXPECT_EQ(status.row_id, 3);
    EXPECT_EQ(status.installed, 1);
    // A second apply in the same generation is refused, even with the same value.
    EXPECT_EQ(vesk_core_apply_legendary_policy(core, generation, 3), VESK_RESULT_INVALID_STATE);
    ASSERT_EQ(vesk_core_reset(core), VESK_RESULT_OK);
    EXPECT_EQ(liveCartridgeBytes(core, legendaryPatchAddress, 2), std::vector<std::uint8_t>(2, 0xFF));
    EXPECT_EQ(legendaryStatus(core).installed, 0);
    // Species 145 is forced, so an untouched r0 shows that the hook went away with the reset.
    EXPECT_EQ(sites::runPolicySite(core, flagsSite, { 0x1234, 0, 0, 0, 145 })[0], 0x1234u);
    EXPECT_EQ(vesk_core_apply_legendary_policy(core, generation, 3), VESK_RESULT_INVALID_STATE) << "stale";
}

struct LegendaryRefusal {
    const char* name;
    // Called inside the loop, so a case's row is registered directly before its own load and not
    // while an earlier case runs.
    std::function<std::vector<std::uint8_t>()> cartridge;
    std::function<void(VeskCore*)> before;
    std::uint64_t value;
    VeskResult result;
};

TEST(LegendaryPolicy, RefusalsLeaveTheGameAsLoaded)
{
    // Owns the foreign hook from the callback that installs it until the apply has collided with
    // it.
    std::unique_ptr<CheatHook> otherHook;
    const LegendaryRefusal cases[] {
        { "no row", [] { return cartridgeImage(); }, {}, 1, VESK_RESULT_INVALID_ARGUMENT },
        { "value 0", [] { return legendaryCartridge(); }, {}, 0, VESK_RESULT_INVALID_ARGUMENT },
        { "checked code that differs",
            [] { return legendaryCartridge([](LegendaryRow& row) { row.checks[0].digest[0] ^= 1; }); }, {}, 1,
            VESK_RESULT_INVALID_STATE },
        { "a patch site that holds something else", [] { return legendaryCartridge(); },
            [](VeskCore* core) {
                // One byte changes, leaving FF 07 where the row expects FF FF.
                writeLiveCartridge(core, legendaryPatchAddress + 1, std::vector<std::uint8_t> { 7 });
            },
            1, VESK_RESULT_INVALID_STATE },
        { "another set hooks the catch site", [] { return legendaryCartridge(); },
            [&otherHook](VeskCore* core) {
                otherHook = CheatHook::install(
                    core->core, "Quor other", sites::policySite(catchSite), true, [](CheatHook&, void*) {},
                    nullptr);
            },
            1, VESK_RESULT_INVALID_STATE },
    };
    for (const LegendaryRefusal& refusal : cases) {
        SCOPED_TRACE(refusal.name);
        Handle handle = loadedHandle(refusal.cartridge());
        VeskCore* core = handle.get();
        if (refusal.before) {
            refusal.before(core);
        }
        // Taken after the case's own change, so "unchanged" means the bytes the apply met, FF 07
        // included.
        const std::vector<std::uint8_t> before = liveCartridgeBytes(core, legendaryPatchAddress, 2);
        EXPECT_EQ(
            vesk_core_apply_legendary_policy(core, legendaryGeneration(core), refusal.value), refusal.result);
        EXPECT_EQ(liveCartridgeBytes(core, legendaryPatchAddress, 2), before);
        EXPECT_EQ(core->policies.legendary, nullptr);
        // In the last case the flags site is free and just the catch site is taken; a hook found
        // here would mean a half-installed policy.
        EXPECT_FALSE(isHooked(core->core, sites::policySite(flagsSite)));
        // Released while the handle is still alive, because the hook sits on that handle's core.
        otherHook.reset();
    }
}

} // namespace
} // namespace veskcore::testing
