#include "PrylSaveCoordinator/tests/TradeRecoveryTraders.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace prylsavecoordinator::recoveryproceduretests {
namespace {

using Case = TradeRecoveryError::Case;
using RecoveryState = TradeRecoveryCoordinator::State;
using fixtures::refusal;
using fixtures::Trader;
using pryltrade::ServiceLedgerTradeAction;
using pryltrade::ServiceLedgerTradeReply;
using pryltradestorage::TradeJournalPhase;
using Ending = EndedTradeRequest::Ending;

// Both players of the fake with their recovery, whose save side of a committed trade the test plays: the
// fake holds a save only as its digest, so the trader's own save answers for the committed stage, and a
// restore installs it as the game's next emulation generation.
class TradeRecoveryProcedureTest : public fixtures::TradeRecoveryLedgerTest {
protected:
    void SetUp() override
    {
        TradeRecoveryLedgerTest::SetUp();
        ashRecovery = procedureOf(ash);
        garyRecovery = procedureOf(gary);
    }

    std::unique_ptr<fixtures::RecoveryProbe> procedureOf(Trader& trader)
    {
        TradeRecoveryPorts ports = recoveryPorts(trader);
        ports.trade = [this, &trader, ledger = ports.trade](
                          ServiceLedgerTradeAction action) -> QCoro::Task<ServiceLedgerTradeReply> {
            const bool recover = std::holds_alternative<ServiceLedgerTradeAction::Recover>(action.value);
            if (!recover && !std::holds_alternative<ServiceLedgerTradeAction::BeginRecovery>(action.value))
                co_return co_await ledger(std::move(action));
            trader.sent.push_back(action);
            ServiceLedgerTradeReply reply
                = co_await sendLedgerTradeAction(trader.client, { ServiceLedgerTradeAction::Work {} });
            const auto owed = std::get<pryltrade::ServiceLedgerTradeWork::Debt>(
                std::get<ServiceLedgerTradeReply::Work>(reply.state).work.value().value);
            if (recover)
                reply.state = ServiceLedgerTradeReply::Recovery { owed.debt, owed.stage, owed.debt.baseline,
                    trader.inputs.save };
            else
                reply.state = ServiceLedgerTradeReply::RecoverySession { owed.debt, owed.stage,
                    owed.debt.baseline, fake.ledger().openSession(trader.player()) };
            co_return reply;
        };
        ports.restore
            = [&trader](TradeRecoverySelection recovery, prylruntime::AuthoritativeBatteryReplacement,
                  std::shared_ptr<prylruntime::AuthoritativeRestorePermit>)
            -> QCoro::Task<TradeRecoveryRestoration> {
            auto& selection = trader.inputs.selection;
            auto& presence = trader.inputs.session->presence;
            presence.emulationGeneration = ++selection.generation;
            co_return TradeRecoveryRestoration { { recovery.binding.selected(),
                                                     prylruntime::AuthoritativeRecoveryGate::tradeRecovery(
                                                         recovery.binding),
                                                     selection.generation, recovery.receipt.digest },
                selection, presence };
        };
        ports.currentPresence = [&trader] { return std::optional(trader.inputs.session->presence); };
        ports.preserveLive
            = [](TradeRecoverySelection,
                  SaveReconciliationAccount) -> QCoro::Task<std::shared_ptr<const HeldLiveTradeBaseline>> {
            co_return std::shared_ptr<const HeldLiveTradeBaseline>();
        };
        return std::make_unique<fixtures::RecoveryProbe>(trader.journal,
            TradeJournalLeftovers(trader.journalRoot(), trader.asideFolder()), std::move(ports));
    }

    // The trader's journal reserved for a request to the other player with nothing sent yet.
    pryltradestorage::TradeJournalSnapshot reserveUnsent(Trader& trader, const Trader& peer)
    {
        return trader.journal->reserve(trader.baseline->scope(), platform::randomUuid(),
            pryltradestorage::TradeJournalIntent::request(peer.player(), 1),
            trader.baseline->journalBaseline(trader.baseline->mon(0)), std::nullopt);
    }
};

// What a recovery tells of the one request it ended with nothing traded: with `peer`, as `ending`.
std::vector<EndedTradeRequest> endedWith(const Trader& peer, Ending ending)
{
    return { { peer.player(), ending } };
}

// Where the request flow was interrupted, and by what; and how each player's recovery, Ash's first, tells
// the request it ended with nothing traded.
enum class Fault { none, lostOnTheWay, replyLost };
struct Interruption {
    const char* name;
    bool accepting;
    Fault fault;
    bool committed;
    std::optional<Ending> toldAsh;
    std::optional<Ending> toldGary;
};

void PrintTo(const Interruption& interruption, std::ostream* out)
{
    *out << interruption.name;
}

class TradeRecoveryInterruptionTest : public TradeRecoveryProcedureTest,
                                      public ::testing::WithParamInterface<Interruption> { };

// A trade interrupted at a journaled step of the request flow: before the accept took effect both players
// end clear with the request withdrawn and released, each told how it ended; after it, both have the
// committed trade ready.
TEST_P(TradeRecoveryInterruptionTest, BothPlayersEndClearOrReady)
{
    const Interruption& interruption = GetParam();
    Trader& interrupted = interruption.accepting ? gary : ash;
    interrupted.beforeSend = [&](const ServiceLedgerTradeAction& action) {
        if (!std::holds_alternative<ServiceLedgerTradeAction::Mutate>(action.value))
            return;
        if (interruption.fault == Fault::lostOnTheWay)
            throw pryltrade::ServiceLedgerTradeError::network(7);
        if (interruption.fault == Fault::replyLost)
            fake.ledger().dropReplies(1);
    };
    const auto flow = [&] {
        request(ash, gary);
        if (interruption.accepting)
            testsupport::runTask(gary.coordinator->accept(inspect(gary)));
    };
    if (interruption.fault == Fault::none)
        flow();
    else
        EXPECT_THROW(flow(), pryltrade::ServiceLedgerTradeError);
    interrupted.beforeSend = nullptr;

    const struct {
        Trader* trader;
        fixtures::RecoveryProbe* recovery;
        const Trader* peer;
        std::optional<Ending> told;
    } sides[] = { { &ash, ashRecovery.get(), &gary, interruption.toldAsh },
        { &gary, garyRecovery.get(), &ash, interruption.toldGary } };
    for (const auto& [trader, recovery, peer, told] : sides) {
        SCOPED_TRACE(trader->player());
        const TradeRecoveryOutcome outcome = recover(*trader, *recovery);
        EXPECT_FALSE(recovery->occupied());
        EXPECT_EQ(recovery->takeEndedRequests(),
            told ? endedWith(*peer, *told) : std::vector<EndedTradeRequest> {});
        const auto journaled = trader->latest();
        if (interruption.committed) {
            ASSERT_TRUE(outcome);
            EXPECT_EQ(recovery->state(), RecoveryState::ready);
            EXPECT_EQ(outcome->recovery.journal, *journaled);
            EXPECT_EQ(journaled->phase, TradeJournalPhase::committed);
            ASSERT_TRUE(journaled->debt);
            EXPECT_EQ(journaled->debt->tradeID, outcome->recovery.debt.tradeID);
            EXPECT_EQ(outcome->sessionID.size(), 32u);
        } else {
            EXPECT_FALSE(outcome);
            EXPECT_EQ(recovery->state(), RecoveryState::clear);
            EXPECT_TRUE(ledgerIdle(*trader));
            EXPECT_TRUE(trader->journal->inspectActiveRecovery().empty());
        }
    }
    EXPECT_EQ(fake.ledger().committedTrades(), interruption.committed ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(RequestFlow, TradeRecoveryInterruptionTest,
    ::testing::Values(
        Interruption { "ReserveNeverReachedTheLedger", false, Fault::lostOnTheWay, false, {}, {} },
        Interruption { "ReserveAnswerLost", false, Fault::replyLost, false, Ending::withdrawn, {} },
        Interruption { "RequestSent", false, Fault::none, false, Ending::withdrawn, {} },
        Interruption { "AcceptNeverReachedTheLedger", true, Fault::lostOnTheWay, false, Ending::withdrawn,
            Ending::acceptNotMade },
        Interruption { "AcceptAnswerLost", true, Fault::replyLost, true, {}, {} },
        Interruption { "RequestAccepted", true, Fault::none, true, {}, {} }),
    [](const auto& info) { return std::string(info.param.name); });

// An accept that never reached the ledger, the accepting player's recovery first: it declines the request
// its accept never took effect on, and the requester's, later, finds it ended; each is told so.
TEST_F(TradeRecoveryProcedureTest, AnAcceptThatNeverReachedTheLedgerIsToldToBothWhenTheAccepterRecoversFirst)
{
    request(ash, gary);
    gary.beforeSend = [](const ServiceLedgerTradeAction& action) {
        if (std::holds_alternative<ServiceLedgerTradeAction::Mutate>(action.value))
            throw pryltrade::ServiceLedgerTradeError::network(7);
    };
    EXPECT_THROW(
        testsupport::runTask(gary.coordinator->accept(inspect(gary))), pryltrade::ServiceLedgerTradeError);
    gary.beforeSend = nullptr;

    EXPECT_FALSE(recover(gary, *garyRecovery));
    EXPECT_EQ(garyRecovery->takeEndedRequests(), endedWith(ash, Ending::acceptNotMade));
    EXPECT_FALSE(recover(ash, *ashRecovery));
    EXPECT_EQ(ashRecovery->takeEndedRequests(), endedWith(gary, Ending::endedElsewhere));
    EXPECT_TRUE(ledgerIdle(ash));
    EXPECT_TRUE(ledgerIdle(gary));
    EXPECT_EQ(fake.ledger().committedTrades(), 0u);
}

// The peer declined: the sender's recovery ends the request at the ledger with a cancel of its own and
// releases the reservation, instead of being refused on every start.
TEST_F(TradeRecoveryProcedureTest, ARequestThePeerDeclinedIsEndedAndReleased)
{
    request(ash, gary);
    testsupport::runTask(gary.coordinator->cancel(inspect(gary)));
    ash.sent.clear();

    EXPECT_FALSE(recover(ash, *ashRecovery));
    EXPECT_EQ(ashRecovery->state(), RecoveryState::clear);
    const auto journaled = ash.latest();
    EXPECT_EQ(journaled->phase, TradeJournalPhase::released);
    EXPECT_EQ(journaled->releaseReason, pryltradestorage::TradeJournalReleaseReason::cancelled);
    EXPECT_EQ(sentCount<ServiceLedgerTradeAction::Mutate>(ash), 1u);
    EXPECT_EQ(fake.ledger().committedTrades(), 0u);
    EXPECT_EQ(ashRecovery->takeEndedRequests(), endedWith(gary, Ending::endedElsewhere))
        << "gary ended it, not this recovery";
}

// A reservation nothing was sent for is released without a word to the ledger but the two work queries
// that find it stale and the journal clear.
TEST_F(TradeRecoveryProcedureTest, AStaleReservationNothingWasSentForIsReleased)
{
    reserveUnsent(ash, gary);
    ash.sent.clear();

    EXPECT_FALSE(recover(ash, *ashRecovery));
    EXPECT_EQ(ash.latest()->phase, TradeJournalPhase::released);
    EXPECT_EQ(ash.latest()->releaseReason, pryltradestorage::TradeJournalReleaseReason::cancelled);
    EXPECT_EQ(ash.sent.size(), 3u);
    EXPECT_EQ(sentCount<ServiceLedgerTradeAction::Work>(ash), 3u);
}

// A stale request is cancelled with the cancel journaled before it is sent, and the other player's
// reservation that only waited for it is released by its own recovery. The recovery tells whose request it
// withdrew, once.
TEST_F(TradeRecoveryProcedureTest, AStaleRequestIsCancelledAtTheLedger)
{
    const auto outgoing = request(ash, gary);
    std::optional<std::size_t> journaledBeforeCancel;
    ash.beforeSend = [&](const ServiceLedgerTradeAction& action) {
        if (std::holds_alternative<ServiceLedgerTradeAction::Mutate>(action.value))
            journaledBeforeCancel = ash.latest()->actions.size();
    };
    EXPECT_FALSE(recover(ash, *ashRecovery));
    EXPECT_EQ(journaledBeforeCancel, 2u);
    const auto journaled = ash.latest();
    ASSERT_EQ(journaled->actions.size(), 2u);
    EXPECT_EQ(journaled->actions[1].intent.recoveredMutation(),
        (pryltrade::ServiceLedgerTradeMutation::Cancel {
            outgoing.request, outgoing.request.from.scope, journaled->actions[1].intent.operationID }));
    EXPECT_TRUE(journaled->actions[1].completion);
    EXPECT_FALSE(testsupport::runTask(gary.coordinator->incoming()));
    EXPECT_EQ(ashRecovery->takeEndedRequests(), endedWith(gary, Ending::withdrawn));
    EXPECT_TRUE(ashRecovery->takeEndedRequests().empty());
}

// A request to the player that this device never answered is no interrupted trade: recovery ends clear
// without a word to the ledger but its work queries, and the request stays open for the player to answer.
TEST_F(TradeRecoveryProcedureTest, AnUnansweredRequestToThePlayerLetsPlayBeginAndStaysOpen)
{
    const auto outgoing = request(ash, gary);
    gary.sent.clear();

    EXPECT_FALSE(recover(gary, *garyRecovery));
    EXPECT_EQ(garyRecovery->state(), RecoveryState::clear);
    EXPECT_EQ(gary.sent.size(), sentCount<ServiceLedgerTradeAction::Work>(gary));
    EXPECT_FALSE(gary.latest());
    const auto review = testsupport::runTask(gary.coordinator->incoming());
    ASSERT_TRUE(review);
    EXPECT_EQ(review->request, outgoing.request);
}

// The requester's journal was lost (or another device sent the request): recovery withdraws the request
// with a cancel of a fresh operation, and both players are free again.
TEST_F(TradeRecoveryProcedureTest, ARequestWithoutLocalHistoryIsWithdrawn)
{
    request(ash, gary);
    std::filesystem::remove_all(ash.folder.path() / "Trades");
    ash.journal = std::make_shared<pryltradestorage::TradeJournal>(ash.journalRoot());
    ashRecovery = procedureOf(ash);
    ash.sent.clear();

    EXPECT_FALSE(recover(ash, *ashRecovery));
    EXPECT_EQ(ashRecovery->state(), RecoveryState::clear);
    EXPECT_EQ(sentCount<ServiceLedgerTradeAction::Mutate>(ash), 1u);
    EXPECT_TRUE(ledgerIdle(ash));
    EXPECT_TRUE(ledgerIdle(gary));
    EXPECT_FALSE(ash.latest()) << "nothing is journaled for a request the journal never held";
    EXPECT_EQ(ashRecovery->takeEndedRequests(), endedWith(gary, Ending::withdrawn));
}

// A crash left the journal refusing with an unacknowledged head intent: recovery sets it aside and goes
// on from the records; the refusal of a scope corrupt for another reason stays.
TEST_F(TradeRecoveryProcedureTest, AJournalACrashLeftRefusingIsMendedAndRecoveryProceeds)
{
    request(ash, gary);
    // An empty head intent, as a crash between its creation and its first byte leaves it.
    const auto torn = ash.folder.path() / "Trades" / ash.baseline->scope().directoryName() / ".head-pending";
    std::ofstream(torn).flush();
    std::filesystem::permissions(
        torn, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(refusal<pryltradestorage::TradeJournalError>([&] { ash.journal->inspectActiveRecovery(); }),
        pryltradestorage::TradeJournalError::Case::recoveryRequired);

    EXPECT_FALSE(recover(ash, *ashRecovery));
    EXPECT_EQ(ashRecovery->state(), RecoveryState::clear);
    EXPECT_EQ(ash.latest()->phase, TradeJournalPhase::released);
    EXPECT_TRUE(std::filesystem::exists(
        std::filesystem::path(ash.asideFolder()) / ash.baseline->scope().directoryName()));
    EXPECT_TRUE(ledgerIdle(ash));
}

// A retirement while the recovery waits for the ledger ends it with retired: the state is retirement's,
// nothing more is sent, and the next recovery finishes the work.
TEST_F(TradeRecoveryProcedureTest, ARetirementDuringAWaitEndsTheRecoveryRetired)
{
    request(ash, gary);
    ash.sent.clear();
    ash.beforeSend = [&](const ServiceLedgerTradeAction&) {
        if (ash.sent.size() == 2)
            ashRecovery->retire();
    };
    EXPECT_EQ(refusal<TradeRecoveryError>([&] { recover(ash, *ashRecovery); }), Case::retired);
    ash.beforeSend = nullptr;
    EXPECT_EQ(ashRecovery->state(), RecoveryState::idle);
    EXPECT_FALSE(ashRecovery->occupied());
    EXPECT_EQ(ash.sent.size(), 2u);
    EXPECT_EQ(ash.latest()->phase, TradeJournalPhase::requested);

    EXPECT_FALSE(recover(ash, *ashRecovery));
    EXPECT_EQ(ash.latest()->phase, TradeJournalPhase::released);
}

} // namespace
} // namespace prylsavecoordinator::recoveryproceduretests
