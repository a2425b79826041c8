/*
 * Tests for an empty action list before the mutation test, so a reservation that sent nothing is
 * reported as cancelled and not as aborted. When neither proof holds, the journal is left
 * untouched and the caller gets nullopt.
 */
#include "PrylSaveCoordinator/recovery/UnappliedReservation.hpp"

#include "PrylTradeStorage/values/TradeJournalUnapplied.hpp"

namespace prylsavecoordinator {

std::optional<pryltradestorage::TradeJournalSnapshot> releasedWithoutEffect(
    pryltradestorage::TradeJournal& journal, const pryltradestorage::TradeJournalSnapshot& snapshot)
{
    using Reason = pryltradestorage::TradeJournalReleaseReason;
    if (snapshot.actions.empty())
        return journal.release(Reason::cancelled, snapshot.scope, snapshot.token);
    if (pryltradestorage::everyMutationAborted(snapshot))
        return journal.release(Reason::aborted, snapshot.scope, snapshot.token);
    return std::nullopt;
}

} // namespace prylsavecoordinator
