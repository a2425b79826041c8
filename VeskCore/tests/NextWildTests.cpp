/*
 * Arms a one-time change to the next wild Pokemon and checks when the core applies it. wildHandle
 * loads the test cartridge and fills in the game memory the change depends on, armWild makes the
 * request, and createWild has the cartridge perform one creation within a single frame and reads
 * back the outcome. Order matters: the trainer ID in memory must match the one sent when arming,
 * and arming must come before the creation. Each loop case that runs a creation gets a handle of
 * its own, so no armed or used request carries over.
 */
#include "VeskCore/VeskOperatorTools.h"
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

// Serves both as the ID in the game's memory and as the shiny key. Its halves combine to 0x1221 ^
// 0x3039 = 0x2218, the value isShiny folds into a personality.
constexpr std::uint32_t wildTrainer = 0x12213039;
// The three blocks sit 12 bytes past their bases, and wildHandle stores the sums in the game's
// pointer words. Code that read from a bare base would miss the trainer ID and the flag byte.
constexpr std::uint32_t wildSaveBlock1 = 0x0202552C + 12;
constexpr std::uint32_t wildSaveBlock2 = 0x02024588 + 12;
constexpr std::uint32_t wildStorage = 0x02029314 + 12;

// The defaults form a creation that an armed request changes. The refusal cases that edit the call
// depart from them in one value each, so a failure points at a single condition.
struct WildCall {
    std::uint32_t r0 = 0x0202402C;
    std::uint32_t species = 7; // within the test row's species
    std::uint32_t level = 5;
    std::uint32_t linkRegister = 0x08050801;
    std::uint32_t r3 = 32;
    // Words 10, 18 and 24, at byte offsets 40, 72 and 96, hold return addresses with bit 0 set, as
    // Thumb code leaves them. The remaining words stay zero, including word 2, which a later case
    // sets to 1.
    std::array<std::uint32_t, 26> stack = [] {
        std::array<std::uint32_t, 26> words {};
        words[10] = 0x08050811;
        words[18] = 0x08050821;
        words[24] = 0x08050831;
        return words;
    }();
};

// The fields follow the order of the four words at wildResults. A creation left alone compares
// equal to { 0, 0, 7, 5 }: no fixed personality, and the species and level the call asked for.
struct WildResult {
    std::uint32_t fixedPersonality = 0;
    std::uint32_t personality = 0;
    std::uint32_t species = 0;
    std::uint32_t level = 0;
    bool operator==(const WildResult&) const = default;
};

// The test cartridge known to the operator tools: the operator's game walking outside battle.
Handle wildHandle(const std::vector<std::uint8_t>& rom = cartridgeImage())
{
    // A function-local static runs its initializer once per process, so the profile is registered
    // a single time however many handles the tests create.
    static const bool registered = [] {
        addAdminProfile(sites::adminProfileOf(cartridgeImage()));
        return true;
    }();
    (void)registered;
    Handle handle = loadedHandle(rom);
    VeskCore* core = handle.get();
    runFrames(core, 1);
    putGame<std::uint32_t>(core, 0x03005008, wildSaveBlock1);
    putGame<std::uint32_t>(core, 0x0300500C, wildSaveBlock2);
    putGame<std::uint32_t>(core, 0x03005010, wildStorage);
    // These three writes meet the conditions the refusal cases later break one by one: the
    // operator's trainer ID, the battle byte at zero and the row's flag byte at zero.
    putGame<std::uint32_t>(core, wildSaveBlock2 + 10, wildTrainer);
    putGame<std::uint8_t>(core, 0x03003529, 0);
    putGame<std::uint8_t>(core, wildSaveBlock1 + 0xFE0, 0);
    return handle;
}

// Registers and stack image must be in place before the request word is set, because the cartridge
// acts on all of them in the one frame that follows. The results are read only after that frame.
WildResult createWild(VeskCore* handle, const WildCall& call = {})
{
    putGame(handle, sites::wildRegisters,
        std::array<std::uint32_t, 5> { call.r0, call.species, call.level, call.linkRegister, call.r3 });
    putGame(handle, sites::wildStackImage, call.stack);
    putGame<std::uint32_t>(handle, sites::policyRequests, sites::requestWildCreation);
    runFrames(handle, 1);
    const auto out = gameValue<std::array<std::uint32_t, 4>>(handle, sites::wildResults);
    return { out[0], out[1], out[2], out[3] };
}

VeskResult armWild(VeskCore* handle, std::uint16_t species, std::uint8_t level, bool shiny,
    std::uint32_t entropy, std::uint64_t revision = 1)
{
    std::array<std::uint8_t, 4> trainer {};
    // On a little-endian host the copied bytes are 39 30 21 12, the same order in which the GBA
    // keeps the ID in memory.
    std::memcpy(trainer.data(), &wildTrainer, 4);
    return vesk_core_arm_wild(
        handle, handle->packet.generation, revision, species, level, shiny, entropy, trainer.data(), 4);
}

// The tests meet three values here: 1 while a request is armed, 2 once it has changed a Pokemon
// and 3 after it was cleared.
std::uint32_t wildState(VeskCore* handle)
{
    VeskWildStatus status {};
    EXPECT_EQ(vesk_core_wild_status(handle, &status), VESK_RESULT_OK);
    return status.state;
}

// The four halves are XORed and the result must be below 8. Personality 0x00ABCDEF gives 0x00AB ^
// 0xCDEF ^ 0x2218 = 0xEF5C, so it is not shiny.
bool isShiny(std::uint32_t personality)
{
    return ((personality >> 16) ^ (personality & 0xFFFF) ^ (wildTrainer >> 16) ^ (wildTrainer & 0xFFFF)) < 8;
}

TEST(NextWild, TheNextWildPokemonIsTheChosenOne)
{
    struct Case {
        const char* name;
        std::uint16_t national;
        std::uint8_t level;
        bool shiny;
        std::uint32_t entropy;
        std::uint32_t species;
        std::uint32_t expectedLevel;
    };
    // The high half becomes 0x1234 ^ 0x2218 = 0x302C, so the personality 0x302C1234 folds to 0.
    // Used unchanged it would be shiny, which forces the arming code to alter it when shiny was
    // not asked for.
    const std::uint32_t wouldBeShiny
        = (0x1234u ^ (wildTrainer >> 16) ^ (wildTrainer & 0xFFFF)) << 16 | 0x1234;
    const Case cases[] = {
        { "a chosen species and level", 25, 30, false, 0x00ABCDEF, 25, 30 },
        { "a chosen shiny", 150, 70, true, 0x0005BEEF, 150, 70 },
        { "shiny only: the game's species and level", 0, 0, true, 0x00031234, 7, 5 },
        { "not shiny although the entropy would be", 1, 2, false, wouldBeShiny, 1, 2 },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Handle handle = wildHandle();
        VeskCore* core = handle.get();
        ASSERT_EQ(armWild(core, test.national, test.level, test.shiny, test.entropy), VESK_RESULT_OK);
        const WildResult result = createWild(core);
        EXPECT_EQ(result.fixedPersonality, 1u);
        EXPECT_EQ(isShiny(result.personality), test.shiny);
        // Whatever is done to reach the wanted shininess may touch only the high half. For entropy
        // 0x0005BEEF a shiny result needs a high half from 0x9CF0 to 0x9CF7.
        EXPECT_EQ(result.personality & 0xFFFF, test.entropy & 0xFFFF);
        EXPECT_EQ(result.species, test.species);
        EXPECT_EQ(result.level, test.expectedLevel);
        EXPECT_EQ(wildState(core), 2u);
        EXPECT_FALSE(isHooked(core->core, sites::wildCreationHook)) << "removed after the frame it acted in";
        EXPECT_EQ(createWild(core).fixedPersonality, 0u) << "one encounter only";
    }
}

TEST(NextWild, ThePokemonIsChangedOnlyOnTheWildEncounterPathOfTheOperatorsGame)
{
    struct Case {
        const char* name;
        void (*change)(VeskCore* handle, WildCall& call);
    };
    const Case cases[] = {
        { "in battle", [](VeskCore* h, WildCall&) { putGame<std::uint8_t>(h, 0x03003529, 2); } },
        { "the row's flag set",
            [](VeskCore* h, WildCall&) { putGame<std::uint8_t>(h, wildSaveBlock1 + 0xFE0, 1); } },
        { "another trainer's game",
            [](VeskCore* h, WildCall&) { putGame<std::uint32_t>(h, wildSaveBlock2 + 10, 1); } },
        { "fixed IVs", [](VeskCore*, WildCall& call) { call.r3 = 0; } },
        { "not the enemy party", [](VeskCore*, WildCall& call) { call.r0 += 100; } },
        { "another caller", [](VeskCore*, WildCall& call) { call.linkRegister += 2; } },
        { "another first return", [](VeskCore*, WildCall& call) { call.stack[10] += 2; } },
        { "another second return", [](VeskCore*, WildCall& call) { call.stack[18] += 2; } },
        { "another third return", [](VeskCore*, WildCall& call) { call.stack[24] += 2; } },
        { "another trainer's ID type", [](VeskCore*, WildCall& call) { call.stack[2] = 1; } },
        { "the personality already in the party",
            [](VeskCore* h, WildCall&) {
                // Offset 200 is the third 100-byte party record. The personality equals the armed
                // entropy, which is not shiny and would be used as it stands, so the creation
                // would produce a duplicate.
                putGame<std::uint32_t>(h, 0x02024284 + 200, 0x00ABCDEF);
                putGame<std::uint8_t>(h, 0x02024284 + 219, 0x02);
            } },
        { "the personality already in a box",
            [](VeskCore* h, WildCall&) {
                // Box records take 80 bytes and start 4 bytes into the storage block. With 14
                // boxes of 30 places, index 419 is the last one, so a search that stops early
                // would miss this duplicate.
                putGame<std::uint32_t>(h, wildStorage + 4 + 80 * 419, 0x00ABCDEF);
                putGame<std::uint8_t>(h, wildStorage + 4 + 80 * 419 + 19, 0x02);
            } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Handle handle = wildHandle();
        VeskCore* core = handle.get();
        ASSERT_EQ(armWild(core, 25, 30, false, 0x00ABCDEF), VESK_RESULT_OK);
        WildCall call;
        test.change(core, call);
        EXPECT_EQ(createWild(core, call), (WildResult { 0, 0, 7, 5 }));
        // A creation that does not qualify leaves the request armed for a later one.
        EXPECT_EQ(wildState(core), 1u);
    }

    Handle handle = wildHandle();
    ASSERT_EQ(armWild(handle.get(), 25, 30, false, 0x00ABCDEF), VESK_RESULT_OK);
    WildCall other;
    // A second accepted call chain: word 18 holds another return address and word 22 takes part as
    // well, while word 10 keeps its default.
    other.stack[18] = 0x08050851;
    other.stack[22] = 0x08050861;
    EXPECT_EQ(createWild(handle.get(), other), (WildResult { 1, 0x00ABCDEF, 25, 30 })) << "the second path";
}

TEST(NextWild, ArmingRefusesBadRequests)
{
    Handle handle = wildHandle();
    VeskCore* core = handle.get();
    const std::tuple<const char*, std::uint16_t, std::uint8_t, bool, VeskResult> cases[] = {
        { "species 387", 387, 5, false, VESK_RESULT_INVALID_ARGUMENT },
        { "level 0", 25, 0, false, VESK_RESULT_INVALID_ARGUMENT },
        { "level 101", 25, 101, false, VESK_RESULT_INVALID_ARGUMENT },
        { "nothing asked", 0, 0, false, VESK_RESULT_INVALID_ARGUMENT },
    };
    for (const auto& [name, species, level, shiny, expected] : cases) {
        EXPECT_EQ(armWild(core, species, level, shiny, 1), expected) << name;
    }
    EXPECT_EQ(armWild(core, 25, 5, false, 1, 0), VESK_RESULT_INVALID_ARGUMENT) << "revision 0";
    std::array<std::uint8_t, 4> trainer {};
    std::memcpy(trainer.data(), &wildTrainer, 4);
    EXPECT_EQ(vesk_core_arm_wild(core, core->packet.generation, 1, 25, 5, 0, 1, trainer.data(), 3),
        VESK_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(vesk_core_arm_wild(core, core->packet.generation + 1, 1, 25, 5, 0, 1, trainer.data(), 4),
        VESK_RESULT_INVALID_STATE);
    // With a foreign ID in memory the same arguments fail as a state error, not as an argument
    // error. The ID is put back afterwards so the arming further down can succeed.
    putGame<std::uint32_t>(core, wildSaveBlock2 + 10, 7);
    EXPECT_EQ(armWild(core, 25, 5, false, 1), VESK_RESULT_INVALID_STATE) << "not the operator's game";
    putGame<std::uint32_t>(core, wildSaveBlock2 + 10, wildTrainer);
    EXPECT_FALSE(isHooked(core->core, sites::wildCreationHook));

    ASSERT_EQ(armWild(core, 25, 5, false, 1, 3), VESK_RESULT_OK);
    EXPECT_EQ(armWild(core, 25, 5, false, 1, 4), VESK_RESULT_INVALID_STATE) << "already armed";
    ASSERT_EQ(vesk_core_clear_wild(core, core->packet.generation), VESK_RESULT_OK);
    EXPECT_EQ(wildState(core), 3u);
    EXPECT_FALSE(isHooked(core->core, sites::wildCreationHook));
    // Clearing does not reset the revision: 3 was already accepted, so it is refused again even
    // though nothing is armed.
    EXPECT_EQ(armWild(core, 25, 5, false, 1, 3), VESK_RESULT_INVALID_ARGUMENT) << "the revision must grow";
    EXPECT_EQ(vesk_core_clear_wild(core, core->packet.generation + 1), VESK_RESULT_INVALID_STATE);
    VeskWildStatus status {};
    EXPECT_EQ(vesk_core_wild_status(nullptr, &status), VESK_RESULT_INVALID_STATE);

    std::vector<std::uint8_t> unknown = cartridgeImage();
    // One flipped bit makes this image differ from the registered one, so the core no longer knows
    // it as the operator's cartridge.
    unknown[0x7FF70] ^= 1;
    EXPECT_EQ(armWild(wildHandle(unknown).get(), 25, 5, false, 1), VESK_RESULT_INVALID_ARGUMENT);
}

} // namespace
} // namespace veskcore::testing
