/*
 * Runs the Radical Red policy on the test cartridge and checks what its hooks and patches do to
 * the values passing through the game's code. After applying the policy, a test writes input words
 * and a request number into game memory, runs one frame so that the cartridge goes through the
 * hooked site, and reads the outcome back. The status counters tell which hooks stepped in. A
 * reset or a refused apply has to leave the cartridge without patches.
 */
#include "VeskCore/VeskRadicalRed.h"
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/tests/BridgeTestSupport.hpp"
#include "VeskCore/tests/PolicyTestSupport.hpp"
#include "VeskCore/tests/cartridge/PolicySites.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace veskcore::testing {
namespace {

namespace sites = veskcore::testcartridge;

// Start of the enemy party, six records of 100 bytes each: slot 2 begins at this address plus 200.
constexpr std::uint32_t radicalEnemyParty = 0x0202402C;

Handle radicalRedHandle(const std::vector<std::uint8_t>& rom = cartridgeImage())
{
    // A static local runs this once per process, so the row is added a single time however many
    // handles are made. The row describes the unedited cartridge even when rom is another image,
    // so an edited image needs a row of its own.
    static const bool registered = [] {
        addRadicalRedRow(sites::radicalRedRowOf(cartridgeImage()));
        return true;
    }();
    (void)registered;
    Handle handle = loadedHandle(rom);
    runFrames(handle.get(), 1);
    return handle;
}

// Sends the handle's current generation, so a refusal seen through this helper does not come from
// a stale one. A last argument of 0 would be refused.
VeskResult applyRadicalRed(VeskCore* handle)
{
    return vesk_core_apply_radical_red_policy(handle, handle->packet.generation, 1);
}

// The status can be read whether or not the policy is installed, so tests also call this after a
// reset or a refused apply.
VeskRadicalRedPolicyStatus radicalStatus(VeskCore* handle)
{
    VeskRadicalRedPolicyStatus status {};
    EXPECT_EQ(vesk_core_radical_red_policy_status(handle, &status), VESK_RESULT_OK);
    return status;
}

// The register value that leaves a hook that got `value`, in the frame that runs now.
std::uint32_t throughHook(VeskCore* handle, std::uint32_t request, std::uint32_t input, std::uint32_t value)
{
    // The value goes into the input word and the result is read from the word after it. That word
    // is first set to 0xFFFFFFFF, so a site the frame never reached does not pass for a result
    // left by an earlier call.
    putGame<std::uint32_t>(handle, input, value);
    putGame<std::uint32_t>(handle, input + 4, 0xFFFF'FFFF);
    // The request is written last, once its input and result words are ready for the frame.
    putGame<std::uint32_t>(handle, sites::policyRequests, request);
    runFrames(handle, 1);
    return gameValue<std::uint32_t>(handle, input + 4);
}

TEST(RadicalRedPolicy, TheCheatConsoleIsBlockedOutsideAdminMode)
{
    Handle handle = radicalRedHandle();
    VeskCore* core = handle.get();
    ASSERT_EQ(applyRadicalRed(core), VESK_RESULT_OK);
    // The hook looks at this word to tell who is asking: 0x09050090 lies in the console's script,
    // while 0x090500EE, used further down, does not.
    putGame<std::uint32_t>(core, 0x03000EB8, 0x09050090);
    EXPECT_EQ(throughHook(core, sites::requestConsoleCheck, sites::consoleR0, 0), 1u);
    EXPECT_EQ(throughHook(core, sites::requestConsoleCheck, sites::consoleR0, 1), 1u);
    ASSERT_EQ(vesk_core_set_radical_red_admin(core, core->packet.generation, 1, 1), VESK_RESULT_OK);
    EXPECT_EQ(throughHook(core, sites::requestConsoleCheck, sites::consoleR0, 0), 0u) << "admin mode";
    putGame<std::uint32_t>(core, 0x03000EB8, 0x090500EE);
    // Admin mode is still on, so the 0 would come through either way. That this check came from
    // elsewhere shows in console_checks, which stays at 3.
    EXPECT_EQ(throughHook(core, sites::requestConsoleCheck, sites::consoleR0, 0), 0u);
    const VeskRadicalRedPolicyStatus status = radicalStatus(core);
    // Of the four checks the last is not counted. The first turned 0 into 1 and is the one block.
    // The second already carried 1 and the third ran in admin mode, so both count as allowed.
    EXPECT_EQ(status.console_checks, 3u) << "checks made from the console's script";
    EXPECT_EQ(status.console_blocks, 1u);
    EXPECT_EQ(status.console_checks_allowed, 2u);
    EXPECT_EQ(status.admin, 1);
    EXPECT_EQ(status.installed, 1);
}

TEST(RadicalRedPolicy, TheSaveGateClosesAndTheGrindingFlagsReadAsClear)
{
    Handle handle = radicalRedHandle();
    VeskCore* core = handle.get();
    ASSERT_EQ(applyRadicalRed(core), VESK_RESULT_OK);
    // Each case is request, input word, value put in and value expected. The save gate gives 0 for
    // anything. Flags 2310 and 4146 are swapped for 0x4000, while their neighbour 2311 passes
    // through.
    const std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t> cases[] = {
        { sites::requestSaveGate, sites::saveGateR0, 5, 0 },
        { sites::requestSaveGate, sites::saveGateR0, 0, 0 },
        { sites::requestFlagRead, sites::flagReadR0, 2310, 0x4000 },
        { sites::requestFlagRead, sites::flagReadR0, 4146, 0x4000 },
        { sites::requestFlagRead, sites::flagReadR0, 2311, 2311 },
    };
    for (const auto& [request, input, value, expected] : cases) {
        EXPECT_EQ(throughHook(core, request, input, value), expected) << value;
    }
    // Two gate requests ran but one close is counted: a gate that already held 0 needed no
    // closing.
    EXPECT_EQ(radicalStatus(core).save_gate_closes, 1u);
    EXPECT_EQ(radicalStatus(core).flag_4146_reads, 1u);
}

TEST(RadicalRedPolicy, TheStarterScriptsAreSteeredToTheKantoStarters)
{
    struct Case {
        std::uint32_t site;
        std::uint32_t r5;
        std::uint32_t expected;
    };
    // The first three are script positions the hook knows, and there a nonzero r5 becomes 0. One
    // byte further, at 0x0904FF2F, the 1 stays. In the last case r5 is 0 already, so there is
    // nothing to steer.
    const Case cases[] = { { 0x0904F5BD, 1, 0 }, { 0x0904FB04, 2, 0 }, { 0x0904FF2E, 1, 0 },
        { 0x0904FF2F, 1, 1 }, { 0x0904F5BD, 0, 0 } };
    Handle handle = radicalRedHandle();
    VeskCore* core = handle.get();
    ASSERT_EQ(applyRadicalRed(core), VESK_RESULT_OK);
    // The hook finds the script position through r4, in the word 8 bytes past the address r4
    // holds. The loop therefore changes that word and leaves r4 alone.
    putGame<std::uint32_t>(core, sites::starterR4, 0x02001200);
    for (const Case& test : cases) {
        putGame<std::uint32_t>(core, 0x02001200 + 8, test.site);
        putGame<std::uint32_t>(core, sites::starterR5, test.r5);
        putGame<std::uint32_t>(core, sites::starterR5 + 4, 0xFFFF);
        putGame<std::uint32_t>(core, sites::policyRequests, sites::requestStarterCompare);
        runFrames(core, 1);
        EXPECT_EQ(gameValue<std::uint32_t>(core, sites::starterR5 + 4), test.expected)
            << std::hex << test.site;
    }
    // Five compares ran, and the counter takes just the three where r5 was changed.
    EXPECT_EQ(radicalStatus(core).kanto_starter_steers, 3u);
}

// A default EnemySpec has species 0 and stands for an empty slot. Flags 0x02 mark an ordinary
// Pokémon and 0x06 an egg.
struct EnemySpec {
    std::uint16_t species = 0;
    std::uint8_t level = 0;
    std::uint8_t flags = 0x02;
};

struct Moves {
    std::array<std::uint16_t, 4> moves {};
    std::array<std::uint8_t, 4> pp {};
    std::uint8_t ppBonus = 0;
    bool operator==(const Moves&) const = default;
};

// What trainerBattle reads back from a record the policy did not write: the 0x77 filler, seen as
// halfwords for the moves and as bytes for the rest.
constexpr Moves untouched { { 0x7777, 0x7777, 0x7777, 0x7777 }, { 0x77, 0x77, 0x77, 0x77 }, 0x77 };

// Writes all six slots anew, requests a trainer battle under the given battle flags and returns
// the moves found a frame later. Since nothing remains from an earlier battle, one handle can
// serve many calls.
std::array<Moves, 6> trainerBattle(
    VeskCore* handle, std::uint32_t flags, const std::array<EnemySpec, 6>& party)
{
    for (std::size_t slot = 0; slot < 6; ++slot) {
        std::array<std::uint8_t, 100> record {};
        // The filler makes any write by the policy visible. Zeros would look the same as a cleared
        // move slot or PP bonus.
        record.fill(0x77);
        record[19] = party[slot].flags;
        std::memcpy(record.data() + 32, &party[slot].species, 2);
        record[84] = party[slot].level;
        putGame(handle, radicalEnemyParty + 100u * static_cast<std::uint32_t>(slot), record);
    }
    putGame<std::uint32_t>(handle, 0x02022B4C, flags);
    putGame<std::uint32_t>(handle, sites::policyRequests, sites::requestTrainerBattle);
    runFrames(handle, 1);
    std::array<Moves, 6> result {};
    for (std::size_t slot = 0; slot < 6; ++slot) {
        const std::uint32_t record = radicalEnemyParty + 100u * static_cast<std::uint32_t>(slot);
        // Within a record the moves are four halfwords at 44, their PP four bytes at 52, and the
        // PP bonus one byte at 40.
        result[slot].moves = gameValue<std::array<std::uint16_t, 4>>(handle, record + 44);
        result[slot].pp = gameValue<std::array<std::uint8_t, 4>>(handle, record + 52);
        result[slot].ppBonus = gameValue<std::uint8_t>(handle, record + 40);
    }
    return result;
}

TEST(RadicalRedPolicy, TrainersPokemonGetTheLastFourMovesOfTheirLevel)
{
    Handle handle = radicalRedHandle();
    VeskCore* core = handle.get();
    ASSERT_EQ(applyRadicalRed(core), VESK_RESULT_OK);
    // In the expected values a move's PP is five times its number, so move 3 has 15. Species 2
    // shows the window of four sliding: moves 2 to 5 at level 9, moves 3 to 6 at level 11. Free
    // places get move 0 with PP 0, and the PP bonus is cleared.
    const std::array<Moves, 6> moves = trainerBattle(
        core, 0x08, { EnemySpec { 1, 5 }, EnemySpec { 2, 11 }, EnemySpec { 2, 9 }, EnemySpec {} });
    EXPECT_EQ(moves[0], (Moves { { 1, 2, 0, 0 }, { 5, 10, 0, 0 }, 0 })) << "two moves by level 5";
    EXPECT_EQ(moves[1], (Moves { { 3, 4, 5, 6 }, { 15, 20, 25, 30 }, 0 }))
        << "the oldest leave, a repeat is not new";
    EXPECT_EQ(moves[2], (Moves { { 2, 3, 4, 5 }, { 10, 15, 20, 25 }, 0 }));
    EXPECT_EQ(moves[3], untouched) << "an empty slot";
    // 0x209 still contains the trainer bit 0x08 next to two others, so the rules apply. At level 7
    // species 1 knows a third move.
    const std::array<Moves, 6> doubleBattle = trainerBattle(core, 0x209, { EnemySpec { 1, 7 } });
    EXPECT_EQ(doubleBattle[0], (Moves { { 1, 2, 3, 0 }, { 5, 10, 15, 0 }, 0 }));
}

TEST(RadicalRedPolicy, ABattleOrPartyTheRulesDoNotCoverIsLeftAlone)
{
    struct Case {
        const char* name;
        std::uint32_t flags;
        std::array<EnemySpec, 6> party;
    };
    // In each case slot 0 holds species 1 at level 5, which the test above sees rewritten. From
    // the third case on, one unsuitable partner in slot 1 must keep slot 0 untouched too, so the
    // party is changed as a whole or not at all.
    const Case cases[] = {
        { "a wild battle", 0x04, { EnemySpec { 1, 5 } } },
        { "a link trainer battle", 0x0A, { EnemySpec { 1, 5 } } },
        { "a learnset with a move 0", 0x08, { EnemySpec { 1, 5 }, EnemySpec { 3, 5 } } },
        { "a move without PP", 0x08, { EnemySpec { 1, 5 }, EnemySpec { 4, 5 } } },
        { "nothing learned by that level", 0x08, { EnemySpec { 1, 5 }, EnemySpec { 5, 5 } } },
        { "an egg", 0x08, { EnemySpec { 1, 5 }, EnemySpec { 1, 5, 0x06 } } },
        { "level 0", 0x08, { EnemySpec { 1, 5 }, EnemySpec { 1, 0 } } },
        { "a species past the game's", 0x08, { EnemySpec { 1, 5 }, EnemySpec { 1376, 5 } } },
    };
    Handle handle = radicalRedHandle();
    VeskCore* core = handle.get();
    ASSERT_EQ(applyRadicalRed(core), VESK_RESULT_OK);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::array<Moves, 6> moves = trainerBattle(core, test.flags, test.party);
        EXPECT_EQ(moves[0], untouched);
        EXPECT_EQ(moves[1], untouched);
    }
}

template <std::size_t size>
std::array<std::uint8_t, size> liveRadicalBytes(VeskCore* handle, std::uint32_t address)
{
    std::array<std::uint8_t, size> bytes {};
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(handle->core->rawRead8(handle->core, address + i, -1));
    }
    return bytes;
}

TEST(RadicalRedPolicy, ThePatchesAreInPlaceWhileInstalledAndGoneAfterAReset)
{
    Handle handle = radicalRedHandle();
    VeskCore* core = handle.get();
    const auto starterBefore = liveRadicalBytes<7>(core, sites::starterFrame);
    ASSERT_EQ(applyRadicalRed(core), VESK_RESULT_OK);
    EXPECT_EQ(liveRadicalBytes<7>(core, sites::starterFrame),
        (std::array<std::uint8_t, 7> { 0x16, 0x00, 0x51, 0x01, 0x00, 0x6C, 0x02 }));
    // The three signs all held 0x0911E259 before. The first and third now share one replacement
    // and the second has its own.
    const std::array<std::uint32_t, 3> replacements { 0x081B1D51, 0x081B1CC1, 0x081B1D51 };
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(core->core->rawRead32(core->core, sites::signSites[i], -1), replacements[i]);
    }
    EXPECT_EQ(
        liveRadicalBytes<3>(core, sites::followerSite), (std::array<std::uint8_t, 3> { 0xAA, 0xBB, 0xCC }));

    // No call removes the policy here: the reset alone has to bring the old bytes back and clear
    // the installed state.
    ASSERT_EQ(vesk_core_reset(core), VESK_RESULT_OK);
    EXPECT_EQ(liveRadicalBytes<7>(core, sites::starterFrame), starterBefore);
    for (const std::uint32_t sign : sites::signSites) {
        EXPECT_EQ(core->core->rawRead32(core->core, sign, -1), 0x0911E259u);
    }
    EXPECT_EQ(
        liveRadicalBytes<3>(core, sites::followerSite), (std::array<std::uint8_t, 3> { 0x31, 0x32, 0x33 }));
    EXPECT_EQ(radicalStatus(core).installed, 0);

    // Puts the replacement in by hand before applying. A sign may hold its old pointer or its
    // replacement, but the follower byte 0x55 below is neither of its known values.
    core->core->rawWrite32(core->core, sites::signSites[1], -1, 0x081B1CC1);
    ASSERT_EQ(applyRadicalRed(core), VESK_RESULT_OK) << "a sign already pointing at its replacement";
    ASSERT_EQ(vesk_core_reset(core), VESK_RESULT_OK);
    core->core->rawWrite8(core->core, sites::followerSite, -1, 0x55);
    EXPECT_EQ(applyRadicalRed(core), VESK_RESULT_INVALID_STATE) << "a follower byte someone else changed";
    // The refusal must not leave a part behind, so the status, a hook address and the starter
    // bytes are all looked at.
    EXPECT_EQ(radicalStatus(core).installed, 0);
    EXPECT_FALSE(isHooked(core->core, 0x08050604)) << "no hook stays behind";
    EXPECT_EQ(liveRadicalBytes<7>(core, sites::starterFrame), starterBefore);
}

TEST(RadicalRedPolicy, ApplyingAndAdminModeRefuseBadRequests)
{
    Handle handle = radicalRedHandle();
    VeskCore* core = handle.get();
    const std::uint64_t generation = core->packet.generation;
    EXPECT_EQ(vesk_core_apply_radical_red_policy(nullptr, generation, 1), VESK_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(vesk_core_apply_radical_red_policy(core, generation, 0), VESK_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(vesk_core_apply_radical_red_policy(core, generation + 1, 1), VESK_RESULT_INVALID_STATE);
    EXPECT_EQ(vesk_core_set_radical_red_admin(core, generation, 1, 1), VESK_RESULT_INVALID_STATE)
        << "not installed";
    ASSERT_EQ(applyRadicalRed(core), VESK_RESULT_OK);
    // Nothing has changed since the first apply, and a repeat is still refused. The test above can
    // apply again because a reset lies between.
    EXPECT_EQ(applyRadicalRed(core), VESK_RESULT_INVALID_STATE) << "once per generation";
    // The admin value has to be 0 or 1. A 2 and a stale generation both count as a wrong state,
    // and a null handle alone as a bad argument.
    EXPECT_EQ(vesk_core_set_radical_red_admin(core, generation, 2, 1), VESK_RESULT_INVALID_STATE);
    EXPECT_EQ(vesk_core_set_radical_red_admin(core, generation + 1, 1, 1), VESK_RESULT_INVALID_STATE);
    EXPECT_EQ(vesk_core_set_radical_red_admin(nullptr, generation, 1, 1), VESK_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(radicalStatus(core).admin, 0);

    std::vector<std::uint8_t> unknown = cartridgeImage();
    // One flipped bit makes this an image that no row was added for, so the policy does not
    // recognise the cartridge.
    unknown[0x7FF90] ^= 1;
    EXPECT_EQ(applyRadicalRed(radicalRedHandle(unknown).get()), VESK_RESULT_INVALID_ARGUMENT);

    struct RowCase {
        const char* name;
        void (*change)(RadicalRedRow& row);
    };
    const RowCase rows[] = {
        { "a span differs", [](RadicalRedRow& row) { (*row.spans[1].digest)[0] ^= 1; } },
        { "a sign without its frame", [](RadicalRedRow& row) { row.signs[2] += 4; } },
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        std::vector<std::uint8_t> image = cartridgeImage();
        // Flips a different byte for each case, so each image has its own identity. Rows stay
        // added for the rest of the process, and this keeps a spoiled row from standing for the
        // plain cartridge or for the other case.
        image[0x7FF80 + i] ^= 1;
        RadicalRedRow row = sites::radicalRedRowOf(image);
        rows[i].change(row);
        addRadicalRedRow(row);
        Handle changed = radicalRedHandle(image);
        // The two cases may fail with different results, so the test asks only that the apply
        // fails and leaves no hook and no changed sign.
        EXPECT_NE(applyRadicalRed(changed.get()), VESK_RESULT_OK);
        EXPECT_EQ(radicalStatus(changed.get()).installed, 0);
        EXPECT_FALSE(isHooked(changed->core, 0x08050604));
        EXPECT_EQ(changed->core->rawRead32(changed->core, sites::signSites[0], -1), 0x0911E259u);
    }
}

} // namespace
} // namespace veskcore::testing
