#include "SaveHubCampaignFixture.hpp"

#include "PrylSaveCoordinator/hub/CampaignReplacementFiles.hpp"

#include <gtest/gtest.h>

namespace savehubtests {
namespace {

using prylsavecoordinator::SaveReconciliationError;

constexpr const char* replacementStarted = "New game · save in the game to replace your previous adventure";

class CampaignReplacementTest : public SaveHubCampaignTest {
protected:
    std::optional<prylsavecoordinator::CampaignReplacement> record() const
    {
        return prylsavecoordinator::CampaignReplacementFiles(support.path()).readReplacement(game, player);
    }
};

TEST_F(CampaignReplacementTest, ANewGameNeverSavedIsGivenUpAfterARestart)
{
    admitOnline();
    ASSERT_TRUE(hub->observeNewCampaign(newGameSample(), game.token));
    EXPECT_FALSE(hub->admission()) << "the previous adventure no longer plays online";
    EXPECT_EQ(hub->replacementGameplay()->lineage, lineageOf(newTrainer));
    EXPECT_TRUE(services->newCampaignActive());
    EXPECT_EQ(statuses.back(), replacementStarted);
    EXPECT_TRUE(record()->image.empty());
    EXPECT_TRUE(hub->needsFirstReplacementSave(game.token, rom()));
    EXPECT_FALSE(hub->observeNewCampaign(newGameSample(), game.token)) << "one replacement at a time";
    // While its game runs and its first save is watched for, the replacement owns the game's play.
    EXPECT_EQ(testsupport::runTask(hub->prepareCampaignReplacement(game, player, hub->revision())), true);
    EXPECT_TRUE(record().has_value());

    // The app starts again: the new hub does not run the replacement's game.
    hub = makeHub(campaignPorts());
    EXPECT_FALSE(hub->needsFirstReplacementSave(game.token, rom()));
    EXPECT_EQ(
        testsupport::runTask(hub->prepareCampaignReplacement(game, player, hub->revision())), std::nullopt);
    EXPECT_FALSE(record()) << "abandoned";
    EXPECT_EQ(filesIn(replacements() / "History").size(), 1u);
    EXPECT_EQ(fake.devices().saves.headRevision(red.id, rom()), 1) << "the previous adventure stays";
}

// A new-game sample and whether it starts a replacement on the admitted session.
struct SampleCase {
    const char* name;
    bool newGame;
    bool replaying;
    std::uint32_t trainer;
    bool starts;
};

TEST_F(CampaignReplacementTest, OnlyANewTrainersGameStartsAReplacement)
{
    const std::uint32_t admittedTrainer = veskcore::directsavecartridge::trainerID;
    for (const SampleCase& row : std::vector<SampleCase> {
             { "not a new game", false, false, newTrainer, false },
             { "a replay", true, true, newTrainer, false },
             { "the admitted trainer", true, false, admittedTrainer, false },
             { "a new trainer", true, false, newTrainer, true },
         }) {
        SCOPED_TRACE(row.name);
        prylfeatures::GameAutoSaveSample sample = newGameSample(row.trainer);
        sample.newGame = row.newGame;
        sample.replaying = row.replaying;
        if (!hub->admission())
            admitOnline();
        EXPECT_EQ(hub->observeNewCampaign(sample, game.token), row.starts);
        EXPECT_EQ(record().has_value(), row.starts);
    }
    // A new game seen while a live record of the campaign exists cannot be told apart from it.
    admitOnline();
    expectHubFailure(SaveReconciliationError::Case::localRecoveryRequired,
        [&] { hub->observeNewCampaign(newGameSample(0x00090000), game.token); });
}

TEST_F(CampaignReplacementTest, AJoinedCharactersGameNeverBecomesAnotherTrainers)
{
    prylsavecoordinator::SaveTradeCoordinatorPorts joined = campaignPorts();
    joined.joinedAuthorityAccount = head.scope.accountID;
    hub = makeHub(std::move(joined));
    admitOnline();
    EXPECT_FALSE(
        hub->observeNewCampaign(newGameSample(veskcore::directsavecartridge::trainerID), game.token));
    expectHubFailure(SaveReconciliationError::Case::localRecoveryRequired,
        [&] { hub->observeNewCampaign(newGameSample(), game.token); });
    EXPECT_FALSE(record());
}

} // namespace
} // namespace savehubtests
