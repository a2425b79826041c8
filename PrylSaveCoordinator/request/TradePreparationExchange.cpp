/*
 * Takes a preparation from the first offer to a pair with a ready save on both sides. `started`
 * builds the pending preparation, claims the game and offers it through `send`, which checks the
 * ledger's reply against the claim and stores it as the record. `advance` then makes the fresh
 * save if none is accepted yet and reports it, and `evaluate` turns the resulting record into
 * waiting, ready or ended progress. Polling enters the same path at `send` or `advance`, so these
 * steps work from the stored record and baseline rather than from how they were reached.
 */
#include "PrylSaveCoordinator/OperationOccupation.hpp"
#include "PrylSaveCoordinator/request/TradePreparationCoordinator.hpp"
#include "PrylSaveCoordinator/request/TradePreparationError.hpp"

#include "Platform/DurableFile.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeRecords.hpp"

#include <algorithm>
#include <limits>

namespace prylsavecoordinator {

using PreparationCase = TradePreparationError::Case;
using pryltrade::ServiceLedgerTradeAction;
using pryltrade::ServiceLedgerTradePreparation;
using PreparationState = pryltrade::ServiceLedgerTradePreparationState;

namespace {

void requirePreparation(bool condition, PreparationCase failure)
{
    if (!condition)
        throw TradePreparationError(failure);
}

// Accepts exactly 32 characters from 0-9 and a-f. A UUID written with hyphens has 36 characters
// and fails on its size; one with capital letters fails on its characters.
bool lowercaseHex32(const std::string& text)
{
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
}

// The two states left out, `preparing` and `ready`, are those in which the preparation can still
// go on.
bool preparationOver(const ServiceLedgerTradePreparation& preparation)
{
    return preparation.state == PreparationState::cancelled || preparation.state == PreparationState::expired
        || preparation.state == PreparationState::consumed;
}

bool outgoingClaim(const TradePreparationClaim& claim)
{
    return claim.direction == pryltrade::ServiceLedgerTradeDirection::outgoing;
}

// The inviting player is the `from` side and the invited one the `to` side. The result refers into
// `preparation`, so it must not outlive that argument.
const std::optional<pryltrade::ServiceSaveReceipt>& ownReady(
    const TradePreparationClaim& claim, const ServiceLedgerTradePreparation& preparation)
{
    return outgoingClaim(claim) ? preparation.fromReady : preparation.toReady;
}

// A ready receipt may appear between two replies, never change or disappear.
bool keepsReady(const std::optional<pryltrade::ServiceSaveReceipt>& held,
    const std::optional<pryltrade::ServiceSaveReceipt>& now)
{
    // With nothing held, any value passes. Once a receipt is held, only an equal one passes; an
    // empty one then counts as a change.
    return !held || now == held;
}

} // namespace

QCoro::Task<TradePreparationProgress> TradePreparationCoordinator::start(
    std::string peerPlayerID, std::optional<std::string> purpose, std::stop_token cancellation)
{
    if (m_pending)
        throw TradePreparationError(PreparationCase::busy);
    const OperationOccupation occupation(m_occupied, TradePreparationError(PreparationCase::busy));
    // Stored after the occupation is taken, so a start refused as busy leaves the running
    // operation's token in place.
    m_cancellation = std::move(cancellation);
    co_return co_await started(std::move(peerPlayerID), std::move(purpose));
}

QCoro::Task<TradePreparationProgress> TradePreparationCoordinator::started(
    std::string peerPlayerID, std::optional<std::string> purpose)
{
    const ReconciledSaveSession session = co_await initialSession();
    const std::uint64_t epoch = m_epoch;
    const std::string preparationID = m_ports.newPreparationID();
    // The epoch is compared around the port call, so a change made during it ends the start before
    // a pending preparation exists.
    requirePreparation(m_epoch == epoch, PreparationCase::retired);
    requirePreparation(lowercaseHex32(preparationID), PreparationCase::invalidReply);
    requirePreparation(peerPlayerID != session.account.playerID, PreparationCase::invalidReply);

    const PendingRef pending = makePending({ newClaimID(), preparationID,
        pryltrade::ServiceLedgerTradeDirection::outgoing, peerPlayerID, session, std::nullopt, purpose });
    // Installed before the first wait on it, because the ownership checks compare against
    // `m_pending` and would otherwise fail with `retired`.
    m_pending = pending;
    try {
        // The claim comes before the offer, so the peer is not invited to a trade that the host
        // then refuses.
        co_await claim(pending);
        assign(State::preparing);
        const auto offered = co_await send(
            { ServiceLedgerTradeAction::Prepare { session.head, peerPlayerID, preparationID, purpose } },
            session.sessionID, pending);
        co_return co_await advance(pending, offered);
    } catch (...) {
        // A refused claim before the ledger knew of the preparation leaves nothing worth keeping.
        if (m_pending == pending && isIneligibleFailure(std::current_exception()) && !pending->claimed
            && !pending->record) {
            pending->validity->deactivate();
            // Cleared before `assign`, whose listener runs synchronously and so already sees that
            // nothing is pending.
            m_pending = nullptr;
            assign(State::held);
        } else {
            hold(pending);
        }
        throw;
    }
}

QCoro::Task<ServiceLedgerTradePreparation> TradePreparationCoordinator::send(
    ServiceLedgerTradeAction action, std::optional<std::string> session, PendingRef pending)
{
    // Checked before the request, so nothing is sent for a stale preparation, and again after the
    // wait, so a late reply is not recorded for one.
    co_await owner(pending);
    // Only what offers a save needs the preparation still in time; inspecting and cancelling do not.
    if (std::holds_alternative<ServiceLedgerTradeAction::Prepare>(action.value)
        || std::holds_alternative<ServiceLedgerTradeAction::Ready>(action.value))
        pending->validity->requireActive(m_cancellation);
    const auto reply = co_await m_ports.trade(std::move(action), std::move(session));
    co_await owner(pending);

    const auto& claimed = pending->claim;
    const auto& head = claimed.session.head;
    requirePreparation(reply.accountID == head.scope.accountID && reply.playerID == head.scope.playerID
            && reply.credentialRevision == claimed.session.account.credentialRevision,
        PreparationCase::invalidReply);
    const auto* answered = std::get_if<pryltrade::ServiceLedgerTradeReply::Preparation>(&reply.state);
    // A reply without a preparation is an error here, because the action names one. In
    // `pollIncoming` the same reply means that no invitation waits.
    requirePreparation(answered && answered->preparation, PreparationCase::invalidReply);
    const ServiceLedgerTradePreparation& preparation = *answered->preparation;
    requirePreparation(
        preparation.preparationID == claimed.preparationID && preparation.purpose == claimed.purpose,
        PreparationCase::invalidReply);

    const auto& own = outgoingClaim(claimed) ? preparation.from : preparation.to;
    const auto& peer = outgoingClaim(claimed) ? preparation.to : preparation.from;
    // From here on the reply is about the right preparation, so a mismatch means its content
    // differs and fails with `preparationChanged`. The own side stays the head claimed at the
    // beginning, even after the fresh save, which shows up in the ready receipt instead.
    requirePreparation(own == head, PreparationCase::preparationChanged);
    requirePreparation(
        peer.scope.playerID == claimed.peerPlayerID && peer.scope.playerID != head.scope.playerID,
        PreparationCase::preparationChanged);
    requirePreparation(pryltrade::ServiceLedgerTradeROMs::pairable(head.scope.romSHA1, peer.scope.romSHA1),
        PreparationCase::preparationChanged);
    // The first accepted record fixes both heads and the deadline; before it, the peer is known
    // only by player. Later replies may add ready receipts and move the state, which is
    // deliberately absent from this comparison.
    if (const auto& held = pending->record) {
        requirePreparation(preparation.from == held->from && preparation.to == held->to
                && preparation.expires == held->expires && keepsReady(held->fromReady, preparation.fromReady)
                && keepsReady(held->toReady, preparation.toReady),
            PreparationCase::preparationChanged);
    }
    // Stored after all checks have passed, so a rejected reply leaves the last accepted record
    // untouched.
    pending->record = preparation;
    co_return preparation;
}

QCoro::Task<TradePreparationProgress> TradePreparationCoordinator::advance(
    PendingRef pending, ServiceLedgerTradePreparation preparation)
{
    co_await owner(pending);
    if (preparationOver(preparation))
        co_return finish(pending, std::move(preparation));
    pending->validity->requireActive(m_cancellation);
    const std::int64_t now = m_ports.now();
    // With `expires` at 1000, a `now` of 999 passes and 1000 is expired. Refusing a negative `now`
    // also keeps the subtraction below from overflowing.
    requirePreparation(now >= 0 && now < preparation.expires, PreparationCase::expired);
    const std::chrono::seconds left { std::min<std::int64_t>(
        preparation.expires - now, TradePreparationValidity::lifetime.count()) };
    // Carries the remaining time over to the validity's own clock. With `expires` at 1000 and
    // `now` at 940 that is 60 seconds from its present time, or `lifetime` if that is less.
    pending->validity->shorten(TradePreparationValidity::Clock::now() + left);

    const auto& own = ownReady(pending->claim, preparation);
    if (pending->baseline && own)
        requirePreparation(*own == pending->baseline->head(), PreparationCase::invalidReply);
    if (!pending->baseline) {
        // The ledger holds a ready save this device did not accept, or a save was already tried: only
        // recovery knows what the game now holds.
        requirePreparation(!own && !pending->saveAttempted, PreparationCase::recoveryRequired);
        // A started preparation was claimed before its offer. An incoming one gets its claim here,
        // which is why `pollIncoming` looks for a refusal after `advance`.
        co_await claim(pending);
        assign(State::saving);
        // The state listener may have retired the coordinator inside `assign`, so ownership is
        // checked again before the game is asked to save.
        co_await owner(pending);
        pending->validity->requireActive(m_cancellation);
        // Set before the wait, so it stays set if the save throws or its result is rejected. The
        // next pass then stops with `recoveryRequired` instead of saving twice.
        pending->saveAttempted = true;
        const TradeRequestBaseline made = co_await m_ports.save(pending->claim);
        check(pending);
        const SaveReconciliationSelection selection = co_await m_ports.identity();
        // The save moves the admitted session to a new head, so at this point the account, claim
        // and cartridge are compared; `acceptBaseline` then judges the session itself.
        requirePreparation(selection == pending->claim.session.selection, PreparationCase::retired);
        check(pending);
        acceptBaseline(*pending, made);
        check(pending);
        pending->baseline = made;
    }

    // A receipt can already be present when an earlier report reached the ledger but its reply was
    // lost. It was matched with the baseline above, so the report is not repeated.
    if (!own) {
        assign(State::waiting);
        co_await owner(pending);
        const auto& baseline = *pending->baseline;
        const auto reported
            = co_await send({ ServiceLedgerTradeAction::Ready { preparation, baseline.head() } },
                baseline.session()->sessionID, pending);
        co_return co_await evaluate(pending, reported);
    }
    co_return co_await evaluate(pending, std::move(preparation));
}

void TradePreparationCoordinator::acceptBaseline(
    const Pending& pending, const TradeRequestBaseline& baseline) const
{
    const ReconciledSaveSession& claimed = pending.claim.session;
    const auto& head = baseline.head();
    const auto& session = baseline.session();
    const auto& previous = claimed.head;
    // The order matters: `session` is tested before it is dereferenced, and the revision limit
    // before 1 is added. After revision 7 with counter 4294967295, only revision 8 based on
    // revision 7 with counter 0 passes, since the counter wraps at 32 bits.
    const bool accepted = baseline.controlled() && baseline.account() == claimed.account
        && baseline.selection() == claimed.selection && session && session->head == head
        && session->selection == claimed.selection && session->account == claimed.account
        && session->presence == claimed.presence && session->sessionID == claimed.sessionID
        && head.scope == previous.scope && head.purpose == pryltrade::ServiceSavePurpose::onlineCheckpoint
        && previous.revision < std::numeric_limits<std::int64_t>::max()
        && head.baseRevision == previous.revision && head.baseDigest == previous.digest
        && head.revision == previous.revision + 1
        && head.counter == static_cast<std::uint32_t>(previous.counter + 1u)
        // The admitted session already has the fresh save as its head.
        && m_ports.currentSession() == session && m_ports.currentPresence() == session->presence;
    requirePreparation(accepted, PreparationCase::invalidBaseline);
}

QCoro::Task<TradePreparationProgress> TradePreparationCoordinator::evaluate(
    PendingRef pending, ServiceLedgerTradePreparation preparation)
{
    if (preparationOver(preparation))
        co_return finish(pending, std::move(preparation));
    // Relies on `advance` having stored an accepted baseline before the call.
    const auto& baseline = *pending->baseline;
    // An empty receipt compares unequal to the head, so a reply that lacks this player's report is
    // refused too.
    requirePreparation(
        ownReady(pending->claim, preparation) == baseline.head(), PreparationCase::invalidReply);
    if (preparation.state == PreparationState::ready) {
        requirePreparation(preparation.fromReady && preparation.toReady, PreparationCase::invalidReply);
        assign(State::ready);
        co_await owner(pending);
        // The pair shares the validity object of `pending`, so ending the preparation later also
        // reaches a pair already handed out.
        co_return TradePreparationProgress::ready(
            TradePreparedPair(std::move(preparation), baseline, pending->validity));
    }
    assign(State::waiting);
    co_await owner(pending);
    co_return TradePreparationProgress::waiting(std::move(preparation));
}

} // namespace prylsavecoordinator
