/*
 * Follows a campaign replacement from the moment a new trainer's game is noticed until the service
 * holds its first save. Observing the new game writes a record to disk and ends the old session,
 * the first battery save fills in the record's image, and admitting that save asks the service for
 * a new campaign. The tests compare three places: the hub's state, the record read back from disk
 * and the fake service. They also cover a lost reply, a restart before the first save, and samples
 * that must not start a replacement.
 */
#include "SaveHubCampaignFixture.hpp"

#include "Platform/Digest.hpp"
#include "PrylSaveCoordinator/hub/CampaignReplacementFiles.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace savehubtests {
namespace {

using prylsavecoordinator::SaveReconciliationError;
using ReplacementAdmission = prylsavecoordinator::SaveTradeCoordinator::BatteryAdmission;

constexpr const char* replacementStarted = "New game · save in the game to replace your previous adventure";

class CampaignReplacementTest : public SaveHubCampaignTest {
protected:
    // Reads the files afresh on each call, so it shows what the hub has persisted and not what it
    // remembers. It is empty when no replacement is pending.
    std::optional<prylsavecoordinator::CampaignReplacement> record() const
    {
        return prylsavecoordinator::CampaignReplacementFiles(support.path()).readReplacement(game, player);
    }

    // The admitted player starts a new trainer's game and saves it in the game's own menu: the save is
    // recorded in the replacement and stored on the device.
    prylruntime::CompletedBatterySave recordFirstSave()
    {
        // The order matters: observing the new game needs an admitted session, the save needs the
        // watch that admission returned, and the hub is told of the save before it is committed to
        // the store.
        const auto watching = admitOnline();
        EXPECT_TRUE(hub->observeNewCampaign(newGameSample(), game.token));
        const prylruntime::CompletedBatterySave first = saveGame(*watching, newTrainer, 6);
        hub->prepareBatteryCommit(first, stored);
        commit(first);
        return first;
    }

    // Passes a new identifier on each call, so a repeated admission is not tied to an earlier one
    // by that argument.
    ReplacementAdmission admit(const prylruntime::CompletedBatterySave& save)
    {
        return testsupport::runTask(hub->admitBattery(save, QUuid::createUuid(), std::nullopt, nullptr));
    }

    // The campaign the service holds for the player's cartridge.
    std::string serviceCampaign()
    {
        return fake.devices()
            .saves.state()["cartridges"][red.id + "/" + rom()]["campaign"]
            .get<std::string>();
    }
};

TEST_F(CampaignReplacementTest, ANewTrainersFirstSaveReplacesTheCampaignAndPlaysOnline)
{
    const prylruntime::CompletedBatterySave first = recordFirstSave();
    EXPECT_EQ(record().value().image, first.image.bytes());
    EXPECT_FALSE(hub->needsFirstReplacementSave(game.token, rom()));

    EXPECT_EQ(admit(first), ReplacementAdmission::accepted);
    const pryltrade::ServiceSaveReceipt& replaced = hub->admission().value().head;
    EXPECT_EQ(replaced.scope.lineage, lineageOf(newTrainer));
    // The old campaign is at revision 1 as well, so the revision below cannot show that a
    // replacement took place; the changed campaign does.
    EXPECT_NE(replaced.scope.campaignID, head.scope.campaignID);
    EXPECT_EQ(replaced.scope.campaignID, serviceCampaign());
    EXPECT_EQ(replaced.revision, 1);
    EXPECT_EQ(replaced.digest, platform::sha256Hex(first.image.bytes()));
    // Searched for anywhere in the list because other status lines may follow it before the
    // admission completes.
    EXPECT_NE(
        std::find(statuses.begin(), statuses.end(), "Saved on this computer · synchronizing your new game…"),
        statuses.end());
    EXPECT_FALSE(record()) << "finished";
    // Finishing moves the replacement out of the pending place and leaves one file in the history.
    EXPECT_EQ(filesIn(replacements() / "History").size(), 1u);
    EXPECT_FALSE(hub->replacementGameplay());
    EXPECT_FALSE(services->newCampaignActive());
    EXPECT_TRUE(hub->canStartOrdinaryAutosave(game.token, rom())) << "the new campaign plays online";
}

TEST_F(CampaignReplacementTest, AReplacementWhoseReplyWasLostIsSettledOnceWithItsOperation)
{
    const prylruntime::CompletedBatterySave first = recordFirstSave();
    // Taken before the first attempt, to be compared with the transaction of the receipt that the
    // retry brings back.
    const std::string operation = record().value().operation;
    // The service applies the next request but its answer never arrives, so the hub must hold the
    // save although the campaign has already changed.
    fake.devices().saves.dropRepliesAfterApplying(1);
    EXPECT_EQ(admit(first), ReplacementAdmission::held);
    EXPECT_EQ(statuses.back(), "Saved on this computer · retrying new game synchronization…");
    EXPECT_EQ(hub->syncRetryFailures(), 1);
    EXPECT_EQ(hub->syncRefusals(), 0) << "a lost reply is no refusal";
    EXPECT_FALSE(hub->admission());
    EXPECT_TRUE(record().value().receipt.empty()) << "the record waits for the service's answer";
    const std::string campaign = serviceCampaign();
    EXPECT_NE(campaign, head.scope.campaignID) << "the service did replace the campaign";

    // The retry, as the next game start makes it, sends the record's operation again.
    EXPECT_EQ(testsupport::runTask(hub->prepareCampaignReplacement(game, player, hub->revision())), true);
    const pryltrade::ServiceSaveReceipt& replaced = hub->admission().value().head;
    // The same operation comes back with the same campaign, which shows that the retry settled the
    // first request and did not replace the campaign a second time.
    EXPECT_EQ(replaced.transactionID, operation);
    EXPECT_EQ(replaced.scope.campaignID, campaign) << "replaced once";
    EXPECT_EQ(serviceCampaign(), campaign);
    EXPECT_EQ(fake.devices().saves.headRevision(red.id, rom()), 1);
    EXPECT_FALSE(record());
}

TEST_F(CampaignReplacementTest, ANewGameNeverSavedIsGivenUpAfterARestart)
{
    admitOnline();
    ASSERT_TRUE(hub->observeNewCampaign(newGameSample(), game.token));
    EXPECT_FALSE(hub->admission()) << "the previous adventure no longer plays online";
    EXPECT_EQ(hub->replacementGameplay()->lineage, lineageOf(newTrainer));
    EXPECT_TRUE(services->newCampaignActive());
    EXPECT_EQ(statuses.back(), replacementStarted);
    // The record exists before anything is saved; its image stays empty until the first battery
    // save.
    EXPECT_TRUE(record()->image.empty());
    EXPECT_TRUE(hub->needsFirstReplacementSave(game.token, rom()));
    EXPECT_FALSE(hub->observeNewCampaign(newGameSample(), game.token)) << "one replacement at a time";
    // While its game runs and its first save is watched for, the replacement owns the game's play.
    EXPECT_EQ(testsupport::runTask(hub->prepareCampaignReplacement(game, player, hub->revision())), true);
    EXPECT_TRUE(record().has_value());

    // The app starts again: the new hub does not run the replacement's game.
    hub = makeHub(campaignPorts());
    EXPECT_FALSE(hub->needsFirstReplacementSave(game.token, rom()));
    // An empty result means there is no replacement to carry on, unlike the true returned above
    // while the game was still running.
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
    // The row that starts a replacement comes last, because it leaves a record behind that would
    // upset the check for no record in the other rows.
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
        // A started replacement ends the admission, while a refused sample can leave it for the
        // next row to use.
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
    // Naming the session's own account here makes it a joined character's game. The hub receives
    // its ports when it is made, so it has to be built again.
    joined.joinedAuthorityAccount = head.scope.accountID;
    hub = makeHub(std::move(joined));
    admitOnline();
    // The same trainer is merely no replacement and returns false, whereas a different trainer is
    // an error. Neither writes a record.
    EXPECT_FALSE(
        hub->observeNewCampaign(newGameSample(veskcore::directsavecartridge::trainerID), game.token));
    expectHubFailure(SaveReconciliationError::Case::localRecoveryRequired,
        [&] { hub->observeNewCampaign(newGameSample(), game.token); });
    EXPECT_FALSE(record());
}

} // namespace
} // namespace savehubtests
