/*
 * Tests the two battle slots an operator can arm: slot 0 makes the next ball catch, slot 1
 * multiplies experience by five. battleHandle fills game memory with a battle in which both may
 * act; the tests then arm a slot, ask the cartridge to run the hooked routine through a request
 * word, and read the result after one frame. Refusal tests spoil one condition at a time. The last
 * two tests place a second hook on the experience instruction and check that multiplication comes
 * first.
 */
#include "VeskCore/VeskOperatorTools.h"
#include "VeskCore/VeskRedux.h"
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/patches/CartridgePatch.hpp"
#include "VeskCore/tests/BridgeTestSupport.hpp"
#include "VeskCore/tests/PolicyTestSupport.hpp"
#include "VeskCore/tests/cartridge/PolicySites.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace veskcore::testing {
namespace {

namespace sites = veskcore::testcartridge;

constexpr std::array<std::uint8_t, 4> operatorId { 0x39, 0x30, 0x21, 0x12 };
// Both save blocks lie 12 bytes past their base addresses. They must be shifted by the same
// amount; a case below moves only one of them and expects the slot not to act.
constexpr std::uint32_t adminSaveBlock1 = 0x0202552C + 12;
constexpr std::uint32_t adminSaveBlock2 = 0x02024588 + 12;
constexpr std::uint32_t adminBattleData = 0x02030000;
// Party entries are 100 bytes apart, so index 2 starts at 0x02024284 + 200 = 0x0202434C.
constexpr std::uint32_t gainer = 0x02024284 + 100 * 2; // party index 2
// Battler entries are 88 bytes apart, which puts battler 1 at 0x02023C3C.
constexpr std::uint32_t wildMon = 0x02023BE4 + 88; // battler 1

// The test cartridge known to the operator tools, in a wild battle of the operator's own game: party
// Pokémon 2 gains experience, a Poké Ball (4) is thrown at battler 1, species 2 with HP left.
Handle battleHandle(const std::vector<std::uint8_t>& rom = cartridgeImage())
{
    // Registered once per run and always for the unmodified image, so a handle made from altered
    // bytes has no matching profile.
    static const bool registered = [] {
        addAdminProfile(sites::adminProfileOf(cartridgeImage()));
        return true;
    }();
    (void)registered;
    Handle handle = loadedHandle(rom);
    VeskCore* core = handle.get();
    runFrames(core, 1);
    // The game finds its save blocks through these two pointers, and the operator's identifier is
    // looked up at offset 10 of the second block.
    putGame<std::uint32_t>(core, 0x03005008, adminSaveBlock1);
    putGame<std::uint32_t>(core, 0x0300500C, adminSaveBlock2);
    putGame(core, adminSaveBlock2 + 10, operatorId);
    // From here to the gainer's HP, the values let the experience slot act: in battle, undecided,
    // no link flag, experience step 2, party index 2, and a Pokémon that is present, below level
    // 100 and has HP left.
    putGame<std::uint8_t>(core, 0x03003529, 0x02);
    putGame<std::uint8_t>(core, 0x02023E8A, 0);
    putGame<std::uint32_t>(core, 0x02022B4C, 0x04);
    putGame<std::uint8_t>(core, 0x02023FC4 + 28, 2);
    putGame<std::uint32_t>(core, 0x02023FE8, adminBattleData);
    putGame<std::uint8_t>(core, adminBattleData + 16, 2);
    putGame<std::uint8_t>(core, gainer + 19, 0x02);
    putGame<std::uint8_t>(core, gainer + 84, 30);
    putGame<std::uint16_t>(core, gainer + 86, 40);
    // The remaining values serve the catch slot: battle settled, target 1, thrower 0, ball 4, and
    // a wild species 2 with 12 HP.
    putGame<std::uint32_t>(core, 0x02023BC8, 0);
    putGame<std::uint8_t>(core, 0x02023D6C, 1);
    putGame<std::uint8_t>(core, 0x02023D6B, 0);
    putGame<std::uint16_t>(core, 0x02023D68, 4);
    putGame<std::uint16_t>(core, wildMon, 2);
    putGame<std::uint16_t>(core, wildMon + 40, 12);
    return handle;
}

// The default revision suits the first arming of a slot. Arming the same slot again on the same
// handle needs a higher one.
VeskResult armBattle(VeskCore* handle, std::uint32_t slot, std::uint64_t revision = 1)
{
    return vesk_core_arm_battle_admin(
        handle, slot, handle->packet.generation, revision, operatorId.data(), 4);
}

// The tests meet three states: 1 is armed and pending, 2 is used up, and 3 is not armed, as found
// after a load, a clear or a reset.
VeskBattleAdminStatus slotStatus(VeskCore* handle, std::uint32_t slot)
{
    VeskBattleAdminStatus status {};
    EXPECT_EQ(vesk_core_battle_admin_status(handle, slot, &status), VESK_RESULT_OK);
    return status;
}

// The same word carries the award in and out. The cartridge runs its experience routine during the
// frame, and a hook there may change the word before it is read back.
std::uint32_t experienceGained(VeskCore* handle, std::uint32_t offered)
{
    putGame<std::uint32_t>(handle, 0x02023D50, offered);
    putGame<std::uint32_t>(handle, sites::policyRequests, sites::requestBattleExperience);
    runFrames(handle, 1);
    return gameValue<std::uint32_t>(handle, 0x02023D50);
}

// The 7 is a marker for register r6. If the catch hook acts, the stored value is 255; if it stays
// out, the 7 comes through unchanged.
std::uint32_t catchRegister(VeskCore* handle)
{
    putGame<std::uint32_t>(handle, sites::ballThrowR6, 7);
    putGame<std::uint32_t>(handle, sites::policyRequests, sites::requestCatchBallThrow);
    runFrames(handle, 1);
    return gameValue<std::uint32_t>(handle, sites::ballThrowStored);
}

// One value that spoils the battle set up by battleHandle, with its width in bytes.
struct BattleCase {
    const char* name;
    std::uint32_t address;
    std::uint32_t value;
    std::uint8_t width;
};

TEST(BattleControl, PartyPokemonGainFiveTimesTheExperienceUntilTheSlotIsCleared)
{
    Handle handle = battleHandle();
    VeskCore* core = handle.get();
    ASSERT_EQ(armBattle(core, VESK_BATTLE_ADMIN_EXPERIENCE), VESK_RESULT_OK);
    EXPECT_EQ(experienceGained(core, 100), 500u);
    // 13,107 * 5 is exactly 65,535 and still passes. 13,108 * 5 would be 65,540, so that award is
    // left as offered instead of being clipped, and it does not count as an application.
    EXPECT_EQ(experienceGained(core, 13'107), 65'535u);
    EXPECT_EQ(experienceGained(core, 13'108), 13'108u) << "an award that would pass 65,535";
    EXPECT_EQ(slotStatus(core, 1).applications, 2u);
    EXPECT_EQ(slotStatus(core, 1).state, 1u) << "the lease stays pending";
    ASSERT_EQ(vesk_core_clear_battle_admin(core, 1, core->packet.generation), VESK_RESULT_OK);
    EXPECT_EQ(slotStatus(core, 1).state, 3u);
    EXPECT_EQ(experienceGained(core, 100), 100u);
    // Clearing also takes the hook out of the cartridge's code, so the instruction no longer stops
    // there.
    EXPECT_FALSE(isHooked(core->core, sites::battleExperienceHook));
}

TEST(BattleControl, ExperienceOutsideTheOperatorsOrdinaryBattleIsLeftAlone)
{
    // The link case is 0x04 with the bit 0x02 added. Party index 6 lies just past the six entries
    // 0 to 5.
    const BattleCase cases[] = {
        { "not in battle", 0x03003529, 0, 1 },
        { "the battle is decided", 0x02023E8A, 1, 1 },
        { "a link battle", 0x02022B4C, 0x06, 4 },
        { "another experience step", 0x02023FC4 + 28, 1, 1 },
        { "party index 6", adminBattleData + 16, 6, 1 },
        { "level 100", gainer + 84, 100, 1 },
        { "no HP left", gainer + 86, 0, 2 },
        { "no Pokémon there", gainer + 19, 0, 1 },
        { "another trainer's game", adminSaveBlock2 + 10, 7, 1 },
        { "save blocks shifted apart", 0x03005008, adminSaveBlock1 + 4, 4 },
    };
    for (const BattleCase& test : cases) {
        SCOPED_TRACE(test.name);
        Handle handle = battleHandle();
        VeskCore* core = handle.get();
        ASSERT_EQ(armBattle(core, VESK_BATTLE_ADMIN_EXPERIENCE), VESK_RESULT_OK);
        // Written after arming, so the hook itself has to notice the change when it runs; checks
        // made only at arming would miss it. The value is a 32-bit word of which the first width
        // bytes are taken, the low ones on a little-endian host.
        ASSERT_EQ(vesk_core_write_memory(core, test.address, &test.value, test.width), VESK_RESULT_OK);
        EXPECT_EQ(experienceGained(core, 100), 100u);
        EXPECT_EQ(slotStatus(core, 1).applications, 0u);
    }
}

TEST(BattleControl, TheNextBallCatchesOnceAndTheSlotIsClearedAfterThatFrame)
{
    Handle handle = battleHandle();
    VeskCore* core = handle.get();
    ASSERT_EQ(armBattle(core, VESK_BATTLE_ADMIN_NEXT_CATCH), VESK_RESULT_OK);
    EXPECT_EQ(catchRegister(core), 255u);
    EXPECT_EQ(slotStatus(core, 0).state, 2u);
    EXPECT_EQ(slotStatus(core, 0).applications, 1u);
    // A catch is good for one throw. The hook goes away after its frame, which is why the second
    // throw keeps its 7.
    EXPECT_FALSE(isHooked(core->core, sites::ballThrowHook)) << "removed after the frame it acted in";
    EXPECT_EQ(catchRegister(core), 7u);
    EXPECT_EQ(armBattle(core, VESK_BATTLE_ADMIN_NEXT_CATCH, 2), VESK_RESULT_OK)
        << "a consumed slot can be armed again";
}

TEST(BattleControl, ThrowsThatMayNotCatchAreLeftAlone)
{
    // Ball 13 and species 9 lie beyond what the cartridge's profile allows. Thrower 2 with target
    // 1, and target 2 with thrower 0, break the pairing of thrower 0 and target 1.
    const BattleCase cases[] = {
        { "the Safari Ball", 0x02023D68, 5, 2 },
        { "a ball past the row's", 0x02023D68, 13, 2 },
        { "battle not settled", 0x02023BC8, 1, 4 },
        { "thrown at the player's side", 0x02023D6C, 2, 1 },
        { "target not beside the thrower", 0x02023D6B, 2, 1 },
        { "a species that cannot be caught", wildMon, 0, 2 },
        { "a species past the row's", wildMon, 9, 2 },
        { "no HP left", wildMon + 40, 0, 2 },
        { "a trainer battle", 0x02022B4C, 0x08, 4 },
    };
    for (const BattleCase& test : cases) {
        SCOPED_TRACE(test.name);
        Handle handle = battleHandle();
        VeskCore* core = handle.get();
        ASSERT_EQ(armBattle(core, VESK_BATTLE_ADMIN_NEXT_CATCH), VESK_RESULT_OK);
        ASSERT_EQ(vesk_core_write_memory(core, test.address, &test.value, test.width), VESK_RESULT_OK);
        EXPECT_EQ(catchRegister(core), 7u);
        // A throw that is passed over does not use up the slot: it stays pending for a later one.
        EXPECT_EQ(slotStatus(core, 0).state, 1u);
    }
}

TEST(BattleControl, ArmingRefusesBadRequestsAndOtherGames)
{
    Handle handle = battleHandle();
    VeskCore* core = handle.get();
    const std::uint64_t generation = core->packet.generation;
    // The first four calls are malformed in themselves: revision 0, slot 2, an identifier of 3
    // bytes and a null identifier. The refusals after them concern the handle's state and carry
    // the other result code.
    EXPECT_EQ(vesk_core_arm_battle_admin(core, 0, generation, 0, operatorId.data(), 4),
        VESK_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(vesk_core_arm_battle_admin(core, 2, generation, 1, operatorId.data(), 4),
        VESK_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(vesk_core_arm_battle_admin(core, 0, generation, 1, operatorId.data(), 3),
        VESK_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(vesk_core_arm_battle_admin(core, 0, generation, 1, nullptr, 4), VESK_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(vesk_core_arm_battle_admin(core, 0, generation + 1, 1, operatorId.data(), 4),
        VESK_RESULT_INVALID_STATE);
    EXPECT_EQ(vesk_core_arm_battle_admin(nullptr, 0, generation, 1, operatorId.data(), 4),
        VESK_RESULT_INVALID_STATE);
    ASSERT_EQ(vesk_core_set_keys(core, sites::keyStart), VESK_RESULT_OK);
    EXPECT_EQ(armBattle(core, 0), VESK_RESULT_INVALID_STATE) << "keys held";
    // Released so that the next refusal is caused by the identifier alone.
    vesk_core_release_keys(core);
    const std::array<std::uint8_t, 4> other { 1, 2, 3, 4 };
    EXPECT_EQ(vesk_core_arm_battle_admin(core, 0, generation, 1, other.data(), 4), VESK_RESULT_INVALID_STATE)
        << "not the operator's game";
    EXPECT_EQ(slotStatus(core, 0).state, 3u) << "as the load left it";
    EXPECT_FALSE(isHooked(core->core, sites::ballThrowHook));

    // Revision 6 is refused while the slot is armed but is not used up by that, since it works
    // after the clear. Revision 5 does not, because it has to exceed the last one accepted.
    ASSERT_EQ(armBattle(core, 0, 5), VESK_RESULT_OK);
    EXPECT_EQ(armBattle(core, 0, 6), VESK_RESULT_INVALID_STATE) << "already armed";
    ASSERT_EQ(vesk_core_clear_battle_admin(core, 0, generation), VESK_RESULT_OK);
    EXPECT_EQ(armBattle(core, 0, 5), VESK_RESULT_INVALID_ARGUMENT) << "the revision must grow";
    EXPECT_EQ(armBattle(core, 0, 6), VESK_RESULT_OK);

    VeskBattleAdminStatus status {};
    EXPECT_EQ(vesk_core_battle_admin_status(core, 2, &status), VESK_RESULT_INVALID_STATE);
    EXPECT_EQ(vesk_core_battle_admin_status(core, 0, nullptr), VESK_RESULT_INVALID_STATE);

    std::vector<std::uint8_t> unknown = cartridgeImage();
    unknown[0x7FFA0] ^= 1;
    EXPECT_EQ(armBattle(battleHandle(unknown).get(), 0), VESK_RESULT_INVALID_ARGUMENT);

    // The slot is armed again at this point, so the reset has both a lease and a hook to remove.
    ASSERT_EQ(vesk_core_reset(core), VESK_RESULT_OK);
    EXPECT_EQ(slotStatus(core, 0).state, 3u);
    EXPECT_FALSE(isHooked(core->core, sites::ballThrowHook));
}

// Context for a second hook at the experience instruction; it keeps the award as that hook found
// it.
struct SeenExperience {
    VeskCore* handle = nullptr;
    std::uint32_t seen = 0;
};

void recordExperience(CheatHook&, void* context)
{
    auto& seen = *static_cast<SeenExperience*>(context);
    seen.seen = gameValue<std::uint32_t>(seen.handle, 0x02023D50);
}

TEST(BattleControl, AtAnInstructionAnotherPolicyHooksTheExperienceIsMultipliedFirst)
{
    Handle handle = battleHandle();
    VeskCore* core = handle.get();
    // Kept to prove at the end that the cartridge's own instruction is back once both hooks are
    // gone.
    const auto original
        = static_cast<std::uint16_t>(core->core->rawRead16(core->core, sites::battleExperienceHook, -1));
    // Declared before the hook that points to it, so the hook would be destroyed first even if the
    // test returned early.
    SeenExperience seen { core };
    std::unique_ptr<CheatHook> other = CheatHook::install(
        core->core, "Quor level cap", sites::battleExperienceHook, true, recordExperience, &seen);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(armBattle(core, VESK_BATTLE_ADMIN_EXPERIENCE), VESK_RESULT_OK);
    // The other hook was installed before the slot was armed, yet it sees 30 * 5 = 150. The
    // multiplication goes first whatever the order of installation.
    EXPECT_EQ(experienceGained(core, 30), 150u);
    EXPECT_EQ(seen.seen, 150u) << "the other policy sees the multiplied award";

    ASSERT_EQ(vesk_core_clear_battle_admin(core, 1, core->packet.generation), VESK_RESULT_OK);
    EXPECT_EQ(experienceGained(core, 30), 30u);
    EXPECT_EQ(seen.seen, 30u) << "the other policy's hook still runs";
    // The last hook on the instruction leaves here. Until then the instruction has to stay hooked,
    // even though the operator's slot is already clear.
    other.reset();
    EXPECT_EQ(core->core->rawRead16(core->core, sites::battleExperienceHook, -1), original);
}

} // namespace
} // namespace veskcore::testing

namespace veskcore::testing {
namespace {

// Redux hooks the operator's experience and its level cap on one instruction: the award is multiplied
// first and then capped.
TEST(BattleControl, OnReduxTheMultipliedAwardIsWhatTheLevelCapClips)
{
    // The changed byte gives this image an identity of its own, so the profile registered below
    // does not collide with that of the other battle tests.
    std::vector<std::uint8_t> image = cartridgeImage();
    image[0x7FF60] ^= 1;
    AdminProfile admin = sites::adminProfileOf(image);
    // Moves the experience hook onto the level cap's instruction, so both policies meet at one
    // address.
    admin.experienceHook = sites::levelCapHook;
    addAdminProfile(admin);
    addReduxLevelCapRow(sites::reduxLevelCapRowOf(image));
    Handle handle = loadedHandle(image);
    VeskCore* core = handle.get();
    runFrames(core, 1);
    constexpr std::uint32_t party = 0x02024284;
    putGame<std::uint32_t>(core, 0x03005008, 0x0202552C);
    putGame<std::uint32_t>(core, 0x0300500C, 0x02024588);
    putGame(core, 0x02024588 + 10, operatorId);
    putGame<std::uint8_t>(core, 0x0202552C + 0xFE4, 0);
    putGame<std::uint8_t>(core, 0x03003529, 0x02);
    putGame<std::uint8_t>(core, 0x02023E8A, 0);
    // 0x08 marks a trainer battle. The experience slot acts in one, while the catch slot does not.
    putGame<std::uint32_t>(core, 0x02022B4C, 0x08);
    putGame<std::uint8_t>(core, 0x02023FE0, 2);
    putGame<std::uint32_t>(core, 0x02023FE8, adminBattleData);
    putGame<std::uint8_t>(core, adminBattleData + 16, 0);
    putGame<std::uint8_t>(core, party + 19, 0x02);
    putGame<std::uint16_t>(core, party + 32, 1);
    // The experience total for level 15 on this curve is 2 * 15^3 = 6,750, in agreement with the
    // level written next. Level 16 begins at 2 * 16^3 = 8,192, which leaves room for 1,442 points.
    putGame<std::uint32_t>(core, party + 36, 2 * 15 * 15 * 15);
    putGame<std::uint8_t>(core, party + 84, 15);
    putGame<std::uint16_t>(core, party + 86, 20);
    ASSERT_EQ(vesk_core_apply_redux_level_cap(core, core->packet.generation, 1), VESK_RESULT_OK);
    ASSERT_EQ(armBattle(core, VESK_BATTLE_ADMIN_EXPERIENCE), VESK_RESULT_OK);

    putGame<std::uint32_t>(core, 0x02023D50, 200);
    putGame<std::uint32_t>(core, sites::policyRequests, sites::requestExperienceAward);
    runFrames(core, 1);
    EXPECT_EQ(gameValue<std::uint32_t>(core, 0x02023D50), 1000u) << "200 times five stays under the cap";

    // This award tells the two orders apart. Multiplied first, 5,000 is clipped to 1,442; capped
    // first, 1,000 would pass under the limit and then grow to 5,000.
    putGame<std::uint32_t>(core, 0x02023D50, 1000);
    putGame<std::uint32_t>(core, sites::policyRequests, sites::requestExperienceAward);
    runFrames(core, 1);
    EXPECT_EQ(gameValue<std::uint32_t>(core, 0x02023D50), 2u * 16 * 16 * 16 - 2u * 15 * 15 * 15)
        << "1,000 times five is clipped to the level-16 total";
    // The clipped award counts as an application too, because the multiplication had already taken
    // place.
    EXPECT_EQ(slotStatus(core, 1).applications, 2u);
}

} // namespace
} // namespace veskcore::testing
