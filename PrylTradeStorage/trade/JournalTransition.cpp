/*
 * Turns one journal record and the snapshot before it into the next snapshot, or throws.
 * JournalRecord::applying first checks the record's place in the chain, then visits its event with
 * a Transition, whose overloads hold the rules for each event. An overload tests everything it
 * needs against the prior snapshot, then either builds a fresh reservation or moves the prior one
 * out and changes it. Both ways end in a new token carrying this record's revision and digest,
 * which the next record must name. Reading the prior after it was moved out would see emptied
 * data, so checks have to come first.
 */
#include "PrylTradeStorage/trade/JournalRecord.hpp"
#include "PrylTradeStorage/values/JournalCodec.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"
#include "PrylTradeStorage/values/TradeJournalUnapplied.hpp"

#include <algorithm>
#include <memory>
#include <utility>

namespace pryltradestorage {
namespace {

using Event = JournalEvent;
using Outcome = TradeJournalActionOutcome;
using Phase = TradeJournalPhase;
using Snapshot = TradeJournalSnapshot;
using Mutation = pryltrade::ServiceLedgerTradeMutation;

// The most action records one reservation holds.
constexpr std::size_t maximumActions = 12;

// Reports an event that does not fit the state before it. Breaks in the chain of records go
// through requireChained instead, under a different error case.
void requireFollows(bool condition)
{
    if (!condition)
        throw TradeJournalError(TradeJournalError::Case::invalidTransition);
}

const TradeJournalActionRecord* lastActionOfKind(const Snapshot& snapshot, TradeJournalAction kind)
{
    // Searches from the back, since a kind can occur more than once after an abort: with two
    // delivers recorded, the second is found. The pointer leads into the snapshot's own vector, so
    // it must not be used once that snapshot is moved from.
    const auto found = std::find_if(snapshot.actions.rbegin(), snapshot.actions.rend(),
        [&](const TradeJournalActionRecord& record) { return record.intent.action == kind; });
    return found == snapshot.actions.rend() ? nullptr : &*found;
}

const TradeJournalActionRecord* actionWithOperation(
    const std::vector<TradeJournalActionRecord>& actions, std::string_view operationID)
{
    // Relies on operation IDs being unique within a reservation, which the ActionPrepared overload
    // enforces. Returns null when none matches.
    const auto found = std::ranges::find_if(actions,
        [&](const TradeJournalActionRecord& record) { return record.intent.operationID == operationID; });
    return found == actions.end() ? nullptr : &*found;
}

// Whether the last action of `kind` was answered with exactly `expected`.
bool lastOutcomeIs(const Snapshot& snapshot, TradeJournalAction kind, const Outcome& expected)
{
    // An unanswered last action gives false, even if an earlier one of the same kind had the
    // expected answer.
    const TradeJournalActionRecord* record = lastActionOfKind(snapshot, kind);
    return record && record->completion && record->completion->outcome == expected;
}

// How many more records a prepared mutation may still need: its answer aside, the follow-ups that must fit.
std::size_t followUpRoom(const Mutation& mutation, TradeJournalAction action)
{
    // An abort is weighed by the kind of mutation it aborts, not by its own action. Room is
    // reserved ahead so that a reservation is not filled up before the steps that would finish it.
    if (const auto* abort = std::get_if<Mutation::Abort>(&mutation.value())) {
        switch (abort->original->kind()) {
        case pryltrade::ServiceLedgerTradeKind::accept:
            return 3;
        case pryltrade::ServiceLedgerTradeKind::collect:
            return 1;
        default:
            return 2;
        }
    }
    if (action == TradeJournalAction::collect)
        return 0;
    return action == TradeJournalAction::deliver ? 1 : 2;
}

// Applies one event to the snapshot before it; `prior` is none only for a journal's first record. The
// snapshot after it is made from `prior`, which is moved from once every check passed.
class Transition {
public:
    // Keeps references, not copies, so the record, the prior snapshot and the digest must outlive
    // the object; applying uses it as a temporary within a single visit.
    Transition(const JournalRecord& record, std::optional<Snapshot>& prior, const std::string& digest)
        : m_record(record)
        , m_prior(prior)
        , m_digest(digest)
    {
    }

    Snapshot operator()(const Event::Reserved& event) const
    {
        // A new reservation needs an empty journal or a closed one before it. Any other phase
        // means the last trade is still open.
        requireFollows(!m_prior || m_prior->phase == Phase::collected || m_prior->phase == Phase::released);
        event.intent.validate(m_record.scope);
        event.baseline.validate(false);
        if (event.baseline.serverSave.scope != m_record.scope)
            throw TradeJournalError(TradeJournalError::Case::wrongScope);
        // The new trade stands on a later server save than the one the last trade left.
        if (m_prior)
            requireFollows(follows(event.baseline.serverSave, priorHead()));
        // Built from the event alone: the actions, debt and receipts of the closed reservation do
        // not carry over.
        return newReservation(event.reservationID, event.intent, event.baseline);
    }

    Snapshot operator()(const Event::Adopted& event) const
    {
        Snapshot next = takenOver(event.reservationID, event.peer, event.baseline, event.debt);
        // What the debt says was given must be what the baseline offers; committedTo makes the
        // same test for trades committed here.
        requireFollows(event.debt.gave == event.baseline.offered);
        // On the save the last reservation left or a later one.
        if (m_prior) {
            // Still valid after takenOver, which builds a separate snapshot and leaves the prior
            // one in place.
            const TradeServerSaveReceipt& head = priorHead();
            requireFollows(event.baseline.serverSave == head || follows(event.baseline.serverSave, head));
        }
        next.phase = Phase::committed;
        return next;
    }

    Snapshot operator()(const Event::AdoptedDelivered& event) const
    {
        // Decided before takenOver, because an overtaken reservation is still open and would fail
        // its test for a closed one.
        const bool overtaking = m_prior && overtakenBy(*m_prior, event);
        Snapshot next = takenOver(event.reservationID, event.peer, event.baseline, event.debt, overtaking);
        const TradeServerSaveReceipt& receipt = event.baseline.serverSave;
        // Here the baseline's server save is itself the delivery, so it has to be marked as one
        // and name the trade of the debt.
        requireFollows(receipt.purpose == TradeServerSavePurpose::tradeDelivery
            && receipt.tradeID == event.debt.tradeID);
        if (overtaking) {
            // Delivered from the very save the overtaken reservation stands on.
            const TradeJournalBaseline& started = m_prior->baseline;
            // Stricter than follows: an overtaken save accepted at revision 7 needs a receipt
            // whose previous revision is exactly 7 and whose base digest is that save's image. A
            // later starting point is refused.
            requireFollows(receipt.previousRevision == started.serverSave.acceptedRevision
                && receipt.baseDigest == started.rawImageDigest
                && receipt.transactionID != started.serverSave.transactionID);
        } else if (m_prior) {
            // On a save after the one the last reservation left.
            requireFollows(follows(receipt, priorHead()));
        }
        // The receipt serves as baseline and as delivered server save at once, while deliveredSave
        // and plan stay empty. Collected therefore asks for the server receipt and the debt, not
        // for a delivered save.
        next.deliveredServerSave = receipt;
        next.phase = Phase::synchronized;
        return next;
    }

    Snapshot operator()(const Event::ReservedAfterCollected& event) const
    {
        const Snapshot& prior = priorIn({ Phase::collected });
        requireFollows(prior.deliveredServerSave.has_value());
        // The event's copy of the collection must equal the answer already recorded, so a claim
        // that the journal does not hold cannot open a new reservation.
        const TradeJournalActionRecord* collect = lastActionOfKind(prior, TradeJournalAction::collect);
        requireFollows(
            collect && collect->completion && *collect->completion == event.reconciliation.collection);
        // The service's head, the delivered save and the new baseline must all be the same
        // receipt; a save made in between fails here.
        requireFollows(event.reconciliation.currentServerHead == *prior.deliveredServerSave);
        const TradeJournalBaseline& baseline = event.baseline;
        requireFollows(baseline.serverSave == *prior.deliveredServerSave);
        // After an ordinary trade the prior baseline describes the state before delivery, so the
        // new one is compared with the delivered save instead. After a delivery made elsewhere the
        // prior baseline already is the delivered state.
        if (prior.deliveredElsewhere())
            // The delivered save another device made is the one the collected reservation stood on.
            requireFollows(baseline.hasSameSavedState(prior.baseline));
        else
            requireFollows(baseline.rawImageDigest == prior.deliveredSave->rawImageDigest
                && baseline.storageDigest == prior.deliveredSave->storageDigest
                && baseline.saveCounter == prior.deliveredSave->saveCounter
                && baseline.party == prior.deliveredSave->party);
        requireFollows(baseline.serverSave.scope == m_record.scope);
        baseline.validate(true);
        event.intent.validate(m_record.scope);
        return newReservation(event.reservationID, event.intent, baseline);
    }

    Snapshot operator()(const Event::ReservedAfterAborted& event) const
    {
        const Snapshot& prior = releasedFor(TradeJournalReleaseReason::aborted);
        // Once a debt is recorded, the trade was committed, and a release cannot be followed by
        // this event.
        requireFollows(!prior.debt);
        requireSameSavedState(prior, event.baseline, event.reconciliation.currentServerHead);
        const TradeJournalActionCompletion& abort = event.reconciliation.abort;
        // The abort named by the event must be one of the recorded answers. An action without an
        // answer compares unequal.
        requireFollows(std::ranges::any_of(prior.actions,
            [&](const TradeJournalActionRecord& record) { return record.completion == abort; }));
        const auto* aborted = std::get_if<Outcome::Aborted>(&abort.outcome.value);
        requireFollows(aborted != nullptr);
        // An abort's answer names the operation it aborted; that operation must belong to the same
        // reservation.
        const TradeJournalActionRecord* target
            = actionWithOperation(prior.actions, aborted->targetOperationID);
        requireFollows(target != nullptr);
        // Before any request, by the abort of its reserve; or once nothing it sent ever took effect.
        requireFollows((target->intent.action == TradeJournalAction::reserve && !prior.requestID)
            || everyMutationAborted(prior));
        event.baseline.validate(true);
        event.intent.validate(m_record.scope);
        return newReservation(event.reservationID, event.intent, event.baseline);
    }

    Snapshot operator()(const Event::ReservedAfterCancelled& event) const
    {
        const Snapshot& prior = releasedFor(TradeJournalReleaseReason::cancelled);
        // The request ID is required here because the comparison with the cancel's outcome below
        // dereferences it.
        requireFollows(!prior.debt && prior.requestID);
        requireSameSavedState(prior, event.baseline, event.reconciliation.currentServerHead);
        const TradeJournalActionRecord* cancel = lastActionOfKind(prior, TradeJournalAction::cancel);
        // Two matches are needed: the event repeats the recorded answer of the last cancel, and
        // that answer cancels this reservation's own request.
        requireFollows(
            cancel && cancel->completion && *cancel->completion == event.reconciliation.cancellation);
        requireFollows(cancel->completion->outcome == Outcome { Outcome::Cancelled { *prior.requestID } });
        event.baseline.validate(true);
        event.intent.validate(m_record.scope);
        return newReservation(event.reservationID, event.intent, event.baseline);
    }

    Snapshot operator()(const Event::ActionPrepared& event) const
    {
        const TradeJournalActionIntent& intent = event.intent;
        // Completions and aborts find their action by operation ID alone, so a second use within
        // the reservation would make them ambiguous. The prior is dereferenced without a test,
        // since applying lets no journal start with this event.
        requireFollows(!actionWithOperation(m_prior->actions, intent.operationID));
        // A mutation is prepared again only once every earlier one of its kind is proven aborted.
        if (intent.action != TradeJournalAction::abort)
            requireFollows(std::ranges::all_of(m_prior->actions, [&](const TradeJournalActionRecord& record) {
                return record.intent.action != intent.action
                    || m_prior->hasAbortProof(record.intent.operationID);
            }));
        // Made from the prior snapshot while it is still whole, hence ahead of the move below.
        TradeJournalActionRecord prepared = TradeJournalActionRecord::prepared(intent, *m_prior);
        // Counts the existing actions, this one and its follow-ups against 12. A reserve needs
        // room for 2 more: with 9 recorded, 9 + 1 + 2 = 12 fits, with 10 it is 13 and refused. A
        // deliver still fits after 10 (10 + 1 + 1), a collect after 11, and the abort of an accept
        // after no more than 8 (8 + 1 + 3).
        if (m_prior->actions.size() + 1 + followUpRoom(prepared.proof->checked.mutation, intent.action)
            > maximumActions)
            throw TradeJournalError(TradeJournalError::Case::capacityExceeded);
        Snapshot next = taken();
        // Preparing appends an unanswered action and leaves the phase as it is; later events move
        // the phase on.
        next.actions.push_back(std::move(prepared));
        return advanced(std::move(next));
    }

    Snapshot operator()(const Event::ActionCompleted& event) const
    {
        const TradeJournalActionCompletion& completion = event.completion;
        const auto found
            = std::ranges::find_if(m_prior->actions, [&](const TradeJournalActionRecord& record) {
                  return record.intent.operationID == completion.operationID;
              });
        requireFollows(found != m_prior->actions.end());
        // An action is answered once, and an answer arriving after its abort was proven is refused
        // too, because the two would contradict each other.
        requireFollows(!found->completion);
        requireFollows(!m_prior->hasAbortProof(completion.operationID));
        // Validation yields the proof stored with the action below; the intent is then checked
        // again under that proof and the prior snapshot.
        std::shared_ptr<const TradeJournalProvenIntent> proof = completion.validate(*found);
        found->intent.validate(*m_prior, proof->checked);
        // A delivery's answer must be about the save made here, so a delivered save has to be
        // recorded first and the counters have to agree.
        if (const auto* delivered = std::get_if<Outcome::Delivered>(&completion.outcome.value))
            requireFollows(m_prior->deliveredSave
                && delivered->receipt.saveCounter == m_prior->deliveredSave->saveCounter);

        // Set when the answer is the abort of a reserve. The snapshot changes further down, after
        // the checks have passed.
        bool endsReservation = false;
        if (const auto* aborted = std::get_if<Outcome::Aborted>(&completion.outcome.value)) {
            const TradeJournalActionRecord* target
                = actionWithOperation(m_prior->actions, aborted->targetOperationID);
            if (target && target->intent.action == TradeJournalAction::reserve) {
                // An aborted reserve ends a reservation that the service never saw.
                requireFollows(m_prior->phase == Phase::reserved && !m_prior->debt && !m_prior->requestID);
                endsReservation = true;
            }
        }
        // Taken as an index before the move, since the iterator belongs to the prior's vector and
        // its distance from the start could not be measured afterwards.
        const auto completed = static_cast<std::size_t>(found - m_prior->actions.begin());
        Snapshot next = taken();
        next.actions[completed].completion = completion;
        next.actions[completed].proof = std::move(proof);
        // Phase and reason are set together: ReservedAfterAborted looks for both before it lets a
        // new reservation begin.
        if (endsReservation) {
            next.phase = Phase::released;
            next.releaseReason = TradeJournalReleaseReason::aborted;
        }
        return advanced(std::move(next));
    }

    Snapshot operator()(const Event::Requested& event) const
    {
        const Snapshot& prior = priorIn({ Phase::reserved });
        // Applies to reservations that make a request. Those that accept one get their request ID
        // in newReservation.
        requireFollows(prior.intent.intentCase == TradeJournalIntent::Case::request);
        requireFollows(JournalCodec::hex(event.requestID, 32));
        // The ID must be the one the service gave in answer to the last reserve, so that answer
        // has to be recorded as completed before this event.
        requireFollows(
            lastOutcomeIs(prior, TradeJournalAction::reserve, { Outcome::Reserved { event.requestID } }));
        Snapshot next = taken();
        next.requestID = event.requestID;
        next.phase = Phase::requested;
        return advanced(std::move(next));
    }

    Snapshot operator()(const Event::PeerCommitted& event) const
    {
        const TradeJournalDebt& debt = event.debt;
        debt.validate();
        // Both phases are allowed because the peer's commit may be recorded before any Requested
        // event.
        const Snapshot& prior = priorIn({ Phase::reserved, Phase::requested });
        requireFollows(prior.intent.intentCase == TradeJournalIntent::Case::request);
        const TradeJournalActionRecord* reserve = lastActionOfKind(prior, TradeJournalAction::reserve);
        requireFollows(reserve != nullptr);
        // The event points at the reserve by operation and by request digest, so it cannot be
        // applied to a different attempt than the one it was made for.
        requireFollows(reserve->intent.operationID == event.reserveOperationID
            && reserve->intent.requestDigest == event.requestDigest);
        requireFollows(reserve->matchesObservedDebt(debt));
        requireFollows(reserve->completion
            && reserve->completion->outcome == Outcome { Outcome::Reserved { debt.requestID } });
        // From the reserved phase there is no ID to compare yet, and committedTo fills it in from
        // the debt. From the requested phase the recorded ID must agree.
        requireFollows(!prior.requestID || *prior.requestID == debt.requestID);
        return committedTo(prior, debt);
    }

    Snapshot operator()(const Event::Committed& event) const
    {
        const TradeJournalDebt& debt = event.debt;
        debt.validate();
        const Snapshot& prior = priorIn({ Phase::reserved });
        requireFollows(prior.intent.intentCase == TradeJournalIntent::Case::accept);
        const TradeJournalActionRecord* accept = lastActionOfKind(prior, TradeJournalAction::accept);
        requireFollows(accept != nullptr);
        requireFollows(accept->matchesObservedDebt(debt));
        // The accept's recorded answer must name both the request and the trade of this debt.
        requireFollows(accept->completion
            && accept->completion->outcome == Outcome { Outcome::Accepted { debt.requestID, debt.tradeID } });
        // An empty optional compares unequal to the debt's ID, so a missing request ID is refused
        // as well.
        requireFollows(prior.requestID == debt.requestID);
        return committedTo(prior, debt);
    }

    Snapshot operator()(const Event::Prepared& event) const
    {
        const Snapshot& prior = priorIn({ Phase::committed });
        requireFollows(prior.debt.has_value());
        // The plan is checked against the saved state, the debt and the scope together, as it must
        // turn this baseline into the result of this very trade.
        event.plan.validate(prior.baseline, *prior.debt, m_record.scope);
        Snapshot next = taken();
        next.plan = event.plan;
        next.phase = Phase::deliveryPrepared;
        return advanced(std::move(next));
    }

    Snapshot operator()(const Event::Reprepared& event) const
    {
        // No phase is tested in this overload; whether a new plan may replace the old state is
        // left to the recovery's check, which sees the whole prior snapshot.
        event.recovery.validate(event.plan, *m_prior);
        Snapshot next = taken();
        next.plan = event.plan;
        // A delivered save the ledger never received is replaced by the one this plan will make.
        next.deliveredSave.reset();
        next.phase = Phase::deliveryPrepared;
        return advanced(std::move(next));
    }

    Snapshot operator()(const Event::Delivered& event) const
    {
        const TradeDeliveredSaveReceipt& receipt = event.receipt;
        receipt.validate();
        const Snapshot& prior = priorIn({ Phase::deliveryPrepared });
        // The party in the finished save must be exactly the one the plan foresaw.
        requireFollows(prior.plan && receipt.party == prior.plan->postimage);
        // The game's save counter moved forward by less than half its range, a wrap included.
        const std::uint32_t moved = receipt.saveCounter - prior.baseline.saveCounter;
        // Unsigned subtraction handles the wrap: from 4294967295 to 2 gives 3 and passes. From 5
        // to 4 gives 4294967295, negative once cast, and is refused, as are an unchanged counter
        // and a jump of exactly 2147483648.
        requireFollows(moved != 0 && static_cast<std::int32_t>(moved) >= 0);
        // An unchanged image would mean that nothing was delivered.
        requireFollows(receipt.rawImageDigest != prior.baseline.rawImageDigest);
        Snapshot next = taken();
        next.deliveredSave = receipt;
        next.phase = Phase::delivered;
        return advanced(std::move(next));
    }

    Snapshot operator()(const Event::Synchronized& event) const
    {
        const TradeServerSaveReceipt& receipt = event.receipt;
        receipt.validate();
        const Snapshot& prior = priorIn({ Phase::delivered });
        requireFollows(prior.deliveredSave.has_value());
        // The receipt is pinned on two sides: image and counter must be those of the save
        // delivered here, while previous revision and base digest must be those of the baseline it
        // started from. A receipt for the right image on another starting save is refused.
        const TradeServerSaveReceipt& base = prior.baseline.serverSave;
        requireFollows(receipt.scope == m_record.scope);
        requireFollows(receipt.rawImageDigest == prior.deliveredSave->rawImageDigest);
        requireFollows(receipt.purpose == TradeServerSavePurpose::tradeDelivery);
        requireFollows(receipt.saveCounter == prior.deliveredSave->saveCounter);
        requireFollows(receipt.previousRevision == base.acceptedRevision);
        requireFollows(receipt.baseDigest == prior.baseline.rawImageDigest);
        // With a debt the receipt must name its trade; without one it must name none.
        requireFollows(prior.debt ? receipt.tradeID == prior.debt->tradeID : !receipt.tradeID);
        requireFollows(receipt.transactionID != base.transactionID);
        // The receipt must also be the recorded answer to the last deliver, so ActionCompleted for
        // that deliver comes before this event.
        requireFollows(lastOutcomeIs(prior, TradeJournalAction::deliver, { Outcome::Delivered { receipt } }));
        Snapshot next = taken();
        next.deliveredServerSave = receipt;
        next.phase = Phase::synchronized;
        return advanced(std::move(next));
    }

    // The event carries no data that is read: the expected answer is put together from the debt's
    // trade ID and the transaction of the delivered server save, then compared with that of the
    // last collect.
    Snapshot operator()(const Event::Collected&) const
    {
        const Snapshot& prior = priorIn({ Phase::synchronized });
        // Without a delivered save of its own only when another device's delivery was taken over.
        requireFollows(prior.deliveredServerSave && prior.debt);
        requireFollows(lastOutcomeIs(prior, TradeJournalAction::collect,
            { Outcome::Collected { prior.debt->tradeID, prior.deliveredServerSave->transactionID } }));
        Snapshot next = taken();
        next.phase = Phase::collected;
        return advanced(std::move(next));
    }

    Snapshot operator()(const Event::Released& event) const
    {
        if (event.reason == TradeJournalReleaseReason::collectedElsewhere) {
            // Only a committed trade not yet collected here can have been collected by another device.
            const Snapshot& prior = priorIn(
                { Phase::committed, Phase::deliveryPrepared, Phase::delivered, Phase::synchronized });
            requireFollows(prior.debt.has_value());
            // The debt stays in the released snapshot, which lets takenOver refuse the same trade
            // a second time.
            return releasedAs(event.reason);
        }
        // The other reasons apply before a commit; from there on a trade is finished or was
        // collected elsewhere.
        const Snapshot& prior = priorIn({ Phase::reserved, Phase::requested });
        if (event.reason == TradeJournalReleaseReason::aborted)
            // Released as aborted once every mutation it sent is proven never applied; the answer to an
            // abort of the reserve releases it by itself.
            requireFollows(everyMutationAborted(prior));
        else if (!prior.actions.empty())
            requireFollows(event.reason == TradeJournalReleaseReason::cancelled && prior.requestID
                && lastOutcomeIs(
                    prior, TradeJournalAction::cancel, { Outcome::Cancelled { *prior.requestID } }));
        return releasedAs(event.reason);
    }

private:
    // A trade taken over from the service: a reservation accepting `peer`'s request, on `baseline`, committed
    // to `debt`. It follows no open reservation and a trade is taken over once, but for the reservation of
    // the same trade a delivery from elsewhere is `overtaking`.
    Snapshot takenOver(const std::string& reservationID, const std::string& peer,
        const TradeJournalBaseline& baseline, const TradeJournalDebt& debt, bool overtaking = false) const
    {
        debt.validate();
        // An overtaking delivery skips both tests because it is meant to replace an open
        // reservation with the same trade ID.
        if (!overtaking) {
            requireFollows(
                !m_prior || m_prior->phase == Phase::collected || m_prior->phase == Phase::released);
            if (m_prior)
                requireFollows(!m_prior->debt || m_prior->debt->tradeID != debt.tradeID);
        }
        // Being an accept intent, it makes newReservation set the request ID from the debt, so
        // callers need not.
        const TradeJournalIntent intent = TradeJournalIntent::accept(peer, debt.requestID);
        intent.validate(m_record.scope);
        baseline.validate(true);
        if (baseline.serverSave.scope != m_record.scope)
            throw TradeJournalError(TradeJournalError::Case::wrongScope);
        // The token is already final here. It does not depend on debt, receipts or phase, which
        // this method and its callers set afterwards.
        Snapshot next = newReservation(reservationID, intent, baseline);
        next.debt = debt;
        return next;
    }

    // Whether `event`, another device's delivery of the trade `prior` committed to, overtook this open
    // reservation before anything it delivered took effect: none of its mutations is unanswered and each of
    // its delivers is proven aborted.
    static bool overtakenBy(const Snapshot& prior, const Event::AdoptedDelivered& event)
    {
        // A synchronized trade is excluded: its own delivery already reached the server.
        const bool undelivered = prior.phase == Phase::committed || prior.phase == Phase::deliveryPrepared
            || prior.phase == Phase::delivered;
        return undelivered && prior.debt && prior.debt->tradeID == event.debt.tradeID
            && prior.debt->requestID == event.debt.requestID && prior.intent.peer == event.peer
            && std::ranges::all_of(prior.actions, [&](const TradeJournalActionRecord& record) {
                   // An answered accept passes, but an answered deliver without abort proof does
                   // not, because it may have taken effect. An unanswered action of any kind needs
                   // the proof.
                   const bool aborted = prior.hasAbortProof(record.intent.operationID);
                   return record.intent.action == TradeJournalAction::deliver ? aborted
                                                                              : record.completion || aborted;
               });
    }

    // The server save the prior reservation left as the service's head.
    const TradeServerSaveReceipt& priorHead() const
    {
        // A reservation released before delivery leaves the save it started on as the head.
        // Callers make sure there is a prior.
        return m_prior->deliveredServerSave ? *m_prior->deliveredServerSave : m_prior->baseline.serverSave;
    }

    // Whether `next` is a server save made after `head`.
    static bool follows(const TradeServerSaveReceipt& next, const TradeServerSaveReceipt& head)
    {
        // With a head accepted at revision 7, a save on previous revision 7 must build on the
        // head's image, one on 9 passes without that test because the saves between are not in the
        // snapshot, and one on 6 is refused. The transaction must differ in each case.
        return next.previousRevision >= head.acceptedRevision
            && (next.previousRevision != head.acceptedRevision || next.baseDigest == head.rawImageDigest)
            && next.transactionID != head.transactionID;
    }

    // Returns a reference to the prior itself, good until taken() is called. It needs a prior,
    // which applying guarantees for the events that come here.
    const Snapshot& priorIn(std::initializer_list<Phase> phases) const
    {
        requireFollows(std::ranges::find(phases, m_prior->phase) != phases.end());
        return *m_prior;
    }

    const Snapshot& releasedFor(TradeJournalReleaseReason reason) const
    {
        // Checks phase and reason together, so a trade released for another cause cannot be
        // continued by the wrong event.
        const Snapshot& prior = priorIn({ Phase::released });
        requireFollows(prior.releaseReason == reason);
        return prior;
    }

    // A reservation after an aborted or cancelled one keeps its saved state and names the service's head.
    static void requireSameSavedState(const Snapshot& prior, const TradeJournalBaseline& baseline,
        const TradeServerSaveReceipt& currentHead)
    {
        requireFollows(baseline.hasSameSavedState(prior.baseline));
        requireFollows(currentHead == baseline.serverSave);
    }

    Snapshot releasedAs(TradeJournalReleaseReason reason) const
    {
        // The rest of the snapshot is kept. A reservation that follows is checked against the
        // actions, request ID and baseline left here.
        Snapshot next = taken();
        next.releaseReason = reason;
        next.phase = Phase::released;
        return advanced(std::move(next));
    }

    Snapshot committedTo(const Snapshot& prior, const TradeJournalDebt& debt) const
    {
        // Read before taken(), since `prior` refers to the snapshot that is about to be moved out.
        requireFollows(debt.gave == prior.baseline.offered);
        Snapshot next = taken();
        next.debt = debt;
        next.requestID = debt.requestID;
        next.phase = Phase::committed;
        return advanced(std::move(next));
    }

    Snapshot newReservation(const std::string& reservationID, const TradeJournalIntent& intent,
        const TradeJournalBaseline& baseline) const
    {
        // No phase is set here, so the snapshot's initial one stands unless the caller changes it,
        // as the adopting events do.
        Snapshot next;
        next.scope = m_record.scope;
        next.reservationID = reservationID;
        next.intent = intent;
        next.baseline = baseline;
        // A reservation that accepts knows its request from the start; one that makes a request
        // gets the ID later, from Requested or from the commit.
        if (intent.intentCase == TradeJournalIntent::Case::accept)
            next.requestID = intent.requestID;
        return advanced(std::move(next));
    }

    Snapshot advanced(Snapshot next) const
    {
        // The token names the record just applied. Its revision and digest are what applying
        // demands of the following record, so a snapshot returned without this step would break
        // the chain.
        next.token = { m_record.scope.storageKey(), next.reservationID, m_record.revision, m_digest };
        return next;
    }

    // The prior snapshot itself, once it is no longer read.
    Snapshot taken() const { return std::move(*m_prior); }

    const JournalRecord& m_record;
    // Being a reference, it lets the const overloads move the snapshot out. The optional still
    // holds a value afterwards, but a moved-from one.
    std::optional<Snapshot>& m_prior;
    const std::string& m_digest;
};

// Used for the record's own place in the journal, where a mismatch means damaged or misplaced
// records and not a wrong event.
void requireChained(bool condition)
{
    if (!condition)
        throw TradeJournalError(TradeJournalError::Case::corruptJournal);
}

} // namespace

TradeJournalSnapshot JournalRecord::applying(
    std::optional<TradeJournalSnapshot> prior, const std::string& digest) const
{
    scope.validate();
    requireChained(schema == currentSchema);
    // A first record has revision 1 and no previous digest. After a snapshot whose token says 41,
    // the record must be 42 and name the digest in that token; a gap, a repeat or a reordered
    // record fails here.
    requireChained(revision == (prior ? prior->token.revision + 1 : 1));
    requireChained(prior ? previousDigest == prior->token.digest : !previousDigest);
    // Tested after the chain, so a record that links correctly but belongs to another scope gets
    // its own error.
    if (prior && prior->scope != scope)
        throw TradeJournalError(TradeJournalError::Case::wrongScope);
    // Only a reservation, or a trade taken over, can start a journal.
    requireFollows(prior || std::holds_alternative<JournalEvent::Reserved>(event.value)
        || std::holds_alternative<JournalEvent::Adopted>(event.value)
        || std::holds_alternative<JournalEvent::AdoptedDelivered>(event.value));
    // Overloads such as ActionPrepared rely on the test above and use the prior unchecked. The
    // prior was passed by value, so what the overload moves from is this call's own object.
    return std::visit(Transition(*this, prior, digest), event.value);
}

} // namespace pryltradestorage
