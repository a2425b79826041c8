#include "PrylSaveCoordinator/tests/RegionalRefreshFixture.hpp"

#include "PrylSaveCoordinator/controlled/ControlledGameplayError.hpp"
#include "PrylTrade/ledger/ServiceSaveError.hpp"

#include <QTimer>

#include <gtest/gtest.h>

namespace prylsavecoordinator {
namespace {

using RegionalInventoryRefreshTest = fixtures::RegionalRefreshTest;

constexpr std::size_t instanceRowBytes = 48;

TEST_F(
    RegionalInventoryRefreshTest, SavesTheChangedHoldingsUploadsThemThroughTheJournalAndInstallsTheirManifest)
{
    installPolicy();
    ASSERT_EQ(servedHoldings(), 2u);
    moveInOne();

    const ReconciledSaveSession refreshed = testsupport::runTask(runRefresh());

    EXPECT_EQ(refreshed, hub);
    EXPECT_EQ(refreshed.head.revision, 2);
    EXPECT_EQ(refreshed.head.counter, enrolled.counter + 1);
    EXPECT_EQ(head(), 2);
    EXPECT_EQ(servedHoldings(), 3u) << "the fake's manifest does not follow the uploaded save";
    const auto stored = store->load(rom);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->image.digest(), refreshed.head.digest);
    EXPECT_EQ(acknowledged, std::vector { refreshed.head.digest });
    const auto journaled = testsupport::runTask(ordinary->load(owner));
    ASSERT_TRUE(journaled);
    EXPECT_FALSE(journaled->isPending());
    EXPECT_EQ(journaled->acceptedReceipt, refreshed.head);
    EXPECT_TRUE(controller->isCurrent());
    EXPECT_FALSE(controller->inventoryRefreshRequired());
    EXPECT_EQ(applied.back()->policy().importedInstances().size(), 3 * instanceRowBytes);
    EXPECT_FALSE(refresh->isBusy());
}

TEST_F(RegionalInventoryRefreshTest, ASaveThatDoesNotProveItselfIsNeitherStoredNorUploaded)
{
    struct Case {
        const char* name;
        std::function<void(prylruntime::CompletedGameSave&, std::vector<std::uint8_t>&)> tamper;
    };
    const std::vector<Case> cases {
        { "a counter other than the head's plus one",
            [this](prylruntime::CompletedGameSave& saved, std::vector<std::uint8_t>& bytes) {
                bytes = game.save(profile(), enrolled.counter + 2);
                saved.image = profile().validate(bytes);
            } },
        { "completed before the recovery began",
            [](prylruntime::CompletedGameSave& saved, std::vector<std::uint8_t>&) {
                saved.frameSequence = 1;
            } },
        { "battery bytes other than the game's save",
            [](prylruntime::CompletedGameSave&, std::vector<std::uint8_t>& bytes) { bytes[20] ^= 1; } },
    };
    const fixtures::RegionalGame admittedGame = game;
    for (const Case& tampered : cases) {
        SCOPED_TRACE(tampered.name);
        game = admittedGame;
        pending.reset();
        recoverySteps = 0;
        installPolicy();
        moveInOne();
        tamper = tampered.tamper;
        try {
            testsupport::runTask(runRefresh());
            ADD_FAILURE() << "the refresh went on";
        } catch (const ControlledGameplayError& error) {
            EXPECT_EQ(error.errorCase(), GameplayCase::invalidSaveProof);
        }
        EXPECT_FALSE(store->load(rom));
        EXPECT_FALSE(testsupport::runTask(ordinary->load(owner)));
        EXPECT_EQ(head(), 1);
        EXPECT_FALSE(controller->isCurrent());
        EXPECT_FALSE(refresh->isBusy());
    }
}

TEST_F(RegionalInventoryRefreshTest, AnUnresolvedUploadStopsTheRefreshBeforeTheGameIsDriven)
{
    installPolicy();
    moveInOne();
    testsupport::runTask(ordinary->prepare(upload(enrolled, 2), owner, std::nullopt));
    try {
        testsupport::runTask(runRefresh());
        ADD_FAILURE() << "the refresh went on";
    } catch (const SaveReconciliationError& error) {
        EXPECT_EQ(error.errorCase(), SaveReconciliationError::Case::localRecoveryRequired);
    }
    EXPECT_EQ(recoverySteps, 0);
    EXPECT_FALSE(controller->inventoryRefreshRequired()) << "the policy was not withdrawn";
    EXPECT_EQ(head(), 1);
}

TEST_F(RegionalInventoryRefreshTest, ASecondRunWhileOneWaitsIsRefusedAsBusyAndLeavesTheFirstToFinish)
{
    installPolicy();
    moveInOne();
    QCoro::Task<ReconciledSaveSession> first = runRefresh();
    ASSERT_TRUE(refresh->isBusy());
    try {
        testsupport::runTask(runRefresh());
        ADD_FAILURE() << "the second run was not refused";
    } catch (const pryltrade::ServiceSaveError& error) {
        EXPECT_EQ(error.errorCase(), pryltrade::ServiceSaveError::Case::busy);
    }
    EXPECT_EQ(testsupport::runTask(std::move(first)).head.revision, 2);
    EXPECT_TRUE(controller->isCurrent());
}

TEST_F(RegionalInventoryRefreshTest, RetiringDuringTheManifestRequestCancelsItAndWithdrawsThePolicy)
{
    installPolicy();
    moveInOne();
    // The request leaves as soon as the save is acknowledged; the retirement comes before its answer.
    RegionalPolicySession retiring = session();
    retiring.acknowledgeBatterySave = [this, acknowledge = retiring.acknowledgeBatterySave](
                                          std::string digest, std::uint64_t of) -> QCoro::Task<> {
        co_await acknowledge(std::move(digest), of);
        QTimer::singleShot(0, [this] { refresh->retire(); });
    };
    refresh = std::make_shared<RegionalInventoryRefresh>(retiring, controller, ordinary, ports());
    try {
        testsupport::runTask(runRefresh());
        ADD_FAILURE() << "the refresh went on";
    } catch (const pryltrade::ServiceSaveError& error) {
        EXPECT_EQ(error.errorCase(), pryltrade::ServiceSaveError::Case::cancelled);
    }
    EXPECT_FALSE(refresh->isBusy());
    EXPECT_FALSE(controller->isCurrent());
    // The save itself went through: stored, accepted and acknowledged.
    EXPECT_EQ(head(), 2);
    EXPECT_EQ(hub->head.revision, 2);
    EXPECT_EQ(acknowledged.size(), 1u);
}

} // namespace
} // namespace prylsavecoordinator
