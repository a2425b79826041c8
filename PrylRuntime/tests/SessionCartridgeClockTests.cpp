/*
 * Loads cartridges with and without a stored clock and reads the clock back under the generation
 * the load returned.
 */
#include "ProfiledCartridgeFixture.hpp"

namespace {

using namespace prylruntime;
using namespace sessiontest;

using CartridgeClock = ProfiledSessionTest;

TEST_F(CartridgeClock, isRestoredFromABatteryThatHoldsOnlyTheClock)
{
    // Zero, minus 36,525 days (36,525 × 86,400 = 3,155,760,000 seconds) and plus 365 days. The
    // negative offset does not fit in 32 bits, so narrowing it would show.
    for (const auto& clock : { CartridgeRTCState(0, 0x40), CartridgeRTCState(-3'155'760'000, 0x40),
             CartridgeRTCState(86'400 * 365, 0x00) }) {
        SCOPED_TRACE(clock.offsetSeconds());
        auto identity = loadProfiled(Bytes {}, clock);
        EXPECT_EQ(run(session->captureRTCState(identity.generation)), clock);
    }
}

TEST_F(CartridgeClock, isRestoredBesideTheFlashAndPresentWithoutOne)
{
    const CartridgeRTCState clock(-7'200, 0x40);
    auto identity = loadProfiled(erasedFlash(), clock);
    EXPECT_EQ(run(session->captureRTCState(identity.generation)), clock);
    identity = loadProfiled(erasedFlash());
    EXPECT_TRUE(run(session->captureRTCState(identity.generation))) << "the cartridge keeps its clock chip";
}

TEST_F(CartridgeClock, isRefusedToACartridgeWithoutOne)
{
    EXPECT_EQ(
        errorOf<EmulatorError>([&] { run(session->load(testROM(), Bytes {}, CartridgeRTCState(0, 0x40))); }),
        EmulatorError::native("Invalid state"));
    // The refused load leaves no game behind, not one running without the clock.
    EXPECT_EQ(errorOf<EmulatorError>([&] { run(session->cartridgeIdentity()); }),
        EmulatorError(EmulatorError::Case::notLoaded));
}

} // namespace
