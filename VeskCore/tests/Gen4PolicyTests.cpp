/*
 * Checks that a policy made of three guarded byte spans is applied to the running cartridge as a
 * whole, reported, refused when something doesn't match, and taken back. gen4Cartridge builds a
 * ROM and registers the row that matches it, so it has to run before the policy is applied. The
 * tests then read the current generation, apply with it, and use expectSpans to compare live bytes
 * with the replacements or with the loaded ROM.
 */
#include "VeskCore/VeskGen4Policy.h"
#include "VeskCore/patches/Gen4Policy.hpp"
#include "VeskCore/tests/BridgeTestSupport.hpp"
#include "VeskCore/tests/GuardedPatchRows.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace veskcore::testing {
namespace {

// The status test relies on these sizes: 12 + 2 + 1 gives its 15 patched bytes in 3 patches.
// Replacements must differ from the cartridge's own bytes, or expectSpans couldn't tell the two
// apart.
const std::vector<GuardedSpan> gen4Spans {
    { 0x0806E000, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 } },
    { 0x08060000 + 28 * 43, { 0x11, 0x22 } }, // species 43's first base stats
    { 0x0806E100, { 0xAB } },
};
constexpr std::uint8_t gen4RowId = 2;

// Uses EXPECT because gtest's ASSERT macros can't be used in a function that returns a value.
std::uint64_t gen4Generation(VeskCore* handle)
{
    VeskGen4PolicyStatus status {};
    EXPECT_EQ(vesk_core_gen4_policy_status(handle, &status), VESK_RESULT_OK);
    return status.generation;
}

// A cartridge of its own with a gen4 row: its digests are taken before `change`, its key after.
std::vector<std::uint8_t> gen4Cartridge(const std::function<void(std::vector<std::uint8_t>&)>& change = {})
{
    std::vector<std::uint8_t> rom = cartridgeVariant(0x7FF40);
    const GuardedBlock block = guardedBlockOf(rom, gen4Spans);
    if (change) {
        change(rom);
    }
    // Since the key is the changed ROM's digest, the row is still found for it. The mismatch then
    // shows in the span digests, which is a different refusal from having no row.
    Gen4PolicyRow row { gen4RowId, platform::sha1(rom), {}, block.patches, block.data };
    row.identifier.fill(0x47);
    addGen4PolicyRow(row);
    return rom;
}

void expectSpans(VeskCore* handle, const std::vector<std::uint8_t>& rom, bool replaced)
{
    for (const GuardedSpan& span : gen4Spans) {
        // The vector still holds the bytes as loaded, because patches go to the live cartridge and
        // not to this copy.
        const auto* original = rom.data() + (span.address - romBase);
        const std::vector<std::uint8_t> expected = replaced
            ? span.replacement
            : std::vector<std::uint8_t>(original, original + span.replacement.size());
        EXPECT_EQ(liveCartridgeBytes(handle, span.address, span.replacement.size()), expected)
            << std::hex << span.address;
    }
}

TEST(Gen4Policy, AppliesItsBlockReportsItAndResetPutsTheCartridgeBack)
{
    const std::vector<std::uint8_t> rom = gen4Cartridge();
    Handle handle = loadedHandle(rom);
    const std::uint64_t generation = gen4Generation(handle.get());
    ASSERT_EQ(vesk_core_apply_gen4_policy(handle.get(), generation, 5), VESK_RESULT_OK);
    expectSpans(handle.get(), rom, true);
    VeskGen4PolicyStatus status {};
    ASSERT_EQ(vesk_core_gen4_policy_status(handle.get(), &status), VESK_RESULT_OK);
    EXPECT_EQ(status.generation, generation);
    EXPECT_EQ(status.value, 5u);
    EXPECT_EQ(status.patched_bytes, 15u);
    EXPECT_EQ(status.patches_applied, 3u);
    EXPECT_EQ(status.patch_count, 3u);
    EXPECT_EQ(status.row_id, gen4RowId);
    EXPECT_EQ(status.installed, 1);
    EXPECT_EQ(status.identifier[31], 0x47);
    // The generation is still current here, so only the policy already being installed can cause
    // the refusal.
    EXPECT_EQ(vesk_core_apply_gen4_policy(handle.get(), generation, 1), VESK_RESULT_INVALID_STATE)
        << "applied already";

    ASSERT_EQ(vesk_core_reset(handle.get()), VESK_RESULT_OK);
    expectSpans(handle.get(), rom, false);
    ASSERT_EQ(vesk_core_gen4_policy_status(handle.get(), &status), VESK_RESULT_OK);
    EXPECT_EQ(status.generation, generation + 1);
    EXPECT_EQ(status.installed, 0);
    EXPECT_EQ(status.patch_count, 0u);
    // The reset took the policy off and raised the generation, so a caller holding the old number
    // is refused until it reads the new one. The refusal costs nothing: the next call, with
    // generation + 1, succeeds.
    EXPECT_EQ(vesk_core_apply_gen4_policy(handle.get(), generation, 1), VESK_RESULT_INVALID_STATE)
        << "a stale generation";
    EXPECT_EQ(vesk_core_apply_gen4_policy(handle.get(), generation + 1, 1), VESK_RESULT_OK);
}

// The cartridge is a function so that its ROM and row are made when the case runs. An empty
// `before` means nothing happens between loading and applying.
struct Gen4Refusal {
    const char* name;
    std::function<std::vector<std::uint8_t>()> cartridge;
    std::function<void(VeskCore*)> before;
    std::uint64_t value;
    VeskResult result;
};

TEST(Gen4Policy, RefusesWhatItWasNotMadeForAndLeavesTheCartridgeAsLoaded)
{
    // Offset 0x6E005 is the sixth byte of the first span, so one flipped bit there must stop all
    // three spans from being written.
    const Gen4Refusal cases[] {
        { "no row for the cartridge", [] { return cartridgeImage(); }, {}, 1, VESK_RESULT_INVALID_ARGUMENT },
        { "value 0", [] { return gen4Cartridge(); }, {}, 0, VESK_RESULT_INVALID_ARGUMENT },
        { "one byte of a span changed in the ROM",
            [] { return gen4Cartridge([](auto& rom) { rom[0x6E005] ^= 1; }); }, {}, 1,
            VESK_RESULT_INVALID_STATE },
        { "a live span neither original nor replaced", [] { return gen4Cartridge(); },
            [](VeskCore* core) { writeLiveCartridge(core, 0x0806E100, std::vector<std::uint8_t> { 0x00 }); },
            1, VESK_RESULT_INVALID_STATE },
    };
    for (const Gen4Refusal& refusal : cases) {
        SCOPED_TRACE(refusal.name);
        const std::vector<std::uint8_t> rom = refusal.cartridge();
        Handle handle = loadedHandle(rom);
        if (refusal.before) {
            refusal.before(handle.get());
        }
        EXPECT_EQ(vesk_core_apply_gen4_policy(handle.get(), gen4Generation(handle.get()), refusal.value),
            refusal.result);
        // The comparison is with the loaded ROM, so the case that altered a live byte beforehand
        // expects that byte to be put back too.
        expectSpans(handle.get(), rom, false);
        EXPECT_EQ(handle->policies.gen4, nullptr);
    }
}

TEST(Gen4Policy, ACartridgeThatHoldsSomeReplacementsAlreadyIsAccepted)
{
    const std::vector<std::uint8_t> rom = gen4Cartridge();
    Handle handle = loadedHandle(rom);
    // The first span is already replaced and the other two are original, a mix that applying must
    // complete.
    writeLiveCartridge(handle.get(), gen4Spans[0].address, gen4Spans[0].replacement);
    ASSERT_EQ(vesk_core_apply_gen4_policy(handle.get(), gen4Generation(handle.get()), 1), VESK_RESULT_OK);
    expectSpans(handle.get(), rom, true);
    // Clearing must restore the first span as well, although it held its replacement before the
    // policy was applied. The originals therefore can't be taken from the live bytes at that
    // moment.
    gen4_policy_clear(*handle);
    expectSpans(handle.get(), rom, false);
}

TEST(Gen4Policy, ArgumentsAndStateAreCheckedFirst)
{
    VeskGen4PolicyStatus status {};
    EXPECT_EQ(vesk_core_gen4_policy_status(nullptr, &status), VESK_RESULT_INVALID_ARGUMENT);
    Handle unloaded = createHandle();
    EXPECT_EQ(vesk_core_gen4_policy_status(unloaded.get(), nullptr), VESK_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(vesk_core_apply_gen4_policy(nullptr, 1, 1), VESK_RESULT_INVALID_ARGUMENT);
    // With a real handle and a value other than 0, what remains to refuse is that no cartridge is
    // loaded, hence a state error and not an argument error.
    EXPECT_EQ(vesk_core_apply_gen4_policy(unloaded.get(), 0, 1), VESK_RESULT_INVALID_STATE);
}

} // namespace
} // namespace veskcore::testing
