/*
 * Checks that the operator's tools refuse to work while the core is busy and leave no hook behind.
 * A prepared handle is made busy in one way, all three tools are asked, the cause is removed, and
 * the same requests are sent again to the same handle. Acceptance the second time shows that the
 * busy state alone caused the refusal. Results and hook states are gathered in one value, so a
 * single comparison covers both.
 */
#include "VeskCore/VeskOperatorTools.h"
#include "VeskCore/internal/CheatHook.hpp"
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/policies/IdentityProfiles.hpp"
#include "VeskCore/tests/BridgeTestSupport.hpp"
#include "VeskCore/tests/PolicyTestSupport.hpp"
#include "VeskCore/tests/cartridge/PolicySites.hpp"

#include <gtest/gtest.h>

#include <mgba/internal/gba/gba.h>

#include <array>
#include <cstring>
#include <string>

namespace veskcore::testing {
namespace {

namespace busySites = veskcore::testcartridge;

// Written to the game's memory and also sent with the requests, so the two agree.
constexpr std::uint32_t busyTrainer = 0x0BADF00D;

// The test cartridge as a supported game that the operator tools know, its save blocks where the game
// keeps them and the operator's trainer ID in the second.
Handle operatorHandle()
{
    // A static initialiser runs once per process, so the profiles are added a single time however
    // many handles are made.
    static const bool registered = [] {
        addIdentityProfile(busySites::identityProfileOf(cartridgeImage()));
        addAdminProfile(busySites::adminProfileOf(cartridgeImage()));
        return true;
    }();
    (void)registered;
    Handle handle = loadedHandle();
    VeskCore* core = handle.get();
    runFrames(core, 1);
    putGame<std::uint32_t>(core, 0x03005008, 0x0202552C);
    putGame<std::uint32_t>(core, 0x0300500C, 0x02024588);
    // Offset 10 from the address stored just above; the two must change together.
    putGame<std::uint32_t>(core, 0x02024588 + 10, busyTrainer);
    return handle;
}

// What the operator's three tools answer, and which of their hooks are in place.
struct ToolAnswers {
    VeskResult wild = VESK_RESULT_OK;
    VeskResult battle = VESK_RESULT_OK;
    // A plain integer, unlike the other two answers: the test expects 7 on refusal and 0 on
    // success.
    std::int32_t cheats = 0;
    bool wildHooked = false;
    bool battleHooked = false;
    bool operator==(const ToolAnswers&) const = default;
};

ToolAnswers askOperatorTools(VeskCore* handle, std::uint64_t revision)
{
    std::array<std::uint8_t, 4> trainer {};
    std::memcpy(trainer.data(), &busyTrainer, 4);
    const std::uint64_t generation = handle->packet.generation;
    const std::string program = "02000100:12";
    ToolAnswers answers;
    answers.wild = vesk_core_arm_wild(handle, generation, revision, 25, 30, 0, 7, trainer.data(), 4);
    answers.battle = vesk_core_arm_battle_admin(handle, 0, generation, revision, trainer.data(), 4);
    answers.cheats = vesk_core_replace_cheats(
        handle, generation, VESK_CHEATS_RAW, program.data(), program.size(), nullptr);
    // Read after all three calls, so a hook left by a refused request would show.
    answers.wildHooked = isHooked(handle->core, busySites::wildCreationHook);
    answers.battleHooked = isHooked(handle->core, busySites::ballThrowHook);
    return answers;
}

TEST(OperatorTools, ABusyCoreIsRefusedAndNothingIsInstalled)
{
    struct Case {
        const char* name;
        void (*makeBusy)(VeskCore* handle);
        void (*makeIdle)(VeskCore* handle);
    };
    const Case cases[] = {
        { "a key script running", [](VeskCore* h) { h->script_count = 1; },
            [](VeskCore* h) { h->script_count = 0; } },
        { "keys held", [](VeskCore* h) { h->held_keys = 0x0008; }, [](VeskCore* h) { h->held_keys = 0; } },
        { "a flash write pending",
            [](VeskCore* h) {
                GBA& gba = board(*h);
                // Due 1 << 20 cycles ahead. No frame runs before makeIdle, so the event is still
                // pending when the tools are asked.
                mTimingSchedule(&gba.timing, &gba.memory.savedata.dust, 1 << 20);
            },
            [](VeskCore* h) {
                GBA& gba = board(*h);
                mTimingDeschedule(&gba.timing, &gba.memory.savedata.dust);
            } },
    };
    const ToolAnswers refused { VESK_RESULT_INVALID_STATE, VESK_RESULT_INVALID_STATE, 7, false, false };
    const ToolAnswers accepted { VESK_RESULT_OK, VESK_RESULT_OK, 0, true, true };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A new handle for each case keeps hooks installed by an accepted request out of the next
        // one.
        Handle handle = operatorHandle();
        VeskCore* core = handle.get();
        test.makeBusy(core);
        EXPECT_EQ(askOperatorTools(core, 1), refused);
        test.makeIdle(core);
        // Revision 1 is sent again on purpose: a refused request must not use it up.
        EXPECT_EQ(askOperatorTools(core, 1), accepted) << "the same requests once the core is idle";
    }
}

} // namespace
} // namespace veskcore::testing
