#include "ProfiledCartridgeFixture.hpp"

namespace {

using namespace prylruntime;
using namespace sessiontest;

// The profiled cartridge has trainer strategy sites, so an ordinary load installs the strategy's hooks at
// its reset, as a load of FireRed, Liquid Crystal or Emerald does.
using StrategyLoadOnTheProfiledCartridge = ProfiledSessionTest;

TEST_F(StrategyLoadOnTheProfiledCartridge, loadsPlaysAndLoadsAgain)
{
    const auto loaded = loadProfiled();
    EXPECT_EQ(loaded.romSHA1, romSHA1());
    const auto playing = play();
    EXPECT_TRUE(playing.lastFrameSequence);

    const auto reloaded = loadProfiled();
    EXPECT_GT(reloaded.generation, loaded.generation);
    EXPECT_EQ(reloaded.romSHA1, romSHA1());
}

TEST_F(StrategyLoadOnTheProfiledCartridge, aFerryPreparationLoadsWithoutTheStrategy)
{
    Bytes seed(32, 0);
    seed[0] = 7;
    run(session->loadFerryPreparation(testprofile::cartridgeROM(), erasedFlash(), seed));
    const auto prepared = run(session->cartridgeIdentity());
    EXPECT_EQ(prepared.romSHA1, romSHA1());
    run(session->advanceFerryBootFrame(prepared.generation, romSHA1()));
}

} // namespace
