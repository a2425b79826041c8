/*
 * Decides from a snapshot's actions whether the ledger applied none of them; an empty list gives
 * false, where all_of alone would give true.
 */
#include "PrylTradeStorage/values/TradeJournalUnapplied.hpp"

#include <algorithm>

namespace pryltradestorage {

bool everyMutationAborted(const TradeJournalSnapshot& snapshot)
{
    return !snapshot.actions.empty()
        && std::ranges::all_of(snapshot.actions, [&](const TradeJournalActionRecord& record) {
               return record.intent.action == TradeJournalAction::abort
                   || snapshot.hasAbortProof(record.intent.operationID);
           });
}

} // namespace pryltradestorage
