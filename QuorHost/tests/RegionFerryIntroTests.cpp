// A first visit's save: the destination region's new game played in a session of its own, under the
// character's name, to its first save, which is handed back only when it is a whole flash of that game; the
// session is stopped however the call ends.

#include "QuorHost/ferry/QuorRegionFerryIntro.hpp"
#include "QuorHost/tests/ScriptedIntroConsole.hpp"

#include "PrylFeatures/savedrivers/NativeTrainerName.hpp"
#include "PrylFeatures/tests/profile/WorldCartridgeProfile.hpp"
#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "PrylRuntime/session/EmulatorError.hpp"
#include "PrylServices/ferry/RegionFerryError.hpp"

#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

namespace quorhost::testing {
namespace {

using prylruntime::EmulatorError;
using prylservices::ferry::RegionFerryError;

constexpr char username[] = "Ash";

// Every request after the stop is answered as stopped, the unloaded cartridge's included.
bool answersStopped(prylruntime::EmulatorSession& session)
{
    try {
        testsupport::runTask(session.cartridgeIdentity());
    } catch (const EmulatorError& error) {
        return error.errorCase() == EmulatorError::Case::stopped;
    }
    return false;
}

RegionFerryError::Case failureOf(QCoro::Task<std::vector<std::uint8_t>> fresh)
{
    try {
        const auto save = testsupport::runTask(std::move(fresh), std::chrono::seconds(170));
        ADD_FAILURE() << "a save of " << save.size() << " bytes was handed back";
    } catch (const RegionFerryError& error) {
        return error.errorCase();
    }
    return RegionFerryError::Case::network;
}

struct RegionGame {
    const char* name;
    const prylfeatures::GameProfile& (*profile)();
};

class RegionFerryIntroTest : public ::testing::TestWithParam<RegionGame> {
protected:
    // An intro over the scripted model of the parameter's new game.
    std::unique_ptr<QuorRegionFerryIntro> scripted(ScriptedFlash flash) const
    {
        return std::make_unique<QuorRegionFerryIntro>(
            scriptedIntroConsole(GetParam().profile(), flash, std::make_shared<ScriptedConsoleRecord>()));
    }
    const std::string& rom() const { return GetParam().profile().sha1; }
    prylcore::CartridgeImage cartridge() const { return prylcore::ClaimedCartridgeImage::of(rom()); }
};

TEST_P(RegionFerryIntroTest, TheNewGameIsPlayedToItsFirstSaveUnderTheCharactersName)
{
    const auto intro = scripted(ScriptedFlash::firstSave);
    const std::vector<std::uint8_t> save
        = testsupport::runTask(intro->fresh(cartridge(), rom(), username), std::chrono::seconds(170));

    ASSERT_EQ(save.size(), QuorRegionFerryIntro::saveBytes);
    const prylruntime::ValidatedSaveImage image
        = prylruntime::GameSaveProfile::matching(rom())->validate(save);
    EXPECT_EQ(image.generation, 1u) << "not the game's first save";
    EXPECT_EQ(prylfeatures::NativeTrainerName(image.logicalPayload(0, 0, 8)).display(), username);
    EXPECT_TRUE(answersStopped(*intro->session()));
}

TEST_P(RegionFerryIntroTest, AFlashOfAnotherSizeIsTakenFromTheGameButNotHandedBack)
{
    const auto intro = scripted(ScriptedFlash::halfFlash);
    EXPECT_EQ(failureOf(intro->fresh(cartridge(), rom(), username)), RegionFerryError::Case::invalidResponse);
    EXPECT_TRUE(answersStopped(*intro->session()));
}

TEST_P(RegionFerryIntroTest, ACancelledBoardingEndsAsTimedOutAndStopsTheSession)
{
    const auto intro = scripted(ScriptedFlash::firstSave);
    std::stop_source boarding;
    auto fresh = intro->fresh(cartridge(), rom(), username, boarding.get_token());
    boarding.request_stop();
    EXPECT_EQ(failureOf(std::move(fresh)), RegionFerryError::Case::timedOut);
    EXPECT_TRUE(answersStopped(*intro->session()));
}

INSTANTIATE_TEST_SUITE_P(Regions, RegionFerryIntroTest,
    ::testing::Values(RegionGame { "RadicalRed", &prylfeatures::GameProfile::radicalRed },
        RegionGame { "InclementEmerald", &prylfeatures::GameProfile::inclementEmerald },
        RegionGame { "Redux", &prylfeatures::GameProfile::redux }),
    [](const auto& info) { return std::string(info.param.name); });

// On the emulator itself: the world cartridge boots and runs its first frame, then is refused for not
// being the region's game, before any driver touches it.
TEST(RegionFerryIntro, ACartridgeThatIsNotTheRegionsGameIsRefusedAfterItsFirstFrame)
{
    QuorRegionFerryIntro intro;
    const std::string& regionGame = prylfeatures::GameProfile::radicalRed().sha1;
    EXPECT_EQ(
        failureOf(intro.fresh(prylcore::CartridgeImage(worldprofile::cartridgeROM()), regionGame, username)),
        RegionFerryError::Case::invalidRequest);
    EXPECT_TRUE(answersStopped(*intro.session()));
}

// On the emulator itself: the world cartridge's second region build, a test cartridge given a game profile,
// is played through its introduction to its first save, under the name its new games give their trainer.
TEST(RegionFerryIntro, ATestCartridgeWithAProfileIsPlayedToItsFirstSave)
{
    QuorRegionFerryIntro intro;
    const std::string& rom = worldprofile::secondregion::romSHA1();
    std::vector<std::uint8_t> save;
    try {
        save = testsupport::runTask(
            intro.fresh(prylcore::CartridgeImage(worldprofile::secondregion::cartridgeROM()), rom, "ASH"),
            std::chrono::seconds(170));
    } catch (const std::exception& failure) {
        FAIL() << failure.what();
    }
    const prylruntime::ValidatedSaveImage image = prylruntime::GameSaveProfile::matching(rom)->validate(save);
    EXPECT_EQ(image.generation, 1u) << "not the game's first save";
    EXPECT_EQ(prylfeatures::NativeTrainerName(image.logicalPayload(0, 0, 8)).display(), "ASH");
}

} // namespace
} // namespace quorhost::testing
