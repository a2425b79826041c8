// A trade's controlled gameplay holds a joined character's running game through the player model's ports:
// the game is handed over only when nothing else holds it, and a battery save made under control is stored
// once, and only when it is proven to be the held game's.

#include "QuorHost/tests/PlayerSaveHubFixture.hpp"

#include "PrylRuntime/session/EmulatorError.hpp"
#include "PrylSaveCoordinator/tests/GameplayFailure.hpp"

namespace quorhost::testing {
namespace {

using prylsavecoordinator::ControlledBatteryCommit;
using prylsavecoordinator::ControlledGameplayPorts;
using prylsavecoordinator::GameplayCase;
using prylsavecoordinator::SaveReconciliationError;
using prylsavecoordinator::controlledtests::gameplayFailure;

// Starts each test with a game running from a stored save of counter 5 and the ports made from its
// model. The tests build on that 5: the next save they make has counter 6.
class PlayerControlledGuestTest : public PlayerSaveHubTest {
protected:
    void SetUp() override
    {
        PlayerSaveHubTest::SetUp();
        // The save has to be on the device before the game is opened, and the ports come last
        // because they are made from the player.
        storeOnDevice(gameSave(5));
        makePlayer();
        openGame();
        ports = player->makeControlledGameplayPorts();
    }

    // The running game as a trade names it.
    pryltrade::TradeDeliveryIdentity identity(std::optional<QUuid> token = std::nullopt) const
    {
        // Asks the session for its current values, so this needs a living player and a running
        // game. Tests that go on to destroy the model take the identity first. A given token
        // replaces the owned cartridge's, which names another cartridge with the same ROM and
        // generation.
        const auto running = testsupport::runTask(player->session().cartridgeIdentity());
        return pryltrade::TradeDeliveryIdentity(running.romSHA1, "0000abcd",
            prylsavecoordinator::SaveReconciliationSelection::bytesOf(
                token.value_or(player->ownedCartridge()->token)),
            running.generation);
    }

    // Takes the game for a trade. With no save counter known outside a trade's hosting, the continue stops
    // at once, while the guest stays held until the hub releases it.
    void holdGuest()
    {
        // A failed ASSERT ends only this helper and marks the test as failed; the calling test
        // still goes on to its next line.
        ASSERT_EQ(gameplayFailure(ports.prepareGuest(identity())), GameplayCase::invalidSaveProof);
    }

    // A save of the held game under counter `counter`, made from the one before it, with the in-game save
    // that proves it.
    std::pair<prylruntime::CompletedBatterySave, prylruntime::CompletedGameSave> madeSave(
        std::uint32_t counter) const
    {
        // For counter 6 the battery carries the bytes of save 6 and the hash of save 5 as the one
        // it replaces. Its proof is made from the same bytes and generation, at 39 against the
        // battery's 40, so the battery is the later of the two. The counter must be at least 1, as
        // counter - 1 would wrap around at zero.
        const Bytes bytes = gameSave(counter);
        const std::uint64_t generation = identity().nativeGeneration();
        return { { prylruntime::BatterySaveImage(rom(), bytes, std::nullopt), generation, 40,
                     platform::sha256Hex(gameSave(counter - 1)) },
            { testprofile::saveProfile().validate(bytes), generation, 39, std::nullopt, std::nullopt } };
    }

    ControlledGameplayPorts::Reservation reserve() { return testsupport::runTask(ports.reserve(identity())); }
    // Gives the game back, as the trade's driver does with every reservation it took.
    void release(ControlledGameplayPorts::Reservation reservation)
    {
        testsupport::runTask(ports.release(std::move(reservation)));
    }

    // The helpers above use whatever ports are here, so a test can put in others and still call
    // holdGuest.
    ControlledGameplayPorts ports;
};

TEST_F(PlayerControlledGuestTest, TheGameIsHandedOverOnlyWhenNothingElseHoldsIt)
{
    // Only the token differs from the running game's identity, and that alone is enough for a
    // refusal.
    EXPECT_EQ(gameplayFailure(ports.prepareGuest(identity(QUuid::createUuid()))), GameplayCase::retired)
        << "another cartridge";
    testsupport::runTask(player->setSceneActive(false));
    EXPECT_EQ(gameplayFailure(ports.prepareGuest(identity())), GameplayCase::retired) << "in the background";
    // Back in the foreground the game can be taken, which also shows that the two refusals left
    // nothing held.
    testsupport::runTask(player->setSceneActive(true));

    holdGuest();
    EXPECT_EQ(gameplayFailure(ports.prepareGuest(identity())), GameplayCase::retired)
        << "a second guest while one is held";
}

TEST_F(PlayerControlledGuestTest, ABatterySaveIsStoredOnlyWhenProvenToBeTheHeldGames)
{
    auto [battery, proof] = madeSave(6);
    // A valid reservation and a matching proof do not suffice: without a held guest the commit is
    // refused.
    const auto unheld = reserve();
    EXPECT_EQ(gameplayFailure(ports.commitBattery(battery, proof, unheld)), GameplayCase::unprovenBattery)
        << "no game is held";
    release(unheld);
    holdGuest();

    using Edit = std::function<void(prylruntime::CompletedBatterySave&, prylruntime::CompletedGameSave&,
        ControlledGameplayPorts::Reservation&)>;
    // Each edit spoils one thing in a pair that would otherwise be accepted, so each refusal can
    // be traced to its own rule. The edits get copies, which leaves battery and proof intact for
    // the commit at the end.
    const std::vector<std::pair<std::string, Edit>> mismatches {
        { "another load", [](auto& b, auto&, auto&) { ++b.sessionGeneration; } },
        { "a proof of another load", [](auto&, auto& p, auto&) { ++p.sessionGeneration; } },
        { "a proof of another save", [this](auto&, auto& p, auto&) { p.image = madeSave(7).second.image; } },
        { "a battery older than its proof",
            [](auto& b, auto& p, auto&) { b.frameSequence = p.frameSequence - 1; } },
        { "no reservation", [](auto&, auto&, auto& r) { r.reset(); } },
        { "a cancelled reservation", [](auto&, auto&, auto& r) { r->cancel(); } },
    };
    for (const auto& [name, edit] : mismatches) {
        auto changedBattery = battery;
        auto changedProof = proof;
        const auto taken = reserve();
        // A second handle to the same reservation. reset() empties only this handle, while
        // cancel() reaches the reservation itself, so each case takes a new one and gives it back
        // through taken, which is never empty.
        auto given = taken;
        edit(changedBattery, changedProof, given);
        EXPECT_EQ(gameplayFailure(ports.commitBattery(changedBattery, changedProof, given)),
            GameplayCase::unprovenBattery)
            << name;
        release(taken);
    }
    // Read through a separate store on the same folder, so this checks what was written there and
    // not what the model remembers.
    const auto before
        = prylruntime::BatterySaveStore(supportDirectory() / "Tellurim" / "Saves").load(rom())->image;
    EXPECT_EQ(before.bytes(), gameSave(5)) << "nothing unproven was stored";

    // The unchanged pair is now accepted, so the refusals above came from the edits and did not
    // use up the held game.
    const auto reservation = reserve();
    const ControlledBatteryCommit commit
        = testsupport::runTask(ports.commitBattery(battery, proof, reservation));
    release(reservation);
    EXPECT_EQ(commit.stored.image, battery.image);
    EXPECT_EQ(prylruntime::BatterySaveStore(supportDirectory() / "Tellurim" / "Saves").load(rom())->image,
        battery.image);
}

TEST_F(PlayerControlledGuestTest, ASecondCommitOfTheSameSaveJoinsTheFirstAndAnotherSaveWaits)
{
    holdGuest();
    const auto reservation = reserve();
    auto [battery, proof] = madeSave(6);
    auto [other, otherProof] = madeSave(7);
    // Each commit runs until its first wait, the store's write off the main thread.
    auto first = ports.commitBattery(battery, proof, reservation);
    // The same save, handed in while its first commit is still running, gets that commit's result:
    // both return one commitID.
    auto joined = ports.commitBattery(battery, proof, reservation);
    // A different save is turned away with busy while the first is being written; it is not
    // queued, and has to be handed in again.
    EXPECT_EQ(gameplayFailure(ports.commitBattery(other, otherProof, reservation)), GameplayCase::busy);
    const ControlledBatteryCommit written = testsupport::runTask(std::move(first));
    EXPECT_EQ(testsupport::runTask(std::move(joined)).commitID, written.commitID);
    // The save refused before is accepted once the first commit has ended, under a new commitID.
    // Save 7 names save 6 as the one before it, which is what the first commit has just stored.
    EXPECT_NE(
        testsupport::runTask(ports.commitBattery(other, otherProof, reservation)).commitID, written.commitID)
        << "a commit after the first has ended writes again";
}

TEST_F(PlayerControlledGuestTest, TheReleasedGameStaysPausedAndACancelledReservationCapturesNothing)
{
    holdGuest();
    // Kept from the time the game is held, to ask for the boundary of this same load at the end.
    const auto identified = identity();
    auto reservation = reserve();
    reservation->cancel();
    EXPECT_EQ(gameplayFailure(ports.captureBattery(reservation)), GameplayCase::retired);
    // A cancelled reservation is given back like any other before the next one is taken.
    release(reservation);

    // A fresh reservation can capture again: cancelling ended that one reservation, not the hold
    // on the game.
    reservation = reserve();
    const auto candidate = testsupport::runTask(ports.captureBattery(reservation));
    EXPECT_EQ(candidate.romSHA1, rom());
    release(reservation);
    // Giving back the reservation frees the game's input but does not set it running again.
    const auto boundary = testsupport::runTask(
        player->session().cartridgeSaveBoundary(identified.nativeGeneration(), identified.romSHA1()));
    EXPECT_TRUE(boundary.isPaused);
    EXPECT_FALSE(boundary.hasInputReservation);
}

TEST_F(PlayerControlledGuestTest, TheHubsGameplayPortsAreBuiltForEachCallUntilTheModelIsGone)
{
    const auto gameplayPorts = PlayerModel::controlledGameplayPortsPort(player.get());
    // Replaces the ports from SetUp, so holdGuest below goes through those the hub would get.
    ports = gameplayPorts();
    holdGuest();
    player.reset();
    try {
        // The call itself throws, before there are any ports to use. The try block, in place of
        // EXPECT_THROW, lets the error's case be checked too.
        gameplayPorts();
        ADD_FAILURE() << "the ports of a model that is gone were handed out";
    } catch (const SaveReconciliationError& error) {
        EXPECT_EQ(error.errorCase(), SaveReconciliationError::Case::retired);
    }
}

TEST_F(PlayerControlledGuestTest, AModelThatIsGoneLeavesNoGameRunningUnderThePortsThatHoldIt)
{
    // Taken before the reset because identity() reads from the player.
    const auto held = identity();
    player.reset();
    try {
        // These ports were made while the model lived, so they can still be called. The refusal
        // comes from the stopped game and arrives when the task runs.
        testsupport::runTask(ports.reserve(held));
        ADD_FAILURE() << "the game of a model that is gone still answered";
    } catch (const prylruntime::EmulatorError& error) {
        EXPECT_EQ(error, prylruntime::EmulatorError(prylruntime::EmulatorError::Case::stopped));
    }
}

TEST_F(PlayerControlledGuestTest, GivingTheGameBackPausesItBeforeTheHeldGuestIsForgotten)
{
    // Hides the fixture's release helper in this test: it gives back the held game, not a
    // reservation. Each call returns a new task.
    const auto release = PlayerModel::releaseControlledHostPort(player.get());
    holdGuest();
    const auto held = identity();
    testsupport::runTask(release());
    const auto boundary = testsupport::runTask(
        player->session().cartridgeSaveBoundary(held.nativeGeneration(), held.romSHA1()));
    EXPECT_TRUE(boundary.isPaused);
    // Taking the game again succeeds only because the release has forgotten the earlier hold; a
    // second guest would be refused as retired.
    holdGuest();

    // A game that could not be paused is still held.
    testsupport::runTask(player->session().stop());
    EXPECT_THROW(testsupport::runTask(release()), prylruntime::EmulatorError);
    EXPECT_EQ(gameplayFailure(ports.prepareGuest(held)), GameplayCase::retired);

    // The callable outlives the model, and with the model gone it finishes without an error, even
    // after the failed release before.
    player.reset();
    EXPECT_NO_THROW(testsupport::runTask(release())) << "a model that is gone has nothing to give back";
}

} // namespace
} // namespace quorhost::testing
