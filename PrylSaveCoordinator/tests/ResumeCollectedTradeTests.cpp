/*
 * Checks how a save delivered by a collected trade goes back online through resumeCollectedTrade,
 * and which change at which point stops it. The run awaits a series of ports; the waits list
 * records their names, and the during hook lets a test act while a given port is being awaited.
 * The alter hooks, battery and others change what the ports answer. The resume helper expects a
 * session and refused yields the reason of the failure, so most tests set one hook or value and
 * compare that reason.
 */
#include "PrylSaveCoordinator/tests/CollectedTradeFixture.hpp"

#include "PrylTrade/ledger/ServiceSaveError.hpp"

#include <gtest/gtest.h>

namespace prylsavecoordinator::resumecollectedtests {
namespace {

using collectedfixtures::CollectedTradeTest;
using pryltrade::ServiceSaveError;
using pryltrade::ServiceSaveReply;
using State = SaveReconciliation::State;

TEST_F(CollectedTradeTest, TheDeliveredSaveGoesOnlineInANewSession)
{
    const ReconciledSaveSession resumed = resume();
    // Selection, account and presence carry over from the earlier session, while the head is the
    // trade's settled receipt and the session id is new.
    EXPECT_EQ(resumed.selection, session->selection());
    EXPECT_EQ(resumed.account, session->account);
    EXPECT_EQ(resumed.presence, session->presence());
    EXPECT_EQ(resumed.head, settlement->receipt);
    EXPECT_EQ(resumed.head, fake.ledger().current(gary.player()));
    EXPECT_EQ(resumed.sessionID.size(), 32u);
    EXPECT_NE(resumed.sessionID, session->sessionID);
    EXPECT_EQ(told,
        (std::vector<State> {
            { State::Inspecting {} }, { State::Beginning {} }, { State::Ready { resumed } } }));
    // The order is part of the contract tested here. Identity is read at the start, again once the
    // battery digest is known, and a last time after the session request, so a swap during either
    // stretch can still be noticed.
    EXPECT_EQ(waits,
        (std::vector<std::string> { "identity", "loadTradeJournal", "inspectJournal", "trade",
            "batteryDigest", "identity", "save", "identity" }));
    EXPECT_FALSE(reconciliation->isOccupied());
    EXPECT_TRUE(lease->reservation->isActive());
}

TEST_F(CollectedTradeTest, ALiveBaselineMustOwnTheVeryLease)
{
    const RecoveredTradeSession owned = heldLive(lease);
    EXPECT_EQ(resume(*settlement, owned).head, settlement->receipt);
    // The second lease is held at the very same frame, yet it is refused: the baseline has to own
    // this lease object, and an equal one does not do.
    EXPECT_EQ(refused(*settlement, heldLive(heldAt(lease->boundary.frameSequence))), Reason::invalidReply);
}

TEST_F(CollectedTradeTest, TheGameMustBeHeldAtOrAfterTheBatteryWriteSettled)
{
    // One frame before the battery write completed is too early. Empty waits show that this is
    // decided before any port is asked. The interference test below holds the game at exactly the
    // completed frame and gets past this check.
    lease = heldAt(settlement->completion->battery.completed.frameSequence - 1);
    EXPECT_EQ(refused(), Reason::invalidReply);
    EXPECT_TRUE(waits.empty());
}

TEST_F(CollectedTradeTest, ASecondCallWhileOneWaitsIsBusyAndChangesNothing)
{
    std::optional<ServiceSaveError> second;
    during = [&](const std::string& port) -> QCoro::Task<> {
        // The hook runs for each port the outer call reaches, so the name filter makes the nested
        // call happen at a single point.
        if (port != "inspectJournal")
            co_return;
        const std::uint64_t epoch = reconciliation->epoch();
        try {
            co_await reconciliation->resumeCollectedTrade(*settlement, *session, lease);
        } catch (const ServiceSaveError& refusedCall) {
            second = refusedCall;
        }
        // The refused call must leave the epoch alone. If it moved, the outer run would have
        // reason to take itself for outdated, though nothing had retired it.
        EXPECT_EQ(reconciliation->epoch(), epoch);
        EXPECT_EQ(reconciliation->state(), (State { State::Inspecting {} }));
        EXPECT_TRUE(reconciliation->isOccupied());
    };
    const ReconciledSaveSession resumed = resume();
    EXPECT_EQ(second, ServiceSaveError(ServiceSaveError::Case::busy));
    EXPECT_EQ(reconciliation->state(), (State { State::Ready { resumed } }));
}

TEST_F(CollectedTradeTest, RetiringDuringTheSessionRequestLeavesTheStateRetired)
{
    during = [this](const std::string& port) -> QCoro::Task<> {
        // Retires at the seventh of the eight waits, when the new session has already been
        // requested.
        if (port == "save")
            reconciliation->retire();
        co_return;
    };
    EXPECT_EQ(refused(), Reason::retired);
    // An explicit retirement ends in Idle. The interference tests below give the same reason but
    // end in Held with a message, so the reason alone does not tell the two apart.
    EXPECT_EQ(reconciliation->state(), (State { State::Idle {} }));
    EXPECT_FALSE(reconciliation->isOccupied());
}

class InterferenceTest : public CollectedTradeTest {
protected:
    void interfere(const char* port, std::function<void()> change)
    {
        // Copies port and change, because interfere has returned by the time the hook runs and
        // references to its parameters would dangle.
        during = [port, change](const std::string& reached) -> QCoro::Task<> {
            if (reached == port)
                change();
            co_return;
        };
    }
};

TEST_F(InterferenceTest, AnythingThatMovesUnderAWaitRetiresTheRun)
{
    // Each row names the wait during which the change happens. Presence, account and lease are
    // each altered in more than one way, so comparing just one of their fields would not be enough
    // to pass.
    const std::vector<std::pair<const char*, std::function<void()>>> changes {
        { "loadTradeJournal", [this] { world.presence->connectionGeneration += 1; } },
        { "inspectJournal", [this] { world.presence.reset(); } },
        { "trade", [this] { world.account.reset(); } },
        { "trade", [this] { world.account->credentialRevision += 1; } },
        { "batteryDigest", [this] { lease->boundary.frameSequence += 1; } },
        { "save", [this] { lease->reservation->cancel(); } },
        { "save", [this] { lease->completed(lease->saveCounter + 1); } },
    };
    for (const auto& [port, change] : changes) {
        SCOPED_TRACE(port);
        const auto presence = world.presence;
        const auto account = world.account;
        // Needs a new lease per row, since earlier rows may have moved its frame, cancelled its
        // reservation or completed it.
        lease = heldAt(settlement->completion->battery.completed.frameSequence);
        interfere(port, change);
        EXPECT_EQ(refused(), Reason::retired);
        EXPECT_EQ(heldMessage(), "Save synchronization is incomplete. Reconnect to try again.");
        EXPECT_FALSE(reconciliation->isOccupied());
        // Puts back what the row changed; otherwise the next row would start from a missing or
        // altered context and could be refused for the wrong reason.
        world.presence = presence;
        world.account = account;
    }
}

TEST_F(InterferenceTest, ACartridgeSwappedDuringTheIdentityReadIsAnotherGame)
{
    interfere("identity", [this] { world.running->token = QUuid::createUuid(); });
    // The hook already fires at the first identity wait. A changed token has a reason of its own,
    // apart from the retired given for presence, account and lease.
    EXPECT_EQ(refused(), Reason::nativeIdentityChanged);
}

TEST_F(InterferenceTest, TheLastCheckAfterReadyStillRetiresTheRun)
{
    // Moves the presence from inside the notification of Ready. The run checks once more after
    // publishing it, so an observer that sees Ready cannot yet count on the call succeeding.
    reconciliation->onChange = [this](const State& state) {
        if (std::holds_alternative<State::Ready>(state.value))
            world.presence->connectionGeneration += 1;
    };
    EXPECT_EQ(refused(), Reason::retired);
    EXPECT_EQ(heldMessage(), "Save synchronization is incomplete. Reconnect to try again.");
}

TEST_F(CollectedTradeTest, AJournalMissingOnDiskIsLocalRecovery)
{
    // Builds a new reconciliation from the usual ports with just the journal loader replaced, so
    // nothing else can cause the refusal.
    reconciliation = std::make_unique<SaveReconciliation>([this] {
        SaveReconciliationPorts ports = reconciliationPorts();
        ports.loadTradeJournal = SaveReconciliationPorts::noTradeJournal;
        return ports;
    }());
    EXPECT_EQ(refused(), Reason::localRecoveryRequired);
}

TEST_F(CollectedTradeTest, AnotherUnresolvedReservationOfThePlayerOnTheSameServiceIsLocalRecovery)
{
    pryltradestorage::TradeJournalSnapshot other = commit->journal;
    // A different account is enough to make this another reservation, while the rest of the scope
    // still matches the trade being resumed.
    other.scope.accountID = "another-account";
    others = { other };
    EXPECT_EQ(refused(), Reason::localRecoveryRequired);

    // With another origin the same entry no longer blocks. The run also succeeds on the same
    // reconciliation object, so the earlier refusal left it usable.
    others.front().scope.origin = "https://elsewhere.example.net";
    EXPECT_EQ(resume().head, settlement->receipt);
}

TEST_F(CollectedTradeTest, PendingWorkOrAReplyOfAnotherCredentialIsTradeRecovery)
{
    alterWork = [this](pryltrade::ServiceLedgerTradeReply& reply) {
        const pryltrade::ServiceLedgerTradeWork::Debt open { pryltrade::ServiceLedgerTradeStage::committed,
            commit->debt, std::nullopt };
        std::get<pryltrade::ServiceLedgerTradeReply::Work>(reply.state).work
            = pryltrade::ServiceLedgerTradeWork { open };
    };
    EXPECT_EQ(refused(), Reason::recoveryRequired);
    // Replaces the first hook, so this reply has no open debt and the credential revision is its
    // one difference.
    alterWork = [](pryltrade::ServiceLedgerTradeReply& reply) { reply.credentialRevision += 1; };
    EXPECT_EQ(refused(), Reason::recoveryRequired);
}

TEST_F(CollectedTradeTest, ABatteryThatIsNotTheDeliveredSaveIsLocalRecovery)
{
    // Covers no stored digest at all and one of 64 characters that belongs to a different save.
    const std::vector<std::optional<std::string>> storedDigests { std::nullopt, std::string(64, 'c') };
    for (const std::optional<std::string>& stored : storedDigests) {
        battery = stored;
        EXPECT_EQ(refused(), Reason::localRecoveryRequired);
    }
}

TEST_F(CollectedTradeTest, ASessionReplyThatIsNotANewWellFormedSessionIsInvalid)
{
    // In order: an id of the right length but in uppercase, one cut to 31 characters, the id of
    // the earlier session, a receipt whose counter is one too high, and a reply for a different
    // player. The third is well formed and fails because it is not new.
    const std::vector<std::function<void(ServiceSaveReply&)>> replies {
        [](ServiceSaveReply& reply) {
            std::get<ServiceSaveReply::Session>(reply.state).sessionID = std::string(32, 'A');
        },
        [](ServiceSaveReply& reply) {
            std::get<ServiceSaveReply::Session>(reply.state).sessionID.pop_back();
        },
        [this](ServiceSaveReply& reply) {
            std::get<ServiceSaveReply::Session>(reply.state).sessionID = session->sessionID;
        },
        [](ServiceSaveReply& reply) {
            std::get<ServiceSaveReply::Session>(reply.state).receipt.counter += 1;
        },
        [](ServiceSaveReply& reply) { reply.playerID = "someone-else"; },
    };
    for (std::size_t index = 0; index < replies.size(); ++index) {
        SCOPED_TRACE(index);
        alterSession = replies[index];
        EXPECT_EQ(refused(), Reason::invalidReply);
        EXPECT_EQ(heldMessage(), "Save synchronization is incomplete. Reconnect to try again.");
    }
}

} // namespace
} // namespace prylsavecoordinator::resumecollectedtests
