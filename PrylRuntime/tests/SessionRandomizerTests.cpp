/*
 * Loads the profiled cartridge with a fixed seed, once ordinarily and once as a ferry preparation,
 * and checks which of the two lets a boot frame advance. Neither load runs a frame by itself, and
 * the generation read after loading is what the boot-frame call must name.
 */
#include "ProfiledCartridgeFixture.hpp"

namespace {

using namespace prylruntime;
using namespace sessiontest;

using SeededLoadOnTheProfiledCartridge = ProfiledSessionTest;

Bytes sessionSeed(std::uint8_t first)
{
    Bytes seed(32, 0);
    seed[0] = first;
    seed[31] = 0x42;
    return seed;
}

TEST_F(SeededLoadOnTheProfiledCartridge, loadsRandomizedAndWaitsForItsNuzlockeRules)
{
    run(session->load(testprofile::cartridgeROM(), erasedFlash(), std::nullopt, sessionSeed(1)));
    const auto identity = run(session->cartridgeIdentity());
    EXPECT_EQ(identity.romSHA1, romSHA1());
    EXPECT_FALSE(identity.lastFrameSequence);
    EXPECT_EQ(
        errorOf<EmulatorError>([&] { run(session->advanceFerryBootFrame(identity.generation, romSHA1())); }),
        EmulatorError(EmulatorError::Case::nuzlockeNotReady))
        << "an ordinary seeded load is no ferry preparation";
}

TEST_F(SeededLoadOnTheProfiledCartridge, preparesAFerryThatAdvancesOneBootFrame)
{
    run(session->loadFerryPreparation(testprofile::cartridgeROM(), erasedFlash(), sessionSeed(2)));
    const auto prepared = run(session->cartridgeIdentity());
    EXPECT_FALSE(prepared.lastFrameSequence);

    run(session->advanceFerryBootFrame(prepared.generation, romSHA1()));
    const auto advanced = run(session->cartridgeIdentity());
    // Advancing adds a frame sequence but keeps the generation. A call naming the next generation
    // is refused with the same error an ordinary seeded load gets, so that error alone does not
    // tell the two causes apart.
    EXPECT_EQ(advanced.generation, prepared.generation);
    EXPECT_TRUE(advanced.lastFrameSequence);
    EXPECT_EQ(errorOf<EmulatorError>(
                  [&] { run(session->advanceFerryBootFrame(prepared.generation + 1, romSHA1())); }),
        EmulatorError(EmulatorError::Case::nuzlockeNotReady));
}

} // namespace
