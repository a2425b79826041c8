/*
 * Checks the policy that trims battle experience so that a Pokémon can't pass the level cap set by
 * the highest badge, and that switches off the game's own cap. A test stages a battle, applies the
 * policy, writes an award and a request word, runs one frame and reads the award back. The policy
 * keeps counters of what it withheld, which the tests read directly from the handle. Staging comes
 * before applying, and the counters can be read only while a policy is applied.
 */
#include "VeskCore/VeskRedux.h"
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/policies/ReduxLevelCap.hpp"
#include "VeskCore/tests/BridgeTestSupport.hpp"
#include "VeskCore/tests/PolicyTestSupport.hpp"
#include "VeskCore/tests/cartridge/PolicySites.hpp"

#include <gtest/gtest.h>

namespace veskcore::testing {
namespace {

namespace sites = veskcore::testcartridge;

constexpr std::uint32_t capSaveBlock1 = 0x0202552C;
constexpr std::uint32_t capBattleData = 0x02030000;
// Party records are 100 bytes long, so index 1 starts at 0x020242E8. The staged battle data must
// name the same index.
constexpr std::uint32_t capGainerRecord = 0x02024284 + 100; // party index 1
constexpr std::uint32_t capAward = 0x02023D50;

// Total experience at a level for species 1 (growth rate 1 on the test cartridge).
constexpr std::uint32_t totalAt(std::uint32_t level)
{
    // The totals the cases lean on: 6750 at level 15, 8192 at 16, 16000 at 20 and 31250 at 25.
    return 2 * level * level * level;
}

// The test cartridge known by its level-cap row, in a battle that hands experience to party Pokémon 1.
Handle levelCapHandle(const std::vector<std::uint8_t>& rom = cartridgeImage())
{
    static const bool registered = [] {
        addReduxLevelCapRow(sites::reduxLevelCapRowOf(cartridgeImage()));
        return true;
    }();
    (void)registered;
    Handle handle = loadedHandle(rom);
    VeskCore* core = handle.get();
    runFrames(core, 1);
    putGame<std::uint32_t>(core, 0x03005008, capSaveBlock1);
    // From here on the battle is made an ordinary one: in progress, undecided, of a type without
    // the link bit 0x02, and at step 2 of handing out experience. The policy acts only when all of
    // this holds.
    putGame<std::uint8_t>(core, 0x03003529, 0x02);
    putGame<std::uint8_t>(core, 0x02023E8A, 0);
    putGame<std::uint32_t>(core, 0x02022B4C, 0x08);
    putGame<std::uint8_t>(core, 0x02023FE0, 2);
    // The battle data is reached through this pointer; its byte 16 holds the party index of the
    // Pokémon that gains.
    putGame<std::uint32_t>(core, 0x02023FE8, capBattleData);
    putGame<std::uint8_t>(core, capBattleData + 16, 1);
    putGame<std::uint16_t>(core, capGainerRecord + 32, 1);
    return handle;
}

struct Gain {
    std::uint8_t badges;
    std::uint8_t level;
    std::uint32_t experience;
    std::uint32_t offered;
};

// The award after the game offered it to the gaining Pokémon in the frame that runs now.
std::uint32_t awarded(VeskCore* handle, const Gain& gain)
{
    // All four values are written anew on each call, so cases can share a handle. The species
    // isn't among them and keeps what the test staged.
    putGame<std::uint8_t>(handle, capSaveBlock1 + 0xFE4, gain.badges);
    putGame<std::uint8_t>(handle, capGainerRecord + 84, gain.level);
    putGame<std::uint32_t>(handle, capGainerRecord + 36, gain.experience);
    putGame<std::uint32_t>(handle, capAward, gain.offered);
    putGame<std::uint32_t>(handle, sites::policyRequests, sites::requestExperienceAward);
    runFrames(handle, 1);
    return gameValue<std::uint32_t>(handle, capAward);
}

VeskResult applyCap(VeskCore* handle)
{
    return vesk_core_apply_redux_level_cap(handle, handle->packet.generation, 1);
}

const ReduxLevelCap& capOf(VeskCore* handle)
{
    // Needs an applied policy: the pointer is null after a reset. A policy of another type would
    // make the cast throw std::bad_cast.
    return dynamic_cast<const ReduxLevelCap&>(*handle->policies.levelCap);
}

TEST(ReduxLevelCap, AwardsStopAtTheCapOfTheHighestBadge)
{
    struct Case {
        const char* name;
        Gain gain;
        std::uint32_t expected;
    };
    // An award is cut to what is missing from the cap's total. At level 15 with 6750, an offer of
    // 10000 becomes 8192 - 6750 = 1442, while 100 fits and passes whole. Badges are bits, and the
    // highest one decides: 0x05 holds the first and third, so the cap is 50.
    const Case cases[] = {
        { "no badge, at the cap", { 0x00, 16, totalAt(16), 500 }, 0 },
        { "no badge, one below: up to the cap's total", { 0x00, 15, totalAt(15), 10'000 },
            totalAt(16) - totalAt(15) },
        { "no badge, an award below the cap's total", { 0x00, 15, totalAt(15), 100 }, 100 },
        { "no badge, already past the total", { 0x00, 15, totalAt(16) + 5, 100 }, 0 },
        { "first badge: cap 25", { 0x01, 20, totalAt(20), 100'000 }, totalAt(25) - totalAt(20) },
        { "second badge: cap 38", { 0x02, 38, totalAt(38), 7 }, 0 },
        { "third badge held with the first: cap 50", { 0x05, 50, totalAt(50), 9 }, 0 },
        { "fourth badge: no cap", { 0x08, 90, totalAt(90), 5'000 }, 5'000 },
        { "all badges: no cap", { 0xFF, 99, totalAt(99), 5'000 }, 5'000 },
    };
    Handle handle = levelCapHandle();
    VeskCore* core = handle.get();
    ASSERT_EQ(applyCap(core), VESK_RESULT_OK);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(awarded(core, test.gain), test.expected);
    }
    // Only awards that were cut count: the 100 that fitted and the two without a cap are left out.
    // The sum withheld is 500 + 8558 + 100 + 84750 + 7 + 9 = 93924.
    EXPECT_EQ(capOf(core).applications, 6u);
    EXPECT_EQ(capOf(core).experienceWithheld,
        500 + (10'000 - (totalAt(16) - totalAt(15))) + 100 + (100'000 - (totalAt(25) - totalAt(20))) + 7 + 9);
    // The uncapped cases that follow the third-badge one don't touch these, so they still show its
    // cap and level.
    EXPECT_EQ(capOf(core).lastCap, 50);
    EXPECT_EQ(capOf(core).lastLevel, 50);
}

TEST(ReduxLevelCap, AwardsOutsideAnOrdinaryBattleStepAreLeftAlone)
{
    struct Case {
        const char* name;
        std::uint32_t address;
        std::uint32_t value;
        std::uint8_t width;
    };
    // Each entry spoils one condition. The battle data at 0x0203FF74 has its index byte still
    // inside work RAM, but only 140 bytes remain before the end at 0x02040000.
    const Case cases[] = {
        { "a link battle", 0x02022B4C, 0x0A, 4 },
        { "not in battle", 0x03003529, 0x00, 1 },
        { "the battle is decided", 0x02023E8A, 1, 1 },
        { "another experience step", 0x02023FE0, 1, 1 },
        { "save block 1 elsewhere", 0x03005008, capSaveBlock1 + 4, 4 },
        { "battle data outside work RAM", 0x02023FE8, 0x0203FF74, 4 },
        { "party index 6", capBattleData + 16, 6, 1 },
        { "no species", capGainerRecord + 32, 0, 2 },
        { "a species whose growth rate is unknown", capGainerRecord + 32, 6, 2 },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Handle handle = levelCapHandle();
        VeskCore* core = handle.get();
        ASSERT_EQ(applyCap(core), VESK_RESULT_OK);
        // Only the low width bytes of the value are written. This follows the staging, which would
        // otherwise put the ordinary value back.
        ASSERT_EQ(vesk_core_write_memory(core, test.address, &test.value, test.width), VESK_RESULT_OK);
        // This offer would be cut to 1442 in an ordinary battle, so getting all 10000 shows that
        // the policy stayed out.
        EXPECT_EQ(awarded(core, { 0x00, 15, totalAt(15), 10'000 }), 10'000u);
        EXPECT_EQ(capOf(core).applications, 0u);
    }
}

TEST(ReduxLevelCap, TheGamesOwnCapIsSwitchedOff)
{
    Handle handle = levelCapHandle();
    VeskCore* core = handle.get();
    ASSERT_EQ(applyCap(core), VESK_RESULT_OK);
    for (const std::uint32_t r0 : { 5u, 0u, 1u }) {
        // A value the check isn't expected to leave, so the 0 read below must come from this frame
        // and not from the one before.
        putGame<std::uint32_t>(core, sites::hackCapResult, 0xFFFF);
        putGame<std::uint32_t>(core, sites::hackCapR0, r0);
        putGame<std::uint32_t>(core, sites::policyRequests, sites::requestHackCapCheck);
        runFrames(core, 1);
        EXPECT_EQ(gameValue<std::uint32_t>(core, sites::hackCapResult), 0u) << r0;
    }
    // Two of the three checks count: an r0 of 0 is off already, so there is nothing to switch.
    EXPECT_EQ(capOf(core).hackCapsOff, 2u);
}

TEST(ReduxLevelCap, ApplyingRefusesBadRequestsAndLeavesTheGameUnhooked)
{
    Handle handle = levelCapHandle();
    VeskCore* core = handle.get();
    const std::uint64_t generation = core->packet.generation;
    EXPECT_EQ(vesk_core_apply_redux_level_cap(nullptr, generation, 1), VESK_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(vesk_core_apply_redux_level_cap(core, generation, 0), VESK_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(vesk_core_apply_redux_level_cap(core, generation + 1, 1), VESK_RESULT_INVALID_STATE);
    EXPECT_FALSE(isHooked(core->core, sites::levelCapHook));
    // At level 16 without a badge an applied cap would give 0, so the full 500 shows that none of
    // the refused calls took hold.
    EXPECT_EQ(awarded(core, { 0x00, 16, totalAt(16), 500 }), 500u);

    ASSERT_EQ(applyCap(core), VESK_RESULT_OK);
    EXPECT_EQ(applyCap(core), VESK_RESULT_INVALID_STATE) << "once per generation";

    std::vector<std::uint8_t> unknown = cartridgeImage();
    unknown[0x7FFE0] ^= 1;
    Handle stranger = levelCapHandle(unknown);
    EXPECT_EQ(applyCap(stranger.get()), VESK_RESULT_INVALID_ARGUMENT);

    // A known cartridge whose checked spans differ from its row, or whose digests are not known.
    for (std::size_t span = 0; span < 3; ++span) {
        for (const bool known : { true, false }) {
            SCOPED_TRACE(::testing::Message() << "span " << span << (known ? " differs" : " not known"));
            std::vector<std::uint8_t> image = cartridgeImage();
            // The index gives six different cartridges, from 0x7FE00 up to 0x7FE05 for span 2 with
            // a known digest, so no row added here stands for another case's image.
            image[0x7FE00 + span * 2 + known] ^= 1;
            ReduxLevelCapRow row = sites::reduxLevelCapRowOf(image);
            if (known) {
                (*row.spans[span].digest)[0] ^= 1;
            } else {
                row.spans[span].digest.reset();
            }
            addReduxLevelCapRow(row);
            Handle changed = levelCapHandle(image);
            EXPECT_EQ(applyCap(changed.get()), VESK_RESULT_INVALID_STATE);
            // Both hooks are checked, as a refusal must not leave one of them set.
            EXPECT_FALSE(isHooked(changed->core, sites::levelCapHook));
            EXPECT_FALSE(isHooked(changed->core, sites::hackCapHook));
        }
    }
}

TEST(ReduxLevelCap, AResetRemovesTheCapAndItCanBeAppliedAgain)
{
    Handle handle = levelCapHandle();
    VeskCore* core = handle.get();
    // Taken before the hook is set, to compare with the instruction the reset puts back.
    const std::uint16_t original
        = static_cast<std::uint16_t>(core->core->rawRead16(core->core, sites::levelCapHook, -1));
    ASSERT_EQ(applyCap(core), VESK_RESULT_OK);
    ASSERT_EQ(vesk_core_reset(core), VESK_RESULT_OK);
    EXPECT_EQ(core->policies.levelCap, nullptr);
    EXPECT_EQ(core->core->rawRead16(core->core, sites::levelCapHook, -1), original);
    EXPECT_FALSE(isHooked(core->core, sites::hackCapHook));
    // The limit of one apply per generation doesn't stand in the way after a reset, and the helper
    // passes the generation the handle holds now.
    EXPECT_EQ(applyCap(core), VESK_RESULT_OK);
}

} // namespace
} // namespace veskcore::testing
