// A nuzlocke run whose game holds an event nothing has answered yet: a renewal of the character's credential
// and a battery save kept under controlled gameplay each have the run answer and record it first.

#include "QuorHost/tests/PlayerNuzlockeWorldFixture.hpp"

#include "PrylSaveCoordinator/tests/GameplayFailure.hpp"

namespace quorhost::testing {
namespace {

using prylsavecoordinator::GameplayCase;
using prylsavecoordinator::controlledtests::gameplayFailure;
using testsupport::runTask;

using PlayerNuzlockeHeldEventTest = PlayerNuzlockeWorldTest;

// The run's polling fails as Pikachu faints, as when the drain that would have answered the faint fails: the
// game holds the faint unanswered, and the failure holds the game. The character's credential is renewed, as
// the lobby renews it when the player reconnects: the renewal answers the faint, the run sends it under the
// renewed credential and finds the service's run where the device stands, and the game plays again.
TEST_F(PlayerNuzlockeHeldEventTest, ARenewalSendsTheHeldEventOnceAndEndsTheFailureThatHeldTheGame)
{
    const auto faint = faintPikachuUnanswered();
    ASSERT_TRUE(faint);
    ASSERT_EQ(faint->kind, Event::Kind::death);
    owner()->onFailure();
    ASSERT_TRUE(player->nuzlockeFailure());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !player->nuzlockeRecoveryRunning(); }, deadline));
    ASSERT_TRUE(player->paused());

    runTask(player->pauseForProfileRenewal());
    EXPECT_FALSE(heldEvent()) << "the renewal left the faint unanswered";
    EXPECT_EQ(eventsApplied(), 0u) << "the faint was sent before the credential was renewed";
    const auto renewal = expect<prylservices::ServiceProfileReply::Joined>(
        *profiles, prylservices::ServiceProfileAction::Join { red.id, joinModes(red) })
                             .join;
    const std::size_t fromRequest = fake.requests().size();
    runTask(player->applyProfileRenewal(renewal, fake.serverProfile(red.id)), autosaveDeadline);

    EXPECT_EQ(eventsApplied(), 1u);
    EXPECT_EQ(fake.devices().nuzlocke.rules().deaths(red.id), 1);
    const auto run = fake.devices().nuzlocke.rules().runState(red.id);
    ASSERT_TRUE(run);
    EXPECT_EQ((*run)["save_revision"], owner()->lastSaveRevision()) << "the run stands where the device does";
    std::size_t sent = 0;
    for (std::size_t index = fromRequest; index < fake.requests().size(); ++index) {
        const auto& request = fake.requests()[index];
        if (!request.path.ends_with("/v3/nuzlocke"))
            continue;
        ++sent;
        EXPECT_EQ(request.header("Authorization"), "Bearer " + renewal.token);
    }
    EXPECT_GT(sent, 0u);
    EXPECT_FALSE(player->nuzlockeFailure());
    EXPECT_TRUE(tickUntil(*player, [&] { return !player->paused(); })) << player->message().toStdString();
}

// The game is held for a controlled save, as a regional refresh or a trade holds it, while it holds Pikachu's
// faint unanswered: the battery save made under control is kept only once the run has answered the faint and
// recorded it.
TEST_F(PlayerNuzlockeHeldEventTest, ABatterySaveKeptUnderControlFollowsTheRunsRecordOfTheHeldEvent)
{
    const auto faint = faintPikachuUnanswered();
    ASSERT_TRUE(faint);
    ASSERT_FALSE(runTask(owner()->pendingRecoveryCheckpoint())) << "the run recorded the faint already";

    auto ports = player->makeControlledGameplayPorts();
    const auto running = runTask(player->session().cartridgeIdentity());
    const pryltrade::TradeDeliveryIdentity identity(running.romSHA1, admitted().head.scope.lineage,
        prylsavecoordinator::SaveReconciliationSelection::bytesOf(player->ownedCartridge()->token),
        running.generation);
    // Without a save counter to continue from, the guest's continue stops at once and the game stays held.
    ASSERT_EQ(gameplayFailure(ports.prepareGuest(identity)), GameplayCase::invalidSaveProof);
    const auto reservation = runTask(ports.reserve(identity));
    const Bytes image = storedBattery()->image.bytes();
    const prylruntime::CompletedBatterySave battery {
        prylruntime::BatterySaveImage(rom(), image, std::nullopt), running.generation, 40, std::nullopt
    };
    const prylruntime::CompletedGameSave proof { worldprofile::nuzlocke::saveProfile().validate(image),
        running.generation, 39, std::nullopt, std::nullopt };
    const auto commit = runTask(ports.commitBattery(battery, proof, reservation));
    runTask(ports.release(reservation));

    EXPECT_EQ(commit.stored.image, battery.image);
    EXPECT_FALSE(heldEvent()) << "the save was kept with the faint unanswered";
    const auto recorded = runTask(owner()->pendingRecoveryCheckpoint());
    ASSERT_TRUE(recorded) << "the save was kept before the run recorded the faint";
    EXPECT_EQ(recorded->eventSequence, faint->sequence);
    EXPECT_EQ(eventsApplied(), 0u) << "a save kept on the device sends nothing";
}

} // namespace
} // namespace quorhost::testing
