#include "SaveHubCampaignFixture.hpp"

#include "Platform/Digest.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace savehubtests {
namespace {

using BatteryResult = prylsavecoordinator::SaveTradeCoordinator::BatteryAdmission;

class BatteryAdmissionTest : public SaveHubCampaignTest {
protected:
    BatteryResult admit(
        const prylruntime::CompletedBatterySave& save, std::optional<prylruntime::BatterySaveImage> previous)
    {
        return testsupport::runTask(
            hub->admitBattery(save, QUuid::createUuid(), std::move(previous), nullptr));
    }

    // The game saves in its own menu during play and the player model stores it.
    prylruntime::CompletedBatterySave saveDuringPlay(
        const prylruntime::GameSaveObservation& watching, std::uint32_t counter)
    {
        const prylruntime::CompletedBatterySave saved
            = saveGame(watching, veskcore::directsavecartridge::trainerID, counter);
        previous = stored;
        commit(saved);
        return saved;
    }

    std::optional<prylsavecoordinator::OrdinarySaveSnapshot> journaled() const
    {
        return journal().load(pryltradestorage::OrdinarySaveOwner::make(
            head.scope.accountID, player.origin, player.pathPrefix));
    }
    bool shown(const char* text) const
    {
        return std::find(statuses.begin(), statuses.end(), text) != statuses.end();
    }

    std::optional<prylruntime::BatterySaveImage> previous;
};

TEST_F(BatteryAdmissionTest, ASaveCompletedDuringPlayIsJournaledUploadedAndBecomesTheHead)
{
    const auto watching = admitOnline();
    const prylruntime::CompletedBatterySave saved = saveDuringPlay(*watching, 6);
    EXPECT_EQ(admit(saved, previous), BatteryResult::accepted);
    const pryltrade::ServiceSaveReceipt& uploaded = hub->admission().value().head;
    EXPECT_EQ(uploaded.revision, 2);
    EXPECT_EQ(uploaded.digest, platform::sha256Hex(saved.image.bytes()));
    EXPECT_EQ(fake.devices().saves.headRevision(red.id, rom()), 2);
    EXPECT_EQ(journaled().value().acceptedReceipt, uploaded) << "the journal settled the upload";
    EXPECT_TRUE(shown("Saved on this phone · synchronizing server…"));
    EXPECT_EQ(admit(saved, previous), BatteryResult::accepted) << "already the head: nothing sent again";
    EXPECT_EQ(fake.devices().saves.headRevision(red.id, rom()), 2);
}

TEST_F(BatteryAdmissionTest, ARefusedUploadRetiresTheSessionAndBacksOffOnTheRetryClock)
{
    const auto watching = admitOnline();
    // Another device moved the campaign on: the upload's base is stale and the service refuses it.
    testsupport::runTask(
        hub->requestSave({ pryltrade::ServiceSaveAction::Upload { head, hub->admission()->sessionID,
            std::string(32, 'c'), pryltrade::ServiceSaveUploadPurpose::onlineCheckpoint(), image(7) } }));
    const prylruntime::CompletedBatterySave saved = saveDuringPlay(*watching, 6);
    EXPECT_EQ(admit(saved, previous), BatteryResult::held);
    EXPECT_FALSE(hub->admission());
    EXPECT_EQ(hub->syncRefusals(), 1);
    EXPECT_EQ(hub->syncRetryAt(), now + 5);
    EXPECT_FALSE(hub->automaticRetryDue());
    now += 5;
    EXPECT_TRUE(hub->automaticRetryDue());
    EXPECT_TRUE(shown("Saved on this phone. Server confirmation is still required."));
    EXPECT_TRUE(journaled().value().isPending()) << "the next game start settles the journaled upload";
}

TEST_F(BatteryAdmissionTest, AnUploadWhoseReplyWasLostIsSettledOnceFromTheJournal)
{
    const auto watching = admitOnline();
    const prylruntime::CompletedBatterySave saved = saveDuringPlay(*watching, 6);
    fake.devices().saves.dropRepliesAfterApplying(1);
    EXPECT_EQ(admit(saved, previous), BatteryResult::held);
    EXPECT_EQ(hub->syncRefusals(), 0) << "a lost reply is no refusal";
    EXPECT_TRUE(journaled().value().isPending());

    testsupport::runTask(hub->recoverOrdinarySave(head.scope.accountID));
    EXPECT_EQ(journaled().value().acceptedReceipt.value().digest, platform::sha256Hex(saved.image.bytes()));
    EXPECT_EQ(fake.devices().saves.headRevision(red.id, rom()), 2) << "uploaded once";
}

TEST_F(BatteryAdmissionTest, OnlineASaveNeverSeenCompleteIsRefused)
{
    admitOnline();
    const prylruntime::CompletedBatterySave unproven {
        prylruntime::BatterySaveImage(rom(), image(6), std::nullopt), game.generation, 50, std::nullopt
    };
    EXPECT_THROW(admit(unproven, std::nullopt), prylsavecoordinator::SaveReconciliationError);
    EXPECT_TRUE(shown("This save needs verified game completion before online synchronization."));
    EXPECT_FALSE(journaled()) << "nothing journaled";
    reach(Path::unsatisfied, Policy::offline);
    EXPECT_EQ(admit(unproven, std::nullopt), BatteryResult::offline);
}

// A brand-new character joins: its campaign starts fresh and its first save in the game is enrolled and
// admitted as the online session.
class FirstJoinTest : public BatteryAdmissionTest {
protected:
    void SetUp() override
    {
        enrolled = false;
        BatteryAdmissionTest::SetUp();
    }
};

TEST_F(FirstJoinTest, TheFirstSaveOfANewCampaignIsEnrolledAndAdmitted)
{
    storeNoSave();
    ASSERT_TRUE(testsupport::runTask(hub->prepareNewCampaign(game, player, hub->revision())));
    const auto watching = watch();
    ASSERT_TRUE(watching) << "a new campaign saves without an admitted session";
    const prylruntime::CompletedBatterySave first = saveDuringPlay(*watching, 6);
    EXPECT_EQ(admit(first, previous), BatteryResult::accepted);
    EXPECT_EQ(hub->admission().value().head.digest, platform::sha256Hex(first.image.bytes()));
    EXPECT_EQ(fake.devices().saves.headRevision(red.id, rom()), 1);
    EXPECT_FALSE(hub->newCampaign());
    EXPECT_TRUE(hub->canStartOrdinaryAutosave(game.token, rom())) << "the campaign plays online";
}

TEST_F(FirstJoinTest, AFirstJoinStartsTheCampaignFreshAndItsFirstSaveIsAdmittedOnline)
{
    storeNoSave();
    ASSERT_TRUE(testsupport::runTask(hub->prepareForPlayback())) << "a fresh game plays before its save";
    EXPECT_EQ(hub->newCampaign().value().first, game);
    EXPECT_FALSE(hub->admission());
    EXPECT_EQ(statuses.back(), "New game · your first save will sync automatically");
    EXPECT_EQ(fake.devices().saves.headRevision(red.id, rom()), std::nullopt) << "nothing sent yet";

    const auto watching = watch();
    ASSERT_TRUE(watching);
    const prylruntime::CompletedBatterySave first = saveDuringPlay(*watching, 6);
    EXPECT_EQ(admit(first, previous), BatteryResult::accepted);
    EXPECT_EQ(fake.devices().saves.headRevision(red.id, rom()), 1);

    // The next game start finds the campaign enrolled and plays on its first save, downloading nothing.
    ASSERT_TRUE(testsupport::runTask(hub->prepareForPlayback()));
    EXPECT_FALSE(hub->newCampaign());
    EXPECT_EQ(hub->admission().value().head.digest, platform::sha256Hex(first.image.bytes()));
    EXPECT_EQ(store->load(rom())->image.digest(), stored->digest());
    EXPECT_EQ(fake.devices().saves.headRevision(red.id, rom()), 1);
}

} // namespace
} // namespace savehubtests
