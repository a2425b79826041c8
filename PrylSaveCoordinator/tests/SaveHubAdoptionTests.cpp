/*
 * Runs adoptNuzlockeAcquisition, by which the hub takes over a save that a nuzlocke run already
 * had the service accept, and checks when it is refused and what it changes. Tests shape
 * `receipt`, and refusal() turns the adoption's error into a value to compare. One test changes a
 * condition per table row, one holds an adoption halfway to try others against it, and one sends a
 * checkpoint to the service and adopts its receipt.
 */
#include "SaveHubPlaybackFixture.hpp"

#include "PrylSaveCoordinator/ServiceRequests.hpp"
#include "PrylServices/ServiceNuzlockeSaveIntent.hpp"

#include <gtest/gtest.h>

namespace savehubtests {
namespace {

using prylsavecoordinator::SaveReconciliationError;
using ErrorCase = SaveReconciliationError::Case;
using Sync = prylservices::GameConnectionDisplayState;

// A hub of the joined character with a nuzlocke run attached, and the acquisition the run had the service
// accept.
class SaveHubAdoptionTest : public SaveHubPlaybackTest {
protected:
    void SetUp() override
    {
        SaveHubPlaybackTest::SetUp();
        rebuild([](auto&) {});
        receipt = head;
    }

    // `change` is applied after the joined account is set, so it can override it. Both commit
    // hooks finish at once; they have to be set on each new hub, since an empty
    // afterNuzlockeSaveCommit counts as no run attached.
    void rebuild(const std::function<void(prylsavecoordinator::SaveTradeCoordinatorPorts&)>& change)
    {
        prylsavecoordinator::SaveTradeCoordinatorPorts made = playbackPorts();
        made.joinedAuthorityAccount = head.scope.accountID;
        change(made);
        hub = makeHub(made);
        hub->onStatus = [this](const std::string& status) { statuses.push_back(status); };
        hub->beforeNuzlockeSaveCommit = []() -> QCoro::Task<> { co_return; };
        hub->afterNuzlockeSaveCommit = [](pryltrade::ServiceSaveReceipt) -> QCoro::Task<> { co_return; };
    }

    // Gives nullopt when the adoption went through; exceptions of another type escape and fail the
    // test. The image handed over is fixed, so an adoption meant to succeed needs a receipt for
    // image(6).
    std::optional<ErrorCase> refusal()
    {
        try {
            testsupport::runTask(hub->adoptNuzlockeAcquisition(receipt, image(6)));
        } catch (const SaveReconciliationError& error) {
            return error.errorCase();
        }
        return std::nullopt;
    }

    pryltrade::ServiceSaveReceipt receipt;
};

class SaveHubAdoptionGuardTest;

// `arrange` changes one thing about the common starting state, and `refused` is the case that must
// come of it.
struct AdoptionGuard {
    const char* name;
    std::function<void(SaveHubAdoptionGuardTest&)> arrange;
    ErrorCase refused;
};

class SaveHubAdoptionGuardTest : public SaveHubAdoptionTest {
public:
    static std::vector<AdoptionGuard> guards()
    {
        return {
            { "no nuzlocke run attached", [](auto& t) { t.hub->afterNuzlockeSaveCommit = nullptr; },
                ErrorCase::localRecoveryRequired },
            { "another account's receipt", [](auto& t) { t.receipt.scope.accountID = "another-account"; },
                ErrorCase::localRecoveryRequired },
            { "a trade screen shown", [](auto& t) { t.tradeScreen = QUuid::createUuid(); },
                ErrorCase::localRecoveryRequired },
            { "saves offline", [](auto& t) { t.reach(Path::unsatisfied, Policy::offline); },
                ErrorCase::localRecoveryRequired },
            { "another player's receipt", [](auto& t) { t.receipt.scope.playerID = "another-player"; },
                ErrorCase::retired },
            { "another cartridge's receipt", [](auto& t) { t.receipt.scope.romSHA1 = std::string(40, 'b'); },
                ErrorCase::retired },
            { "no admission and no new campaign", [](auto& t) { t.hub->setAdmission(std::nullopt); },
                ErrorCase::retired },
        };
    }
};

TEST_F(SaveHubAdoptionGuardTest, AnAcquisitionIsRefusedUnlessTheHubIsQuietAndItIsThisGamesChangingNothing)
{
    for (const AdoptionGuard& guard : guards()) {
        SCOPED_TRACE(guard.name);
        // The rows share one fixture, so what an earlier row may have changed is put back first.
        // Otherwise the trade screen created by the third row would still be there in the fourth.
        rebuild([](auto&) {});
        receipt = head;
        tradeScreen.reset();
        reach(Path::satisfied, Policy::online);
        hub->setAdmission(admitted(head));
        guard.arrange(*this);
        // Taken after `arrange`, because the last row clears the admission itself and must find it
        // still empty.
        const std::optional<prylsavecoordinator::ReconciledSaveSession> before = hub->admission();
        EXPECT_EQ(refusal(), guard.refused);
        EXPECT_EQ(hub->revision(), 0u);
        EXPECT_FALSE(hub->nuzlockeAcquisitionInProgress());
        EXPECT_EQ(hub->admission(), before);
    }
}

TEST_F(SaveHubAdoptionTest, OneAdoptionAtATimeAndGameStartWaitsItOut)
{
    hub->setAdmission(admitted(head));
    // The foreign player ID makes the held adoption end in a refusal, so the revision is still 0
    // after it has run on.
    receipt.scope.playerID = "another-player";
    holdingIdentity = true;
    // The lambda takes the hub and the receipt as parameters, which a coroutine copies into its
    // frame; captures would be gone once this temporary lambda is destroyed.
    QCoro::Task<> first = [](auto on, auto taken) -> QCoro::Task<> {
        try {
            co_await on->adoptNuzlockeAcquisition(taken, image(6));
        } catch (const std::exception&) {
        }
    }(hub, receipt);
    ASSERT_TRUE(hub->nuzlockeAcquisitionInProgress());
    EXPECT_EQ(refusal(), ErrorCase::localRecoveryRequired);
    EXPECT_FALSE(testsupport::runTask(hub->prepareForPlayback())) << "no game start during an adoption";
    EXPECT_FALSE(hub->automaticRetryDue());
    holdingIdentity = false;
    ASSERT_TRUE(testsupport::waitUntil([&] { return !hub->nuzlockeAcquisitionInProgress(); }));
    EXPECT_EQ(identities, 1) << "the refused game start asked nothing";
    EXPECT_EQ(hub->revision(), 0u);
}

TEST_F(SaveHubAdoptionTest, TheCheckpointOnTheAdmittedHeadBecomesTheAdmittedSave)
{
    hub->setAdmission(admitted(head));
    testsupport::runTask(hub->suspendForBackground());
    ASSERT_TRUE(testsupport::runTask(hub->prepareForPlayback()));
    const prylsavecoordinator::ReconciledSaveSession previous = *hub->admission();
    const prylservices::ServiceNuzlockeSaveIntent run(
        head.scope.accountID, red.id, rom(), std::string(32, '9'), 6, image(6), previous.head);
    // std::get throws when the service did not accept the action, which ends the test before
    // anything is adopted.
    receipt = std::get<pryltrade::ServiceSaveReply::Accepted>(
        testsupport::runTask(
            prylsavecoordinator::sendSaveAction(services->saves(), run.action(previous.sessionID)))
            .state)
                  .receipt;
    // Read just before the adoption, so that the game start does not count towards the single step
    // expected.
    const std::uint64_t revision = hub->revision();

    ASSERT_EQ(refusal(), std::nullopt);
    ASSERT_TRUE(hub->admission());
    EXPECT_EQ(hub->admission()->head, receipt);
    EXPECT_NE(hub->admission()->sessionID, previous.sessionID);
    EXPECT_EQ(hub->revision(), revision + 1);
    EXPECT_EQ(store->load(rom())->image.bytes(), image(6));
    EXPECT_EQ(hub->managedReadySelection(), game);
    EXPECT_EQ(services->gameConnectionState(), Sync::online);
    EXPECT_FALSE(hub->nuzlockeAcquisitionInProgress());
    EXPECT_TRUE(hub->canStartOrdinaryAutosave(game.token, rom())) << "watched from the adopted save";
}

} // namespace
} // namespace savehubtests
