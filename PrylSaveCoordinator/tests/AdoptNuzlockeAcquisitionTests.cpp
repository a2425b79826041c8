/*
 * Runs adoptNuzlockeAcquisition against the fixture's service, journal and battery store, and
 * checks what is left behind when it succeeds, refuses, is retired or is called twice. The
 * fixtures first make a receipt and a matching image; adopt then passes the members as they stand,
 * so a test arranges a case by changing them before the call. The retain callback is where the
 * battery is replaced: tests step in just before the write through beforeRetain, and read
 * expectedDigests to see whether it was reached.
 */
#include "ReconciliationFixture.hpp"

#include "PrylServices/ServiceNuzlockeSaveIntent.hpp"
#include "PrylTrade/ledger/ServiceSaveError.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace savecoordinatortests {
namespace {

using namespace prylsavecoordinator;
using pryltrade::ServiceSaveAction;
using pryltrade::ServiceSaveError;
using pryltrade::ServiceSaveReply;
using ErrorCase = SaveReconciliationError::Case;
using Phase = pryltradestorage::TradeJournalPhase;

// A nuzlocke run's save accepted by the service and adopted into the battery store through the store's
// own authoritative retain.
class NuzlockeAcquisitionTest : public ReconciliationTest {
protected:
    void SetUp() override
    {
        ReconciliationTest::SetUp();
        retain = [this](auto replacement, auto permit,
                     std::optional<std::string> expected) -> QCoro::Task<prylruntime::LoadedBatterySave> {
            // Recorded before the hook runs, so an empty list proves that retain was never
            // entered, even when the hook or the store throws.
            expectedDigests.push_back(expected);
            if (beforeRetain)
                beforeRetain();
            co_return store.retainAuthoritative(*replacement, *permit, expected);
        };
    }

    ReconciledSaveSession adopt()
    {
        return testsupport::runTask(
            reconciliation->adoptNuzlockeAcquisition(receipt, acquired, selection, player, previous, retain));
    }

    // Catches just the named error type; anything else escapes and fails the test, and no error
    // gives nullopt.
    template <typename Error> std::optional<Error> failure()
    {
        try {
            adopt();
        } catch (const Error& error) {
            return error;
        }
        return std::nullopt;
    }

    // Takes campaign and lineage from the receipt, so the receipt has to be set first. The account
    // id is a parameter so that a test can name the same player under another ledger account.
    pryltradestorage::TradeJournalSnapshot reservation(const std::string& accountID, Phase phase) const
    {
        pryltradestorage::TradeJournalSnapshot snapshot;
        snapshot.scope = pryltradestorage::TradeJournalScope::make(
            accountID, origin, prefix, red.id, rom, receipt.scope.campaignID, receipt.scope.lineage);
        snapshot.phase = phase;
        return snapshot;
    }

    pryltrade::ServiceSaveReceipt receipt;
    Bytes acquired;
    // The admission the receipt must follow; empty for the run's first save.
    std::optional<ReconciledSaveSession> previous;
    SaveReconciliation::RetainBattery retain;
    std::function<void()> beforeRetain;
    // One entry for each entry into retain: the digest the adoption expects of the battery it is
    // about to replace.
    std::vector<std::optional<std::string>> expectedDigests;
};

// The run's first save is the campaign's enrolment; nothing was admitted before it.
class FirstAcquisitionTest : public NuzlockeAcquisitionTest {
protected:
    FirstAcquisitionTest() { playedOnline = false; }

    void SetUp() override
    {
        NuzlockeAcquisitionTest::SetUp();
        receipt = enrolled;
        acquired = image(1);
        // The enrolment is what the run's own upload makes of its first save.
        prylservices::ServiceNuzlockeSaveIntent(
            enrolled.scope.accountID, red.id, rom, operationID(1), 1, acquired, std::nullopt)
            .validate(receipt);
    }
};

// A run's save uploaded as an online checkpoint on the head that was admitted.
class CheckpointAcquisitionTest : public NuzlockeAcquisitionTest {
protected:
    void SetUp() override
    {
        NuzlockeAcquisitionTest::SetUp();
        // A full reconcile admits the head, and the checkpoint is then uploaded in that session,
        // so the service's head is already the new receipt when adoption starts.
        previous = reconcile();
        selection = previous->selection;
        acquired = image(3);
        const prylservices::ServiceNuzlockeSaveIntent run(
            previous->head.scope.accountID, red.id, rom, operationID(900), 3, acquired, previous->head);
        receipt = reply<ServiceSaveReply::Accepted>(run.action(previous->sessionID)).receipt;
        run.validate(receipt);
        // The reconcile above told states and sent actions of its own; clearing both lets the
        // tests see only what the adoption does.
        told.clear();
        sent = 0;
    }
};

TEST_F(FirstAcquisitionTest, TheEnrolmentReplacesTheBatteryAndASessionIsAdmittedWithoutReloadingTheGame)
{
    const std::string replaced = store.load(rom).value().image.digest();
    const std::uint64_t running = generation();
    const ReconciledSaveSession ready = adopt();
    EXPECT_EQ(ready.head, enrolled);
    EXPECT_EQ(ready.selection, selection);
    EXPECT_EQ(ready.presence, presence);
    EXPECT_EQ(battery(), acquired);
    EXPECT_EQ(expectedDigests, std::vector<std::optional<std::string>> { replaced });
    EXPECT_EQ(generation(), running) << "the running game is not touched";
    EXPECT_TRUE(rebound.empty());
    EXPECT_EQ(told,
        (std::vector<State> { { State::Inspecting {} }, { State::Downloading {} }, { State::Restoring {} },
            { State::Connecting {} }, { State::Beginning {} }, { State::Ready { ready } } }));
    EXPECT_EQ(reconciliation->permit(), nullptr);
    EXPECT_FALSE(reconciliation->isOccupied());

    const pryltrade::ServiceSaveIntent next = upload(ready.head, 2);
    EXPECT_NO_THROW(reply<ServiceSaveReply::Accepted>(next.uploadAction(ready.sessionID)))
        << "the session is the service's";
}

TEST_F(CheckpointAcquisitionTest, TheCheckpointOnTheAdmittedHeadIsAdopted)
{
    const ReconciledSaveSession ready = adopt();
    EXPECT_EQ(ready.head, receipt);
    EXPECT_EQ(ready.head.revision, previous->head.revision + 1);
    EXPECT_NE(ready.sessionID, previous->sessionID);
    EXPECT_EQ(battery(), acquired);
    EXPECT_EQ(reconciliation->state(), (State { State::Ready { ready } }));
    EXPECT_EQ(reconciliation->permit(), nullptr);
}

TEST_F(CheckpointAcquisitionTest, AReceiptThatIsNotTheNextHeadIsRefusedChangingNothing)
{
    const pryltrade::ServiceSaveReceipt next = receipt;
    const ReconciledSaveSession admitted = *previous;
    // The first ten cases spoil the tie between the receipt and the admission, the last one that
    // between receipt and image. If the admitted head were at revision 7, a receipt of revision 8
    // on base 7 would follow it, while 9 on 7 or 8 on 6 would not. A head at the largest 64-bit
    // revision has no successor at all.
    const std::vector<std::pair<std::string, std::function<void()>>> cases {
        { "a revision skipped", [&] { ++receipt.revision; } },
        { "another base revision", [&] { --receipt.baseRevision; } },
        { "no base digest", [&] { receipt.baseDigest.reset(); } },
        { "another campaign", [&] { receipt.scope.campaignID = std::string(32, 'c'); } },
        { "a trade delivery", [&] { receipt.tradeID = std::string(32, 't'); } },
        { "an enrolment", [&] { receipt.purpose = pryltrade::ServiceSavePurpose::enrollment; } },
        { "an admission of another cartridge generation", [&] { ++previous->selection.generation; } },
        { "an admission of another credential", [&] { ++previous->account.credentialRevision; } },
        { "an admitted head at the last revision",
            [&] { previous->head.revision = std::numeric_limits<std::int64_t>::max(); } },
        { "no admission", [&] { previous.reset(); } },
        { "an image that is not the receipt's", [&] { acquired = image(10); } },
    };
    for (const auto& [name, arrange] : cases) {
        SCOPED_TRACE(name);
        arrange();
        // Read after arranging. That it stays the same shows the refusal came before the operation
        // took an epoch, unlike the refusals of beginEnrolledSave.
        const std::uint64_t epoch = reconciliation->epoch();
        EXPECT_THROW(adopt(), std::exception);
        EXPECT_EQ(reconciliation->epoch(), epoch);
        EXPECT_TRUE(told.empty());
        EXPECT_FALSE(reconciliation->isOccupied());
        EXPECT_EQ(sent, 0);
        receipt = next;
        previous = admitted;
        acquired = image(3);
    }
    // With the inputs restored the same adoption succeeds, so the refusals came from the arranged
    // changes and left nothing behind that blocks it.
    EXPECT_EQ(failure<SaveReconciliationError>(), std::nullopt) << "the next head itself is adopted";
}

TEST_F(FirstAcquisitionTest, ALaterRevisionWithoutAnAdmissionIsRefused)
{
    // Without an admitted head only a first revision can be taken, so revision 2 is refused
    // whether it claims to be an enrolment or a checkpoint.
    for (const auto purpose :
        { pryltrade::ServiceSavePurpose::enrollment, pryltrade::ServiceSavePurpose::onlineCheckpoint }) {
        receipt = enrolled;
        receipt.revision = 2;
        receipt.purpose = purpose;
        EXPECT_EQ(failure<SaveReconciliationError>(), SaveReconciliationError(ErrorCase::invalidReply));
    }
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(reconciliation->epoch(), 0U);
}

TEST_F(FirstAcquisitionTest, AnythingUnsettledOrAMovedHeadIsHeldBeforeTheBatteryIsWritten)
{
    // The cases run in order on one service and journal. The moved head is not put back, so it is
    // still moved in the last case; localRecoveryRequired there rather than invalidReply means the
    // unsettled upload is found before the head is refused.
    const std::vector<std::tuple<std::string, std::function<void()>, ErrorCase>> cases {
        { "a committed reservation of the player under another account identifier",
            [&] { reservations = { reservation("another-account", Phase::committed) }; },
            ErrorCase::recoveryRequired },
        { "the ledger answering for another credential",
            [&] {
                // Passes the action on and alters just the credential revision of the answer, so
                // the reply is otherwise the ledger's own.
                trade = [this](pryltrade::ServiceLedgerTradeAction action)
                    -> QCoro::Task<pryltrade::ServiceLedgerTradeReply> {
                    auto answer = co_await sendLedgerTradeAction(ledger, std::move(action));
                    ++answer.credentialRevision;
                    co_return answer;
                };
            },
            ErrorCase::recoveryRequired },
        { "the service's head moved on",
            [&] { reply<ServiceSaveReply::Accepted>(upload(enrolled, 4).uploadAction(sessionID)); },
            ErrorCase::invalidReply },
        { "an ordinary upload unsettled", [&] { journal->prepare(upload(enrolled, 3), owner, std::nullopt); },
            ErrorCase::localRecoveryRequired },
    };
    for (const auto& [name, arrange, expected] : cases) {
        SCOPED_TRACE(name);
        arrange();
        const Bytes stored = battery();
        EXPECT_EQ(failure<SaveReconciliationError>(), SaveReconciliationError(expected));
        EXPECT_EQ(heldMessage(), reconnect) << "adopting never sends the game to trade recovery";
        EXPECT_TRUE(expectedDigests.empty()) << "nothing is retained";
        EXPECT_EQ(battery(), stored);
        EXPECT_FALSE(reconciliation->isOccupied());
        EXPECT_EQ(reconciliation->permit(), nullptr);
        // Undoes the first two cases: no reservations, and a trade port that forwards answers
        // unchanged.
        reservations.clear();
        trade = [this](pryltrade::ServiceLedgerTradeAction action) {
            return sendLedgerTradeAction(ledger, std::move(action));
        };
    }
}

TEST_F(FirstAcquisitionTest, FinishedOrForeignReservationsDoNotHoldTheAdoption)
{
    // A committed reservation under this same account id holds the adoption; collected and
    // released are finished phases and must not.
    reservations = { reservation("another-account", Phase::collected),
        reservation("another-account", Phase::released) };
    pryltradestorage::TradeJournalSnapshot elsewhere
        = reservation(enrolled.scope.accountID, Phase::committed);
    // Committed and under the player's own account, but on another server, so the origin alone
    // makes it foreign.
    elsewhere.scope.origin = "https://other.example.com";
    reservations.push_back(elsewhere);
    EXPECT_NO_THROW(adopt());
    EXPECT_EQ(battery(), acquired);
}

TEST_F(FirstAcquisitionTest, RetiringWhileTheImageIsRetainedRevokesThePermitBeforeItIsWritten)
{
    const Bytes stored = battery();
    // Retires at the last moment before the store writes: the permit has been issued but not yet
    // used, so the write itself must be what fails.
    beforeRetain = [this] { reconciliation->retire(); };
    EXPECT_THROW(adopt(), prylruntime::AuthoritativeRestoreError);
    EXPECT_EQ(battery(), stored) << "the revoked permit refused the write";
    EXPECT_EQ(reconciliation->state(), (State { State::Idle {} }));
    EXPECT_EQ(reconciliation->permit(), nullptr);
    EXPECT_FALSE(reconciliation->isOccupied());
}

TEST_F(FirstAcquisitionTest, ASecondCallWhileTheImageIsRetainedIsBusy)
{
    std::optional<ServiceSaveError> second;
    // Runs inside the first adoption, so the second call finds it still occupied. Its error is
    // caught here, or it would travel out through retain and end the first adoption too.
    beforeRetain = [&] {
        try {
            testsupport::runTask(reconciliation->adoptNuzlockeAcquisition(
                receipt, acquired, selection, player, previous, retain));
        } catch (const ServiceSaveError& refused) {
            second = refused;
        }
    };
    const ReconciledSaveSession ready = adopt();
    EXPECT_EQ(second, ServiceSaveError(ServiceSaveError::Case::busy));
    EXPECT_EQ(reconciliation->state(), (State { State::Ready { ready } }));
}

} // namespace
} // namespace savecoordinatortests
