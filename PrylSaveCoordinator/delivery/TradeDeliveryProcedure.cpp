/*
 * Runs a committed trade to its collected end: gameplay plays and saves it, the ledger is told of
 * the delivery, then of the collection. A trade the ledger already counts as delivered skips
 * straight to the collection. Each mutation is journaled before it is sent, and its answer is
 * journaled by record(). `working` holds the latest journal snapshot throughout, because each
 * journal write needs the token of the one before. Any exception leaves through complete(), which
 * closes the plan seal and calls failed().
 */
#include "PrylSaveCoordinator/OperationOccupation.hpp"
#include "PrylSaveCoordinator/delivery/TradeDeliveryCoordinator.hpp"
#include "PrylSaveCoordinator/delivery/TradeDeliveryError.hpp"
#include "PrylSaveCoordinator/recovery/TradeRecoveryValidation.hpp"

#include <algorithm>
#include <memory>

namespace prylsavecoordinator {

namespace {

using pryltradestorage::TradeJournalPhase;
using pryltradestorage::TradeJournalSnapshot;
using DeliveryCase = TradeDeliveryError::Case;

void requireFitting(bool condition)
{
    if (!condition)
        throw TradeDeliveryError(DeliveryCase::recoveryRequired);
}

// A delivered save that never reached the ledger: no deliver of it was journaled, or the ledger proved
// each one aborted. Recovery has put the baseline back, so the trade is played again.
bool neverReceived(const TradeJournalSnapshot& snapshot)
{
    // True also when there are no deliver records at all. With two deliver intents of which only
    // one has an abort proof, the other may have reached the ledger, so the result is false and
    // the trade is not played again.
    return snapshot.phase == TradeJournalPhase::delivered
        && std::ranges::none_of(snapshot.actions, [&](const auto& record) {
               return record.intent.action == pryltradestorage::TradeJournalAction::deliver
                   && !snapshot.hasAbortProof(record.intent.operationID);
           });
}

// The proof of `intent` that `journal`, which holds it, made when it journaled it.
std::shared_ptr<const pryltradestorage::TradeJournalProvenIntent> journaled(
    const TradeJournalSnapshot& journal, const pryltradestorage::TradeJournalActionIntent& intent)
{
    const auto found
        = std::ranges::find(journal.actions, intent, &pryltradestorage::TradeJournalActionRecord::intent);
    // With no matching record, the proof is built from the intent itself.
    if (found == journal.actions.end())
        return std::make_shared<const pryltradestorage::TradeJournalProvenIntent>(intent);
    return found->proven();
}

pryltrade::ServiceLedgerTradeAction journaledAction(const pryltradestorage::TradeJournalProvenIntent& proven)
{
    // What is sent is exactly what the journal holds: same operation id, same body.
    return { pryltrade::ServiceLedgerTradeAction::Mutate { proven.checked.mutation } };
}

} // namespace

QCoro::Task<TradeDeliverySettlement> TradeDeliveryCoordinator::complete(
    RecoveredTradeSession recovered, std::stop_token cancellation)
{
    // Taken before the epoch advances, so a second call refused as busy neither makes the running
    // operation stale nor replaces its cancellation token.
    OperationOccupation occupation(m_occupied, TradeDeliveryError(DeliveryCase::busy));
    const auto epoch = ++m_epoch;
    m_cancellation = std::move(cancellation);
    // Lives in this frame, not in deliverAndCollect, so the handler below can still reach it after
    // that coroutine has thrown. It stays null when the failure came before gameplay or the trade
    // was already delivered.
    std::shared_ptr<DeliveryPlanProgress> progress;
    try {
        co_return co_await deliverAndCollect(std::move(recovered), epoch, progress);
    } catch (...) {
        // The seal given to gameplay shares this object and may outlive the run; closing it makes
        // a later attempt to seal a plan fail.
        if (progress)
            progress->open = false;
        failed(epoch);
        throw;
    }
}

void TradeDeliveryCoordinator::failed(std::uint64_t epoch)
{
    // A newer epoch means retire() has taken over, and gameplay and state are no longer this
    // operation's to change.
    if (epoch != m_epoch)
        return;
    m_ports.retireGameplay();
    // retireGameplay() may itself lead to retire(); without the second comparison `held` would
    // overwrite `retired`.
    if (epoch == m_epoch)
        enter(State::held);
}

QCoro::Task<TradeDeliverySettlement> TradeDeliveryCoordinator::deliverAndCollect(
    RecoveredTradeSession recovered, std::uint64_t epoch, std::shared_ptr<DeliveryPlanProgress>& progress)
{
    validate(recovered);
    const auto* held = recovered.native.live();
    if (held)
        held->requireHeld();
    co_await owns(recovered, epoch);
    auto working = current(recovered);
    co_await owns(recovered, epoch);
    // The journal must be exactly the one recovery saw, and no earlier mutation may still lack an
    // answer, before anything new is played or sent.
    requireFitting(working.token == recovered.recovery.journal.token && !unresolved(working));

    pryltrade::ServiceSaveReceipt receipt;
    std::optional<ControlledSaveCompletion> completion;
    if (recovered.recovery.stage == pryltrade::ServiceLedgerTradeStage::delivered) {
        // The journal must already hold the same server save that the ledger's receipt describes;
        // otherwise collecting would rest on a delivery the two do not agree on.
        requireFitting(working.phase == TradeJournalPhase::synchronized && working.deliveredServerSave
            && pryltradestorage::TradeServerSaveReceipt::make(working.scope, recovered.recovery.receipt)
                == *working.deliveredServerSave);
        receipt = recovered.recovery.receipt;
        transition(State::synchronized, epoch);
        co_await owns(recovered, epoch);
    } else {
        requireFitting(working.phase == TradeJournalPhase::committed
            || working.phase == TradeJournalPhase::deliveryPrepared || neverReceived(working));
        transition(State::gameplay, epoch);
        if (held)
            held->requireHeld();
        // Assigned before the port is called, because gameplay seals its plan through this object
        // while deliver() is still running.
        progress = std::make_shared<DeliveryPlanProgress>(DeliveryPlanProgress { working });
        auto played = co_await m_ports.deliver(recovered, sealing(progress, recovered, epoch));
        progress->open = false;
        // Gameplay can return normally without having sealed, and a save with no sealed plan must
        // not be reported to the ledger.
        if (!progress->sealed)
            throw TradeDeliveryError(DeliveryCase::unsealedPlan);

        // The finished save and its deliver intent are journaled before ownership is checked
        // again. If the session ended during gameplay, the run still fails afterwards, but the
        // next recovery finds both in the journal.
        auto pending = persist(played, recovered, progress->snapshot);
        working = pending.journal;
        co_await owns(recovered, epoch);
        transition(State::delivering, epoch);
        const auto delivering = journaled(working, pending.intent);
        const auto reply = co_await m_ports.trade(journaledAction(*delivering), recovered.sessionID);
        // The answer is recorded before the next ownership check for the same reason: the ledger
        // has already acted, and a session that ended meanwhile must not lose that answer.
        receipt = *record(reply, *delivering, recovered, working).receipt;
        completion = std::move(played);
        co_await owns(recovered, epoch);
        transition(State::synchronized, epoch);
        co_await owns(recovered, epoch);
    }

    // Collecting refers to the receipt of the delivery, taken from recovery or from the reply just
    // recorded, and gets an operation id of its own.
    const pryltrade::ServiceLedgerTradeMutation collect(pryltrade::ServiceLedgerTradeMutation::Collect {
        recovered.recovery.debt, receipt, m_ports.newOperationID() });
    const auto intent = pryltradestorage::TradeJournalActionIntent::make(working.scope, collect);
    // Checked without waiting, directly before the journal write: newOperationID() runs the
    // owner's code, and an operation that is no longer current must not journal a collect intent.
    if (epoch != m_epoch || m_cancellation.stop_requested())
        throw TradeDeliveryError(DeliveryCase::retired);
    working = m_journal->prepareAction(intent, working.scope, working.token);
    const auto collecting = journaled(working, intent);
    co_await owns(recovered, epoch);
    transition(State::collecting, epoch);
    const auto reply = co_await m_ports.trade(journaledAction(*collecting), recovered.sessionID);
    record(reply, *collecting, recovered, working);
    co_await owns(recovered, epoch);
    transition(State::collected, epoch);
    // `completion` is empty when the trade was already delivered at recovery, since no save was
    // made in this run.
    co_return TradeDeliverySettlement { receipt, working, completion };
}

pryltrade::ServiceLedgerTradeResult TradeDeliveryCoordinator::record(
    const pryltrade::ServiceLedgerTradeReply& reply, const pryltradestorage::TradeJournalProvenIntent& proven,
    const RecoveredTradeSession& recovered, TradeJournalSnapshot& working)
{
    // A reply counts only if it carries a result and its account, player and credential revision
    // all match this session; otherwise nothing of it is journaled.
    const auto* result = std::get_if<pryltrade::ServiceLedgerTradeResult>(&reply.state);
    if (!result || reply.accountID != working.scope.accountID || reply.playerID != recovered.account.playerID
        || reply.credentialRevision != recovered.account.credentialRevision)
        throw TradeDeliveryError(DeliveryCase::invalidCompletion);
    const auto outcome = TradeRecoveryValidation::outcome(*result, proven.checked.mutation, working.scope);
    const auto answer = pryltradestorage::TradeJournalActionCompletion::make(proven, outcome);
    // The completion goes in first, then the event it implies: a synchronized save for a delivery,
    // a confirmation for a collection, none for other outcomes. `working` is replaced after each
    // write, so the second write passes the first one's new token.
    working = m_journal->recordActionCompletion(answer, working.scope, working.token);
    using Outcome = pryltradestorage::TradeJournalActionOutcome;
    if (const auto* delivered = std::get_if<Outcome::Delivered>(&outcome.value))
        working = m_journal->recordServerSynchronizedSave(delivered->receipt, working.scope, working.token);
    else if (std::holds_alternative<Outcome::Collected>(outcome.value))
        working = m_journal->confirmCollected(working.scope, working.token);
    return *result;
}

} // namespace prylsavecoordinator
