/*
 * Takes a trade that the service already holds for this player into the local journal. The debt is
 * first checked against the account and the selected cartridge; then the ledger is asked for the
 * stage's save, and its reply has to match that debt, stage and account. A baseline and a journal
 * debt built from the proven save are written under a fresh reservation. The journal write comes
 * last, so a check that fails before it leaves the journal as it was.
 */
#include "PrylSaveCoordinator/recovery/TradeRecoveryCoordinator.hpp"

#include "Platform/DurableFile.hpp"
#include "PrylRuntime/saves/BatterySaveImage.hpp"
#include "PrylSaveCoordinator/recovery/TradeRecoveryError.hpp"
#include "PrylSaveCoordinator/recovery/TradeRecoveryValidation.hpp"
#include "PrylSaveCoordinator/request/TradeRequestBaseline.hpp"

#include <algorithm>

namespace prylsavecoordinator {

using pryltrade::ServiceLedgerTradeReply;
using pryltradestorage::TradeJournalSnapshot;

// With a debt and no actions at all this is true; a single journaled reserve or accept, answered
// or not, makes it false.
bool TradeRecoveryCoordinator::adopted(const TradeJournalSnapshot& snapshot)
{
    return snapshot.debt && std::ranges::none_of(snapshot.actions, [](const auto& record) {
        return record.intent.action == pryltradestorage::TradeJournalAction::reserve
            || record.intent.action == pryltradestorage::TradeJournalAction::accept;
    });
}

QCoro::Task<TradeJournalSnapshot> TradeRecoveryCoordinator::adopt(
    pryltrade::ServiceLedgerTradeWork::Debt work, SaveReconciliationSelection selection,
    SaveReconciliationAccount account, std::uint64_t epoch)
{
    const pryltrade::ServiceLedgerTradeDebt& debt = work.debt;
    const bool delivered = work.stage == pryltrade::ServiceLedgerTradeStage::delivered;
    const auto& own = debt.baseline.scope;
    TradeRecoveryValidation::require(TradeRecoveryValidation::hex(debt.requestID)
        && TradeRecoveryValidation::hex(debt.tradeID) && debt.peer.scope.playerID != own.playerID);
    if (debt.evolution)
        debt.expectedReceived();
    const auto scope = account.journalScope(own);
    // Compared before the ledger is asked, so a wrong cartridge spends nothing of the call budget.
    if (selection.romSHA1 != scope.romSHA1)
        throw TradeRecoveryError::differentCartridge(scope.romSHA1);

    // The save the service holds for the trade's stage, proven to be the debt's own: the baseline of a
    // committed trade, the delivered save of a delivered one, which is then all left to collect.
    const ServiceLedgerTradeReply reply
        = co_await send({ pryltrade::ServiceLedgerTradeAction::Recover { own, debt.tradeID } }, epoch);
    check(epoch);
    TradeRecoveryValidation::require(reply.accountID == own.accountID && reply.playerID == account.playerID
        && reply.credentialRevision == account.credentialRevision);
    const auto* found = std::get_if<ServiceLedgerTradeReply::Recovery>(&reply.state);
    // A trade that moved from committed to delivered between the work query and this reply differs
    // in stage and is refused, rather than journaled with the other stage's save.
    TradeRecoveryValidation::require(found && found->debt == debt && found->stage == work.stage);
    TradeRecoveryValidation::selected(found->receipt, debt, work.stage, scope);
    // An empty accepted receipt equals no receipt, so a delivered trade without one fails here
    // too.
    TradeRecoveryValidation::require(!delivered || work.accepted == found->receipt);
    const auto saved = TradeRequestBaseline::make(found->receipt, found->image,
        prylruntime::BatterySaveImage(scope.romSHA1, found->image, std::nullopt).digest(), selection, account,
        std::nullopt);
    // A delivered save holds the received Pokémon where the given one stood.
    const auto baseline = pryltradestorage::TradeJournalBaseline::makeCollected(saved.saveBytes(),
        saved.storageDigest(), saved.party(), delivered ? saved.mon(debt.slot) : debt.given,
        pryltradestorage::TradeServerSaveReceipt::make(scope, found->receipt));
    const auto journaled = pryltradestorage::TradeJournalDebt::make(
        debt.requestID, debt.tradeID, debt.incoming, debt.given, account.credentialRevision, debt.evolution);

    const std::optional<TradeJournalSnapshot> last = m_journal->load(scope, std::nullopt);
    check(epoch);
    const std::string reservationID = platform::randomUuid();
    const std::string& peer = debt.peer.scope.playerID;
    // Names the snapshot just loaded as the one to replace, or nothing when the load found none.
    const auto replacing = last ? std::optional(last->token) : std::nullopt;
    auto taken = delivered
        ? m_journal->adoptDelivered(scope, reservationID, peer, baseline, journaled, replacing)
        : m_journal->adopt(scope, reservationID, peer, baseline, journaled, replacing);
    // The adoption is already journaled here: an operation retired by now fails, but its journal
    // entry stays.
    check(epoch);
    co_return taken;
}

} // namespace prylsavecoordinator
