/*
 * Takes a changed inventory through a whole refresh: the game is made to save, the save is stored
 * and uploaded through the journal, and the manifest of the new holdings is installed. Each test
 * first installs a policy and then moves one Pokémon in, since the refresh starts from a policy
 * whose holdings no longer match. The failing cases then look at the store, the journal and the
 * service's head to show how far the refresh got.
 */
#include "PrylSaveCoordinator/tests/RegionalRefreshFixture.hpp"

#include "PrylSaveCoordinator/controlled/ControlledGameplayError.hpp"
#include "PrylTrade/ledger/ServiceSaveError.hpp"

#include <QTimer>

#include <gtest/gtest.h>

namespace prylsavecoordinator {
namespace {

using RegionalInventoryRefreshTest = fixtures::RegionalRefreshTest;

// `importedInstances` is a flat run of bytes with one row for each holding, so three holdings take
// 144 bytes.
constexpr std::size_t instanceRowBytes = 48;

TEST_F(
    RegionalInventoryRefreshTest, SavesTheChangedHoldingsUploadsThemThroughTheJournalAndInstallsTheirManifest)
{
    device->installPolicy();
    ASSERT_EQ(device->servedHoldings(), 2u);
    device->moveInOne();

    const ReconciledSaveSession refreshed = testsupport::runTask(device->runRefresh());

    // The caller's result and the session kept by the hub have to be the same, or later work would
    // build on an old head.
    EXPECT_EQ(refreshed, device->hub);
    EXPECT_EQ(refreshed.head.revision, 2);
    EXPECT_EQ(refreshed.head.counter, enrolled.counter + 1);
    EXPECT_EQ(head(), 2);
    EXPECT_EQ(device->servedHoldings(), 3u) << "the fake's manifest does not follow the uploaded save";
    const auto stored = device->store.load(rom);
    ASSERT_TRUE(stored);
    // The disk, the service's head and the acknowledgement below all have to name the same digest;
    // a difference would mean that one of them holds another save.
    EXPECT_EQ(stored->image.digest(), refreshed.head.digest);
    EXPECT_EQ(device->acknowledged, std::vector { refreshed.head.digest });
    const auto journaled = testsupport::runTask(device->ordinary->load(owner));
    ASSERT_TRUE(journaled);
    // The entry remains in the journal after the upload; what settles it is the accepted receipt.
    EXPECT_FALSE(journaled->isPending());
    EXPECT_EQ(journaled->acceptedReceipt, refreshed.head);
    EXPECT_TRUE(device->controller->isCurrent());
    EXPECT_FALSE(device->controller->inventoryRefreshRequired());
    EXPECT_EQ(device->applied.back()->policy().importedInstances().size(), 3 * instanceRowBytes);
    EXPECT_FALSE(device->refresh->isBusy());
}

TEST_F(RegionalInventoryRefreshTest, ASaveThatDoesNotProveItselfIsNeitherStoredNorUploaded)
{
    struct Case {
        const char* name;
        // Alters the completed save and the battery bytes before the refresh checks them, so each
        // case breaks one part of the proof.
        std::function<void(prylruntime::CompletedGameSave&, std::vector<std::uint8_t>&)> tamper;
    };
    const auto& profile = fixtures::RegionalRefreshDevice::profile();
    const std::vector<Case> cases {
        { "a counter other than the head's plus one",
            [&](prylruntime::CompletedGameSave& saved, std::vector<std::uint8_t>& bytes) {
                // Bytes and image are replaced together and agree with each other, which leaves
                // the counter, two past the head's instead of one, as the only fault.
                bytes = device->game.save(profile, enrolled.counter + 2);
                saved.image = profile.validate(bytes);
            } },
        { "completed before the recovery began",
            [](prylruntime::CompletedGameSave& saved, std::vector<std::uint8_t>&) {
                saved.frameSequence = 1;
            } },
        { "battery bytes other than the game's save",
            [](prylruntime::CompletedGameSave&, std::vector<std::uint8_t>& bytes) { bytes[20] ^= 1; } },
    };
    for (const Case& tampered : cases) {
        SCOPED_TRACE(tampered.name);
        // The cases share one folder and one service. Each therefore relies on the one before
        // having stored nothing and left the head at revision 1.
        device.emplace(account, http, clock, folder.path(), admittedOnEnrolled(), red.regionRevision);
        device->installPolicy();
        device->moveInOne();
        // Set after `emplace`, which builds a new device and would discard a tamper set earlier.
        device->tamper = tampered.tamper;
        try {
            testsupport::runTask(device->runRefresh());
            ADD_FAILURE() << "the refresh went on";
        } catch (const ControlledGameplayError& error) {
            EXPECT_EQ(error.errorCase(), GameplayCase::invalidSaveProof);
        }
        // The checks go through the stages in order: nothing on disk, nothing in the journal,
        // nothing at the service. The old policy is gone all the same.
        EXPECT_FALSE(device->store.load(rom));
        EXPECT_FALSE(testsupport::runTask(device->ordinary->load(owner)));
        EXPECT_EQ(head(), 1);
        EXPECT_FALSE(device->controller->isCurrent());
        EXPECT_FALSE(device->refresh->isBusy());
    }
}

TEST_F(RegionalInventoryRefreshTest, AnUnresolvedUploadStopsTheRefreshBeforeTheGameIsDriven)
{
    device->installPolicy();
    device->moveInOne();
    // Prepared but never sent, so the journal holds a pending entry when the refresh begins.
    testsupport::runTask(device->ordinary->prepare(upload(enrolled, 2), owner, std::nullopt));
    try {
        testsupport::runTask(device->runRefresh());
        ADD_FAILURE() << "the refresh went on";
    } catch (const SaveReconciliationError& error) {
        EXPECT_EQ(error.errorCase(), SaveReconciliationError::Case::localRecoveryRequired);
    }
    // No recovery step was taken, so the game was not made to save over a state whose upload is
    // still open.
    EXPECT_EQ(device->recoverySteps, 0);
    EXPECT_FALSE(device->controller->inventoryRefreshRequired()) << "the policy was not withdrawn";
    EXPECT_EQ(head(), 1);
}

TEST_F(RegionalInventoryRefreshTest, ASecondRunWhileOneWaitsIsRefusedAsBusyAndLeavesTheFirstToFinish)
{
    device->installPolicy();
    device->moveInOne();
    // A QCoro task starts running when it is created, so the refresh is already busy before anyone
    // awaits it. `first` is kept so that it can be run to its end below.
    QCoro::Task<ReconciledSaveSession> first = device->runRefresh();
    ASSERT_TRUE(device->refresh->isBusy());
    try {
        testsupport::runTask(device->runRefresh());
        ADD_FAILURE() << "the second run was not refused";
    } catch (const pryltrade::ServiceSaveError& error) {
        EXPECT_EQ(error.errorCase(), pryltrade::ServiceSaveError::Case::busy);
    }
    EXPECT_EQ(testsupport::runTask(std::move(first)).head.revision, 2);
    EXPECT_TRUE(device->controller->isCurrent());
}

TEST_F(RegionalInventoryRefreshTest, RetiringDuringTheManifestRequestCancelsItAndWithdrawsThePolicy)
{
    device->installPolicy();
    device->moveInOne();
    // The request leaves as soon as the save is acknowledged; the retirement comes before its answer.
    RegionalPolicySession retiring = device->session();
    // The original callback is copied into the capture before the member is assigned; calling the
    // member instead would make the lambda call itself.
    retiring.acknowledgeBatterySave = [this, acknowledge = retiring.acknowledgeBatterySave](
                                          std::string digest, std::uint64_t of) -> QCoro::Task<> {
        co_await acknowledge(std::move(digest), of);
        // A zero timer fires only when control returns to the event loop, so the refresh can go on
        // to send its request before it is retired.
        QTimer::singleShot(0, [this] { device->refresh->retire(); });
    };
    // Only the refresh is replaced. It works with the same controller and journal, so the policy
    // installed above is still the one to be withdrawn.
    device->refresh = std::make_shared<RegionalInventoryRefresh>(
        retiring, device->controller, device->ordinary, device->ports());
    try {
        testsupport::runTask(device->runRefresh());
        ADD_FAILURE() << "the refresh went on";
    } catch (const pryltrade::ServiceSaveError& error) {
        EXPECT_EQ(error.errorCase(), pryltrade::ServiceSaveError::Case::cancelled);
    }
    EXPECT_FALSE(device->refresh->isBusy());
    EXPECT_FALSE(device->controller->isCurrent());
    // The save itself went through: stored, accepted and acknowledged.
    EXPECT_EQ(head(), 2);
    // Cancelling the manifest request does not undo the upload: the hub keeps the new head even
    // though no policy is in force.
    EXPECT_EQ(device->hub->head.revision, 2);
    EXPECT_EQ(device->acknowledged.size(), 1u);
}

} // namespace
} // namespace prylsavecoordinator
