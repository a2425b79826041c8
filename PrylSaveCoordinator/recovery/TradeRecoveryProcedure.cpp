#include "PrylSaveCoordinator/recovery/TradeRecoveryCoordinator.hpp"

#include "PrylSaveCoordinator/recovery/TradeRecoveryError.hpp"
#include "PrylSaveCoordinator/recovery/TradeRecoveryValidation.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"
#include "PrylTradeStorage/values/TradeJournalUnapplied.hpp"

#include <algorithm>

namespace prylsavecoordinator {

using pryltrade::ServiceLedgerTradeAction;
using pryltrade::ServiceLedgerTradeWork;
using pryltradestorage::TradeJournalSnapshot;

namespace {

// Rounds that may each dispose of one stale reservation.
constexpr int maximumRecoveryRounds = 16;

// The pending work of a reply that is the account's, and once the ledger named its account, that
// account's.
std::optional<ServiceLedgerTradeWork> accountWork(const pryltrade::ServiceLedgerTradeReply& reply,
    const SaveReconciliationAccount& account, const std::optional<std::string>& ledgerAccount)
{
    TradeRecoveryValidation::require(reply.playerID == account.playerID
        && reply.credentialRevision == account.credentialRevision
        && (!ledgerAccount || reply.accountID == *ledgerAccount));
    const auto* work = std::get_if<pryltrade::ServiceLedgerTradeReply::Work>(&reply.state);
    TradeRecoveryValidation::require(work != nullptr);
    return work->work;
}

bool openReservation(const TradeJournalSnapshot& snapshot)
{
    return snapshot.phase != pryltradestorage::TradeJournalPhase::collected
        && snapshot.phase != pryltradestorage::TradeJournalPhase::released;
}

// The first of the open positions whose reservation stands on `receipt`'s save.
std::optional<std::size_t> reservationFor(const std::vector<TradeJournalSnapshot>& reservations,
    const std::vector<std::size_t>& open, const pryltrade::ServiceSaveReceipt& receipt)
{
    const auto found = std::ranges::find_if(open, [&](std::size_t position) {
        return TradeRecoveryValidation::scope(receipt, reservations[position].scope);
    });
    return found == open.end() ? std::nullopt : std::optional(*found);
}

// The first of the open positions that is `request`'s own: it stands on the request's save on this player's
// side and made or accepts that very request. A reservation on the same save for an earlier request is not
// it: that request ended elsewhere, and the one open now is another.
std::optional<std::size_t> requestReservation(const std::vector<TradeJournalSnapshot>& reservations,
    const std::vector<std::size_t>& open, const ServiceLedgerTradeWork::Request& request)
{
    const bool incoming = request.direction == pryltrade::ServiceLedgerTradeDirection::incoming;
    const auto& own = incoming ? request.request.to : request.request.from;
    const auto found = std::ranges::find_if(open, [&](std::size_t position) {
        const TradeJournalSnapshot& snapshot = reservations[position];
        return TradeRecoveryValidation::scope(own, snapshot.scope)
            && snapshot.requestID == request.request.requestID;
    });
    return found == open.end() ? std::nullopt : std::optional(*found);
}

// As reservationFor; localHistoryRequired when none does.
std::size_t reservationOf(const std::vector<TradeJournalSnapshot>& reservations,
    const std::vector<std::size_t>& open, const pryltrade::ServiceSaveReceipt& receipt)
{
    const auto found = reservationFor(reservations, open, receipt);
    if (!found)
        throw TradeRecoveryError(TradeRecoveryError::Case::localHistoryRequired);
    return *found;
}

// A request to the player that no open reservation here accepts: nothing of it was journaled or sent, so it
// is no interrupted trade. It stays open for the player to answer, and is no work of the recovery's; a
// reservation on the same save for an earlier request is disposed of as one whose request is gone.
bool unanswered(const std::optional<ServiceLedgerTradeWork>& work,
    const std::vector<TradeJournalSnapshot>& reservations, const std::vector<std::size_t>& open)
{
    const auto* request = work ? std::get_if<ServiceLedgerTradeWork::Request>(&work->value) : nullptr;
    return request && request->direction == pryltrade::ServiceLedgerTradeDirection::incoming
        && !requestReservation(reservations, open, *request);
}

// A reservation that holds no debt and none of whose mutations took effect.
bool unapplied(const TradeJournalSnapshot& snapshot)
{
    return !snapshot.debt && (snapshot.actions.empty() || pryltradestorage::everyMutationAborted(snapshot));
}

} // namespace

QCoro::Task<TradeRecoveryOutcome> TradeRecoveryCoordinator::recover(
    SaveReconciliationSelection selection, SaveReconciliationAccount account, std::stop_token cancellation)
{
    co_return co_await operate(64, std::move(cancellation), std::nullopt,
        [&](std::uint64_t epoch) { return recovering(selection, account, epoch); });
}

std::vector<TradeJournalSnapshot> TradeRecoveryCoordinator::activeReservations()
{
    try {
        return m_journal->inspectActiveRecovery();
    } catch (const pryltradestorage::TradeJournalError& error) {
        if (error.errorCase() != pryltradestorage::TradeJournalError::Case::recoveryRequired)
            throw;
    }
    // A crash left a write that was never acknowledged; a scope corrupt for another reason still refuses.
    m_leftovers.setAside();
    return m_journal->inspectActiveRecovery();
}

QCoro::Task<TradeRecoveryOutcome> TradeRecoveryCoordinator::recovering(
    SaveReconciliationSelection selection, SaveReconciliationAccount account, std::uint64_t epoch)
{
    check(epoch);
    assign(State::resolving);
    check(epoch);
    const std::vector<TradeJournalSnapshot> active = activeReservations();
    check(epoch);

    const auto first = co_await send({ ServiceLedgerTradeAction::Work {} }, epoch);
    check(epoch);
    accountWork(first, account, std::nullopt);
    const std::string ledgerAccount = first.accountID;
    // Only this account's reservations are touched; other players' and services' are left alone.
    std::vector<TradeJournalSnapshot> reservations;
    std::ranges::copy_if(active, std::back_inserter(reservations), [&](const TradeJournalSnapshot& snapshot) {
        return snapshot.scope.accountID == ledgerAccount && snapshot.scope.playerID == account.playerID
            && snapshot.scope.origin == account.origin && snapshot.scope.pathPrefix == account.pathPrefix;
    });
    for (TradeJournalSnapshot& snapshot : reservations)
        snapshot = co_await repaired(snapshot, account, epoch);

    for (int rounds = 0;;) {
        const auto reply = co_await send({ ServiceLedgerTradeAction::Work {} }, epoch);
        check(epoch);
        std::optional<ServiceLedgerTradeWork> work = accountWork(reply, account, ledgerAccount);
        std::vector<std::size_t> open;
        for (std::size_t position = 0; position < reservations.size(); ++position) {
            if (openReservation(reservations[position]))
                open.push_back(position);
        }
        if (unanswered(work, reservations, open))
            work.reset();

        std::size_t position = 0;
        std::optional<pryltrade::ServiceLedgerTradeRequest> pending;
        bool tradedElsewhere = false;
        if (!work) {
            if (open.empty()) {
                check(epoch);
                assign(State::clear);
                check(epoch);
                co_return std::nullopt;
            }
            position = open.front();
            if (reservations[position].debt) {
                // The ledger owes nothing for a trade it committed: another device of the player delivered
                // and collected it, and this save follows the service's.
                const TradeJournalSnapshot& finished = reservations[position];
                reservations[position]
                    = m_journal->release(pryltradestorage::TradeJournalReleaseReason::collectedElsewhere,
                        finished.scope, finished.token);
                check(epoch);
                if (++rounds == maximumRecoveryRounds)
                    throw TradeRecoveryError(TradeRecoveryError::Case::budgetExceeded);
                continue;
            }
        } else if (const auto* request = std::get_if<ServiceLedgerTradeWork::Request>(&work->value)) {
            const auto own = requestReservation(reservations, open, *request);
            if (!own) {
                // The player's own request that this device holds no history of.
                co_await cancelUnaccountedRequest(request->request, account, ledgerAccount, epoch);
                if (++rounds == maximumRecoveryRounds)
                    throw TradeRecoveryError(TradeRecoveryError::Case::budgetExceeded);
                continue;
            }
            position = *own;
            pending = request->request;
        } else {
            const auto& owed = std::get<ServiceLedgerTradeWork::Debt>(work->value);
            if (open.empty()) {
                // Another device of the player committed it, or delivered it too, and this one holds no
                // history of it.
                auto taken = co_await adopt(owed, selection, account, epoch);
                co_return co_await committedTrade(std::move(taken), owed, selection, account, epoch);
            }
            position = reservationOf(reservations, open, owed.debt.baseline);
            // A debt beside another open reservation is more than the journal can account for.
            if (open.size() > 1)
                throw TradeRecoveryError(TradeRecoveryError::Case::localHistoryRequired);
            if (!unapplied(reservations[position]))
                co_return co_await committedTrade(reservations[position], owed, selection, account, epoch);
            // Nothing this reservation sent took effect: the trade is another device's, and the reservation
            // ends before the trade is taken over.
            tradedElsewhere = true;
        }
        reservations[position]
            = co_await disposed(reservations[position], pending, account, epoch, tradedElsewhere);
        check(epoch);
        if (++rounds == maximumRecoveryRounds)
            throw TradeRecoveryError(TradeRecoveryError::Case::budgetExceeded);
    }
}

QCoro::Task<TradeJournalSnapshot> TradeRecoveryCoordinator::repaired(
    TradeJournalSnapshot snapshot, SaveReconciliationAccount account, std::uint64_t epoch)
{
    while (const auto intent = unresolved(snapshot))
        snapshot = co_await resolve(*intent, snapshot, account, epoch);
    snapshot = materialize(std::move(snapshot));
    check(epoch);
    if (snapshot.debt)
        co_return snapshot;
    // An accept the ledger answered whose debt never reached the journal: its answer is read back.
    const auto accepted
        = std::find_if(snapshot.actions.rbegin(), snapshot.actions.rend(), [](const auto& record) {
              return record.completion
                  && std::holds_alternative<pryltradestorage::TradeJournalActionOutcome::Accepted>(
                      record.completion->outcome.value);
          });
    if (accepted == snapshot.actions.rend())
        co_return snapshot;
    const pryltradestorage::TradeJournalActionIntent intent = accepted->intent;
    const auto reply = co_await send(
        { ServiceLedgerTradeAction::Operation { snapshot.recoveredMutation(intent) } }, epoch);
    snapshot = admit(reply, intent, snapshot, account);
    check(epoch);
    co_return snapshot;
}

} // namespace prylsavecoordinator
