/*
 * Stateless checks that read only their arguments: ownSide picks the fields one direction sees,
 * requireReply turns a failed check into an exception, and the others answer with a bool and leave
 * the refusal to the caller.
 */
#include "PrylSaveCoordinator/request/TradeRequestRules.hpp"

#include "PrylSaveCoordinator/request/TradeRequestError.hpp"

namespace prylsavecoordinator {

OwnSide ownSide(
    const pryltrade::ServiceLedgerTradeRequest& request, pryltrade::ServiceLedgerTradeDirection direction)
{
    if (direction == pryltrade::ServiceLedgerTradeDirection::incoming)
        return { request.to, request.from, request.toSlot, request.toGiven };
    return { request.from, request.to, request.fromSlot, request.fromGiven };
}

void requireReply(bool condition)
{
    if (!condition)
        throw TradeRequestError(TradeRequestError::Case::invalidReply);
}

bool sameRecord(const pryltrade::PartyMon& a, const pryltrade::PartyMon& b)
{
    return a == b && a.storage() == b.storage();
}

bool liveSession(const TradeRequestBaseline& baseline, const std::optional<ReconciledSaveSession>& current,
    const std::optional<prylservices::ServicePresenceContext>& presence)
{
    const auto& session = baseline.session();
    // The session is tested first, since its presence is read through it on the same line.
    if (!session || current != session || presence != session->presence)
        return false;
    const auto& selection = baseline.selection();
    const auto& account = baseline.account();
    // The ROM has to match twice, in the presence context and in the service session inside it.
    return presence->romID == selection.romSHA1 && presence->emulationGeneration == selection.generation
        && presence->session.playerID == account.playerID
        && presence->session.credentialRevision == account.credentialRevision
        && presence->session.romID == selection.romSHA1;
}

bool sameServerPlayer(const pryltradestorage::TradeJournalScope& scope,
    const SaveReconciliationAccount& account, const std::optional<std::string>& accountID)
{
    // Without an accountID only the player id can match. Origin and path prefix must agree either
    // way, so the same id on another server does not count.
    return (scope.playerID == account.playerID || (accountID && *accountID == scope.accountID))
        && scope.origin == account.origin && scope.pathPrefix == account.pathPrefix;
}

} // namespace prylsavecoordinator
