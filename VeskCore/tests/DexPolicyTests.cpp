/*
 * Exercises the policy that switches on the National Dex, merges a shared Pokédex record into the
 * game's flags and optionally patches in fast text. A test builds a cartridge together with a
 * matching policy row, loads it, applies the policy with the current generation and then runs hook
 * sites as the game would. Results are read back from emulated memory, live cartridge bytes and
 * the status counters. The row has to be registered before the policy is applied, and a shared
 * record is accepted only after that. A reset takes the policy away again.
 */
#include "VeskCore/VeskDexPolicy.h"
#include "VeskCore/patches/DexPolicy.hpp"
#include "VeskCore/tests/BridgeTestSupport.hpp"
#include "VeskCore/tests/GuardedPatchRows.hpp"
#include "VeskCore/tests/cartridge/HookSites.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace veskcore::testing {
namespace {

namespace sites = veskcore::testcartridge;

constexpr unsigned mergeSite = 6;
constexpr unsigned nationalSite = 8; // reached from the site dispatcher at 0x0805F1A0 to 0x0805F200
// The seen and caught arrays are 0x40 bytes apart, which leaves room for the 62 bytes of flags in
// each.
constexpr std::uint32_t dexSeen = 0x0203A000;
constexpr std::uint32_t dexCaught = 0x0203A040;
// What the National Dex check returns at the hook site when the policy leaves it alone.
constexpr std::uint32_t dexGameAnswer = 0;
// The replacement bytes for two places in the cartridge, 8 and 16 bytes long. Before patching, the
// first place reads as 0xFF, which several tests use to show that nothing was written.
const std::vector<GuardedSpan> fastTextSpans {
    { 0x0806E600, { 0x00, 0x48, 0x00, 0x47, 0x01, 0x07, 0x80, 0x08 } },
    { 0x0806E700, { 0x70, 0x47, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 } },
};

using Flags = std::array<std::uint8_t, VESK_DEX_FLAGS_SIZE>;

// Selects what a test row contains. The change function runs last, on the finished row, so it can
// spoil a single field that would otherwise match the cartridge.
struct DexRowChoice {
    bool exemptDispatcher = false;
    bool mask = false;
    bool fastText = false;
    std::function<void(DexRow&)> change;
};

std::vector<std::uint8_t> dexCartridge(const DexRowChoice& choice)
{
    std::vector<std::uint8_t> rom = cartridgeVariant(0x7FEA0);
    DexRow row;
    row.rowId = choice.mask ? 2 : 1;
    // The hash is taken from this very image, which ties the row to it. The image must not be
    // edited after this line.
    row.romSHA1 = platform::sha1(rom);
    row.identifier.fill(0x64);
    row.nationalHook = sites::policySite(nationalSite);
    // The exempt ranges are either two adjoining halves that cover the dispatcher from 0x0805F1A0
    // to 0x0805F200, or two short ranges at the start of the cartridge that the site's caller is
    // not in.
    row.exempt = choice.exemptDispatcher
        ? std::array<std::pair<std::uint32_t, std::uint32_t>, 2> { { { 0x0805F1A0, 0x0805F1C0 },
            { 0x0805F1C0, 0x0805F200 } } }
        : std::array<std::pair<std::uint32_t, std::uint32_t>, 2> { { { 0x08000000, 0x08000010 },
            { 0x08000010, 0x08000020 } } };
    row.mergeHook = sites::policySite(mergeSite);
    row.seen = dexSeen;
    row.caught = dexCaught;
    if (choice.mask) {
        // Bit 0 of the first byte is national number 1. With the mask set, that caught flag is
        // kept out of the merge.
        Flags mask {};
        mask[0] = 0x01;
        row.unmergedCaught = mask;
    }
    // The policy compares this digest with the cartridge before it installs. Cartridge address
    // 0x0805F200 is offset 0x5F200 in the image.
    row.checks = { { 0x0805F200, 128, platform::sha1(std::span(rom).subspan(0x5F200, 128)) } };
    if (choice.fastText) {
        const GuardedBlock block = guardedBlockOf(rom, fastTextSpans);
        row.fastText = FastTextProfile { block.patches, block.data };
    }
    if (choice.change) {
        choice.change(row);
    }
    addDexRow(row);
    return rom;
}

// Read anew for an apply call, because a generation other than the current one is refused.
std::uint64_t dexGeneration(VeskCore* handle)
{
    VeskDexPolicyStatus status {};
    EXPECT_EQ(vesk_core_dex_policy_status(handle, &status), VESK_RESULT_OK);
    return status.generation;
}

VeskDexPolicyStatus dexStatus(VeskCore* handle)
{
    VeskDexPolicyStatus status {};
    EXPECT_EQ(vesk_core_dex_policy_status(handle, &status), VESK_RESULT_OK);
    return status;
}

Handle appliedDex(const DexRowChoice& choice)
{
    Handle handle = loadedHandle(dexCartridge(choice));
    // A fatal assertion needs a function that returns void, so a failed apply is reported here and
    // the test carries on.
    EXPECT_EQ(vesk_core_apply_dex_policy(handle.get(), dexGeneration(handle.get()), 1), VESK_RESULT_OK);
    return handle;
}

TEST(DexPolicy, TheNationalDexIsOnExceptForTheExemptCallers)
{
    for (const bool exempt : { false, true }) {
        SCOPED_TRACE(exempt);
        Handle handle = appliedDex({ .exemptDispatcher = exempt });
        EXPECT_EQ(
            sites::runPolicySite(handle.get(), nationalSite, dexGameAnswer), exempt ? dexGameAnswer : 1u);
        // A game answer of 1 stays 1 in both variants. It is not counted as forced, so the count
        // below is 1 after two runs, while an exempt caller is counted on both.
        EXPECT_EQ(sites::runPolicySite(handle.get(), nationalSite, 1), 1u);
        const VeskDexPolicyStatus status = dexStatus(handle.get());
        EXPECT_EQ(status.national_forced, exempt ? 0u : 1u);
        EXPECT_EQ(status.national_left_alone, exempt ? 2u : 0u);
    }
}

// Expected first bytes of the game's two arrays after the merge, and the number of flags newly set
// in those bytes.
struct MergeCase {
    const char* name;
    bool mask;
    std::uint8_t seen;
    std::uint8_t caught;
    std::uint32_t bits;
};

// The merge is a union: the game's own bit 3 survives, and a caught flag also sets the matching
// seen flag. Seen becomes 0x08 | 0x02 | 0x05 = 0x0F, caught 0x08 | 0x05 = 0x0D. That sets three
// seen and two caught bits, hence 5. With the mask, caught bit 0 stays clear while its seen bit is
// still set, hence 4.
TEST(DexPolicy, TheSharedRecordOnlyAddsFlags)
{
    // Shared: seen bit 1, caught bits 0 and 2; the game: bit 3 seen and caught.
    const MergeCase cases[] {
        { "every shared bit", false, 0x0F, 0x0D, 5 },
        { "caught bit 0 never merged", true, 0x0F, 0x0C, 4 },
    };
    for (const MergeCase& merge : cases) {
        SCOPED_TRACE(merge.name);
        Handle handle = appliedDex({ .mask = merge.mask });
        VeskCore* core = handle.get();
        Flags seen {};
        Flags caught {};
        seen[0] = 0x02;
        caught[0] = 0x05;
        // Number n is bit n - 1, so 493 is bit 492: byte 61, bit 4.
        seen[61] = 0x10; // national number 493
        Flags game {};
        game[0] = 0x08;
        ASSERT_EQ(vesk_core_write_memory(core, dexSeen, game.data(), game.size()), VESK_RESULT_OK);
        ASSERT_EQ(vesk_core_write_memory(core, dexCaught, game.data(), game.size()), VESK_RESULT_OK);
        sites::runPolicySite(core, mergeSite, 0);
        EXPECT_EQ(dexStatus(core).merges, 0u) << "nothing before a record is set";
        ASSERT_EQ(
            vesk_core_set_shared_dex(core, dexGeneration(core), 1, seen.data(), caught.data(), seen.size()),
            VESK_RESULT_OK);
        sites::runPolicySite(core, mergeSite, 0);
        // The second run finds the flags already present, so it must not raise the merge count.
        sites::runPolicySite(core, mergeSite, 0);
        Flags seenAfter {};
        Flags caughtAfter {};
        ASSERT_EQ(vesk_core_read_memory(core, dexSeen, seenAfter.data(), seenAfter.size()), VESK_RESULT_OK);
        ASSERT_EQ(
            vesk_core_read_memory(core, dexCaught, caughtAfter.data(), caughtAfter.size()), VESK_RESULT_OK);
        EXPECT_EQ(seenAfter[0], merge.seen);
        EXPECT_EQ(seenAfter[61], 0x10);
        EXPECT_EQ(caughtAfter[0], merge.caught);
        const VeskDexPolicyStatus status = dexStatus(core);
        EXPECT_EQ(status.merges, 1u) << "the second frame had nothing to add";
        // The extra one is number 493, which is seen only and lies outside the first byte.
        EXPECT_EQ(status.merged_bits, merge.bits + 1);
        // These totals describe the shared record and not the game: numbers 1, 2, 3 and 493 seen,
        // 1 and 3 caught. The mask does not lower them.
        EXPECT_EQ(status.seen_total, 4u);
        EXPECT_EQ(status.caught_total, 2u);
        EXPECT_EQ(status.shared_record_set, 1);
    }
}

TEST(DexPolicy, FastTextIsWrittenWithTheRowAndUndoneByReset)
{
    for (const bool fastText : { false, true }) {
        SCOPED_TRACE(fastText);
        const std::vector<std::uint8_t> rom = dexCartridge({ .fastText = fastText });
        Handle handle = loadedHandle(rom);
        VeskCore* core = handle.get();
        ASSERT_EQ(vesk_core_apply_dex_policy(core, dexGeneration(core), 1), VESK_RESULT_OK);
        for (const GuardedSpan& span : fastTextSpans) {
            const auto* loaded = rom.data() + (span.address - romBase);
            // Takes the expected bytes from the image that was loaded, so the run without fast
            // text proves that applying the row leaves both places alone.
            const std::vector<std::uint8_t> original(loaded, loaded + span.replacement.size());
            EXPECT_EQ(liveCartridgeBytes(core, span.address, span.replacement.size()),
                fastText ? span.replacement : original);
        }
        const VeskDexPolicyStatus status = dexStatus(core);
        EXPECT_EQ(status.installed, 1);
        EXPECT_EQ(status.identifier[0], 0x64);
        ASSERT_EQ(vesk_core_reset(core), VESK_RESULT_OK);
        EXPECT_EQ(liveCartridgeBytes(core, fastTextSpans[0].address, 8), std::vector<std::uint8_t>(8, 0xFF));
        EXPECT_EQ(dexStatus(core).installed, 0);
        // With the hook gone, the site returns the game's answer again.
        EXPECT_EQ(sites::runPolicySite(core, nationalSite, dexGameAnswer), dexGameAnswer);
    }
}

// Shows the conditions for accepting a record: an applied policy, the current generation, the full
// 62 bytes and no flag above number 493. The final status check shows that none of the refused
// calls stored anything.
TEST(DexPolicy, TheSharedRecordIsCheckedBeforeItIsKept)
{
    const std::vector<std::uint8_t> rom = dexCartridge({});
    Handle handle = loadedHandle(rom);
    VeskCore* core = handle.get();
    Flags flags {};
    Flags beyond {};
    // Number 494 is bit 493: byte 61, bit 5. The array has room for it, but it is past the last
    // number allowed.
    beyond[61] = 0x20; // national number 494
    const std::uint64_t generation = dexGeneration(core);
    EXPECT_EQ(vesk_core_set_shared_dex(core, generation, 1, flags.data(), flags.data(), 62),
        VESK_RESULT_INVALID_STATE)
        << "before the policy";
    ASSERT_EQ(vesk_core_apply_dex_policy(core, generation, 1), VESK_RESULT_OK);
    EXPECT_EQ(vesk_core_set_shared_dex(core, generation, 1, beyond.data(), flags.data(), 62),
        VESK_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(vesk_core_set_shared_dex(core, generation, 1, flags.data(), beyond.data(), 62),
        VESK_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(vesk_core_set_shared_dex(core, generation, 1, flags.data(), flags.data(), 61),
        VESK_RESULT_INVALID_ARGUMENT);
    // The policy was applied with value 1, so a record offered for value 2 is a state error. This
    // argument is not the row id: the masked row has id 2 and is used with 1.
    EXPECT_EQ(vesk_core_set_shared_dex(core, generation, 2, flags.data(), flags.data(), 62),
        VESK_RESULT_INVALID_STATE);
    EXPECT_EQ(vesk_core_set_shared_dex(core, generation + 1, 1, flags.data(), flags.data(), 62),
        VESK_RESULT_INVALID_STATE);
    EXPECT_EQ(dexStatus(core).shared_record_set, 0);
}

// The cartridge is a function, so its row is registered when the case runs. The before function,
// if set, alters the loaded core ahead of the apply call.
struct DexRefusal {
    const char* name;
    std::function<std::vector<std::uint8_t>()> cartridge;
    std::function<void(VeskCore*)> before;
    std::uint64_t value;
    VeskResult result;
};

TEST(DexPolicy, RefusalsLeaveTheGameAsLoaded)
{
    // Declared ahead of the table because a case stores its hook here through a captured
    // reference.
    std::unique_ptr<CheatHook> otherHook;
    const DexRefusal cases[] {
        { "no row", [] { return cartridgeImage(); }, {}, 1, VESK_RESULT_INVALID_ARGUMENT },
        { "value 0", [] { return dexCartridge({}); }, {}, 0, VESK_RESULT_INVALID_ARGUMENT },
        { "checked code that differs",
            [] { return dexCartridge({ .change = [](DexRow& row) { row.checks[0].digest[3] ^= 1; } }); }, {},
            1, VESK_RESULT_INVALID_STATE },
        { "fast-text bytes that are not the proven ones",
            [] {
                return dexCartridge(
                    { .fastText = true, .change = [](DexRow& row) { row.fastText->data[3] ^= 1; } });
            },
            {}, 1, VESK_RESULT_INVALID_STATE },
        { "a fast-text span someone changed", [] { return dexCartridge({ .fastText = true }); },
            [](VeskCore* core) { writeLiveCartridge(core, 0x0806E702, std::vector<std::uint8_t> { 9 }); }, 1,
            VESK_RESULT_INVALID_STATE },
        { "another set hooks the merge site", [] { return dexCartridge({}); },
            [&otherHook](VeskCore* core) {
                otherHook = CheatHook::install(
                    core->core, "Quor other", sites::policySite(mergeSite), true, [](CheatHook&, void*) {},
                    nullptr);
            },
            1, VESK_RESULT_INVALID_STATE },
    };
    for (const DexRefusal& refusal : cases) {
        SCOPED_TRACE(refusal.name);
        Handle handle = loadedHandle(refusal.cartridge());
        VeskCore* core = handle.get();
        if (refusal.before) {
            refusal.before(core);
        }
        EXPECT_EQ(vesk_core_apply_dex_policy(core, dexGeneration(core), refusal.value), refusal.result);
        EXPECT_EQ(core->policies.dex, nullptr);
        // The case with a foreign hook blocks only the merge site. The National Dex site must end
        // up free as well, so no half-installed policy remains.
        EXPECT_FALSE(isHooked(core->core, sites::policySite(nationalSite)));
        EXPECT_EQ(liveCartridgeBytes(core, fastTextSpans[0].address, 8), std::vector<std::uint8_t>(8, 0xFF));
        // Releases the foreign hook while its core still exists, since the handle is destroyed at
        // the end of this iteration.
        otherHook.reset();
    }
    Handle handle = loadedHandle(dexCartridge({}));
    EXPECT_EQ(vesk_core_apply_dex_policy(handle.get(), dexGeneration(handle.get()) + 1, 1),
        VESK_RESULT_INVALID_STATE);
    // Applying does not make a second apply acceptable, even with a freshly read generation.
    ASSERT_EQ(vesk_core_apply_dex_policy(handle.get(), dexGeneration(handle.get()), 1), VESK_RESULT_OK);
    EXPECT_EQ(
        vesk_core_apply_dex_policy(handle.get(), dexGeneration(handle.get()), 1), VESK_RESULT_INVALID_STATE);
}

} // namespace
} // namespace veskcore::testing
