/*
 * Follows up preparations the ledger may already know: it polls or cancels the pending one, and
 * looks for an invitation when there is none. `pollCurrent` and `cancel` act through `send`, which
 * needs a pending claim to check replies against. `pollIncoming` has no claim yet, so it asks the
 * ledger directly, checks the reply itself, and then either builds an incoming preparation for
 * `advance` or has `endUnservable` close one that does not fit. A failure in `pollCurrent` or
 * `cancel` leaves the preparation pending, so it can be tried again.
 */
#include "PrylSaveCoordinator/OperationOccupation.hpp"
#include "PrylSaveCoordinator/request/TradePreparationCoordinator.hpp"
#include "PrylSaveCoordinator/request/TradePreparationError.hpp"

#include "Platform/DurableFile.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeRecords.hpp"

#include <QLoggingCategory>

namespace prylsavecoordinator {

namespace {

// Preparations the ledger holds open that this player can no longer take part in ("tellurim.trade").
Q_LOGGING_CATEGORY(unservableLog, "tellurim.trade")

} // namespace

using PreparationCase = TradePreparationError::Case;
using pryltrade::ServiceLedgerTradeAction;
using pryltrade::ServiceLedgerTradePreparation;
using PreparationState = pryltrade::ServiceLedgerTradePreparationState;

QCoro::Task<TradePreparationProgress> TradePreparationCoordinator::pollCurrent(std::stop_token cancellation)
{
    // Tested before `m_pending`, because a start still waiting for its session occupies the
    // coordinator without having a pending preparation; the answer is then `busy`, not
    // `preparationChanged`.
    if (m_occupied)
        throw TradePreparationError(PreparationCase::busy);
    if (!m_pending)
        throw TradePreparationError(PreparationCase::preparationChanged);
    const OperationOccupation occupation(m_occupied, TradePreparationError(PreparationCase::busy));
    m_cancellation = std::move(cancellation);
    // This copy keeps the claim alive for the reference below, even if `m_pending` is cleared or
    // replaced during a wait.
    const PendingRef pending = m_pending;
    const auto& claimed = pending->claim;
    try {
        ServiceLedgerTradeAction action { ServiceLedgerTradeAction::InspectPreparation {
            claimed.session.head.scope, claimed.preparationID } };
        std::optional<std::string> session;
        if (!pending->record) {
            // The ledger never answered for it: offer it again under the same id.
            co_await claim(pending);
            // Using the same id lets `send` match the answer even if the first offer was recorded
            // and its reply lost. Unlike inspecting, offering also passes the session id.
            action = { ServiceLedgerTradeAction::Prepare {
                claimed.session.head, claimed.peerPlayerID, claimed.preparationID, claimed.purpose } };
            session = claimed.session.sessionID;
        }
        const auto preparation = co_await send(std::move(action), std::move(session), pending);
        // A poll can do more than read: `advance` makes and reports the fresh save if that has not
        // happened yet.
        co_return co_await advance(pending, preparation);
    } catch (...) {
        hold(pending);
        throw;
    }
}

QCoro::Task<std::optional<TradePreparationProgress>> TradePreparationCoordinator::pollIncoming(
    std::stop_token cancellation)
{
    // Handed over before the occupation is taken here, since `pollCurrent` takes it itself and
    // would otherwise fail as busy.
    if (m_pending)
        co_return co_await pollCurrent(std::move(cancellation));
    const OperationOccupation occupation(m_occupied, TradePreparationError(PreparationCase::busy));
    m_cancellation = std::move(cancellation);
    const std::uint64_t epoch = m_epoch;
    const ReconciledSaveSession session = co_await initialSession();
    const auto reply = co_await m_ports.trade({ ServiceLedgerTradeAction::Preparation {} }, std::nullopt);
    if (m_epoch != epoch)
        throw TradePreparationError(PreparationCase::retired);
    // The session is read on both sides of the request. Only if the two are equal can the reply be
    // judged against it; otherwise the answer may concern a save or login that has since changed.
    const ReconciledSaveSession again = co_await initialSession();
    const auto* answered = std::get_if<pryltrade::ServiceLedgerTradeReply::Preparation>(&reply.state);
    if (again != session || m_epoch != epoch || reply.accountID != session.head.scope.accountID
        || reply.playerID != session.account.playerID
        || reply.credentialRevision != session.account.credentialRevision || !answered)
        throw TradePreparationError(PreparationCase::retired);
    if (!answered->preparation)
        co_return std::nullopt;

    const ServiceLedgerTradePreparation invitation = *answered->preparation;
    // The invitation must name exactly the current head. If it was made for revision 7 and this
    // game is now at revision 8, it cannot be served.
    if (invitation.to != session.head || invitation.from.scope.playerID == session.account.playerID
        || !pryltrade::ServiceLedgerTradeROMs::pairable(
            session.selection.romSHA1, invitation.from.scope.romSHA1)) {
        // Left open, it would answer every poll until it expires, and no trade could start meanwhile.
        co_await endUnservable(session, invitation, epoch);
        // Reached only when the ledger confirmed the end; otherwise `endUnservable` throws and the
        // caller does not mistake the open preparation for none.
        co_return std::nullopt;
    }
    // The peer is the inviting side, and the invitation itself goes into the claim, where
    // `started` has nothing to pass yet.
    const PendingRef pending = makePending(
        { newClaimID(), invitation.preparationID, pryltrade::ServiceLedgerTradeDirection::incoming,
            invitation.from.scope.playerID, session, invitation, invitation.purpose });
    m_pending = pending;

    // Kept outside the handler because C++ does not allow `co_await` inside a catch block, and
    // declining below has to wait for the ledger.
    std::exception_ptr failure;
    try {
        co_return co_await advance(pending, invitation);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!isIneligibleFailure(failure)) {
        hold(pending);
        std::rethrow_exception(failure);
    }
    // The host keeps the running game from this preparation: decline the invitation.
    auto declined = co_await send(
        { ServiceLedgerTradeAction::CancelPreparation { session.head.scope, invitation.preparationID } },
        std::nullopt, pending);
    // A `consumed` answer is not taken as a decline here, while `cancel` passes it on as an end.
    if (declined.state != PreparationState::cancelled && declined.state != PreparationState::expired)
        throw TradePreparationError(PreparationCase::preparationChanged);
    co_return finish(pending, std::move(declined));
}

QCoro::Task<void> TradePreparationCoordinator::endUnservable(
    ReconciledSaveSession session, ServiceLedgerTradePreparation preparation, std::uint64_t epoch)
{
    // The poll can also return a preparation this player opened, so the player's side has to be
    // worked out first.
    const bool ownInvitation = preparation.from.scope.playerID == session.account.playerID;
    // Made for an earlier save, one this device no longer follows, or with a cartridge that cannot trade.
    const char* cause = ownInvitation    ? "this player opened it and no longer follows it"
        : preparation.to != session.head ? "it was made for an earlier save of this game"
                                         : "it comes from a cartridge that cannot trade with this one";
    // The scope comes from the preparation and not from the session, because an older preparation
    // may concern a different game than the one running now.
    const auto& side = ownInvitation ? preparation.from.scope : preparation.to.scope;
    const QString named = QString::fromStdString(preparation.preparationID);
    if (side.accountID != session.head.scope.accountID || side.playerID != session.account.playerID) {
        qCWarning(unservableLog).noquote() << "The ledger answered the poll with preparation" << named
                                           << "which names another player; it is left alone.";
        throw TradePreparationError(PreparationCase::preparationChanged);
    }
    // Optional so that it can be assigned inside the try block and read after it.
    std::optional<pryltrade::ServiceLedgerTradeReply> reply;
    try {
        reply = co_await m_ports.trade(
            { ServiceLedgerTradeAction::CancelPreparation { side, preparation.preparationID } },
            std::nullopt);
    } catch (const pryltrade::ServiceLedgerTradeError& failure) {
        qCWarning(unservableLog).noquote()
            << "Preparation" << named << "could not be ended (" << cause << "):" << failure.what()
            << QString::fromStdString(failure.reason());
        // The caller learns only that the preparation changed; the ledger's own reason goes to the
        // log. Exceptions of other types pass through unchanged.
        throw TradePreparationError(PreparationCase::preparationChanged);
    }
    if (m_epoch != epoch)
        throw TradePreparationError(PreparationCase::retired);
    const auto* answered = std::get_if<pryltrade::ServiceLedgerTradeReply::Preparation>(&reply->state);
    // Any state other than `preparing` and `ready` counts as over, so a preparation that had
    // already expired or been consumed is confirmed as well. The id must match, since the reply
    // could describe another one.
    const bool over = answered && answered->preparation
        && answered->preparation->preparationID == preparation.preparationID
        && answered->preparation->state != PreparationState::preparing
        && answered->preparation->state != PreparationState::ready;
    if (!over || reply->accountID != session.head.scope.accountID
        || reply->playerID != session.account.playerID) {
        qCWarning(unservableLog).noquote()
            << "The ledger did not confirm preparation" << named << "ended (" << cause << ").";
        throw TradePreparationError(PreparationCase::preparationChanged);
    }
    qCInfo(unservableLog).noquote() << "Ended preparation" << named << "because"
                                    << QString::fromLatin1(cause) + ".";
}

QCoro::Task<TradePreparationProgress> TradePreparationCoordinator::cancel(std::stop_token cancellation)
{
    if (m_occupied)
        throw TradePreparationError(PreparationCase::busy);
    if (!m_pending)
        throw TradePreparationError(PreparationCase::preparationChanged);
    const OperationOccupation occupation(m_occupied, TradePreparationError(PreparationCase::busy));
    m_cancellation = std::move(cancellation);
    const PendingRef pending = m_pending;
    try {
        // Sent whether or not the ledger ever answered for it and whatever its deadline.
        auto cancelled
            = co_await send({ ServiceLedgerTradeAction::CancelPreparation {
                                pending->claim.session.head.scope, pending->claim.preparationID } },
                std::nullopt, pending);
        // An answer that is still open contradicts the cancellation. Expired and consumed are
        // accepted, and `finish` receives the state the ledger reported, which need not be
        // `cancelled`.
        if (cancelled.state == PreparationState::preparing || cancelled.state == PreparationState::ready)
            throw TradePreparationError(PreparationCase::invalidReply);
        co_return finish(pending, std::move(cancelled));
    } catch (...) {
        hold(pending);
        throw;
    }
}

} // namespace prylsavecoordinator
