/*
 * Sees to it that a trade which reached this game's save is told to the player, even when a later
 * step failed or the app stopped first. The record is built from the recovered debt and journal,
 * and the journal's phase later decides whether the trade is queued, dropped or left waiting. The
 * queue is handed out in one go, while the stored records of those trades stay until tradeTold.
 * That call also marks the reservation as told for this run, which keeps a recall from queuing it
 * again.
 */
#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"

#include "PrylFeatures/trade/GameTradeSession.hpp"
#include "PrylSaveCoordinator/hub/LateWordFiles.hpp"

#include <QLoggingCategory>

#include <algorithm>

namespace prylsavecoordinator {

namespace {

// A trade told without waiting for the service ("tellurim.trade").
Q_LOGGING_CATEGORY(untoldTradeLog, "tellurim.trade")

} // namespace

using pryltradestorage::TradeJournalPhase;
using pryltradestorage::UntoldTrade;

// The journal supplies the scope and reservation ID, by which journaledPhase finds the trade again
// later. Both nicknames go through the same conversion for display.
pryltradestorage::UntoldTrade SaveTradeCoordinator::untoldDelivery(
    const RecoveredTradeSession& recovered) const
{
    const pryltrade::ServiceLedgerTradeDebt& debt = recovered.recovery.debt;
    const pryltradestorage::TradeJournalSnapshot& journal = recovered.recovery.journal;
    return { journal.scope, journal.reservationID, debt.peer.scope.playerID,
        prylfeatures::GameTradeSession::receivedNameForDisplay(debt.given.nickname()),
        prylfeatures::GameTradeSession::receivedNameForDisplay(debt.expectedReceived().nickname()),
        m_tradeSaveRestoredOverPlay, tradePeerName(journal, debt.peer.scope.playerID) };
}

std::string SaveTradeCoordinator::tradePeerName(
    const pryltradestorage::TradeJournalSnapshot& journal, const std::string& peerPlayerID) const
{
    // The name kept with the trade's request, which the player saw; else the roster's now.
    std::vector<pryltradestorage::UntoldTradeRequest> requests;
    // If the requests cannot be read, the list stays empty and the search goes on to the roster.
    tolerantly([&] { requests = m_untoldRequests.kept(); });
    // A request matches under either of the journal's two IDs, the intent's or its own. One kept
    // without a name is passed over, so that the roster can still supply it.
    const auto kept = std::ranges::find_if(
        requests, [&](const pryltradestorage::UntoldTradeRequest& request) {
            return request.peerPlayerID == peerPlayerID && !request.peerName.empty()
                && (request.requestID == journal.intent.requestID || request.requestID == journal.requestID);
        });
    if (kept != requests.end())
        return kept->peerName;
    // The list is held in a local because the iterator below points into it. A peer missing from
    // it gives an empty name.
    const auto peers = m_services->presence()->snapshot().peers;
    const auto listed = std::ranges::find(peers, peerPlayerID, &prylservices::PresencePeer::id);
    return listed != peers.end() ? listed->name : std::string();
}

// Skips a trade already told in this run or already waiting under the same reservation, so
// recallUntoldTrades and tellIfReceived may both report one trade and it is still listed once.
void SaveTradeCoordinator::tellDelivery(UntoldTrade trade)
{
    if (!m_tradesToldInRun.contains(trade.reservationID)
        && std::ranges::none_of(m_recoveredDeliveries,
            [&](const UntoldTrade& untold) { return untold.reservationID == trade.reservationID; }))
        m_recoveredDeliveries.push_back(std::move(trade));
}

// Sorts this account's stored trades by phase: collected is queued, released is dropped, and any
// other phase, or no journal entry, leaves the record as it is. The whole pass shares one guard,
// so an exception also leaves the trades after it for later.
void SaveTradeCoordinator::recallUntoldTrades(const SaveReconciliationAccount& account)
{
    // What cannot be read now waits for the next admission.
    tolerantly([&] {
        for (UntoldTrade& trade : m_untoldTrades.kept()) {
            const pryltradestorage::TradeJournalScope& scope = trade.scope;
            if (scope.playerID != account.playerID || scope.origin != account.origin
                || scope.pathPrefix != account.pathPrefix)
                continue;
            const std::optional<TradeJournalPhase> phase = journaledPhase(trade);
            if (phase == TradeJournalPhase::collected)
                tellDelivery(std::move(trade));
            else if (phase == TradeJournalPhase::released)
                m_untoldTrades.forget(trade.reservationID);
        }
    });
}

// Failures to load are not caught here, so both callers run it inside tolerantly.
std::optional<TradeJournalPhase> SaveTradeCoordinator::journaledPhase(const UntoldTrade& trade) const
{
    const std::optional<pryltradestorage::TradeJournalSnapshot> reservation
        = m_journal->load(trade.scope, trade.reservationID);
    return reservation ? std::optional(reservation->phase) : std::nullopt;
}

// Meant for a trade whose later step failed after the save had arrived, and queues it without
// waiting for a recall.
void SaveTradeCoordinator::tellIfReceived(const UntoldTrade& trade)
{
    // What cannot be read now waits for the next admission, which recalls the record.
    tolerantly([&] {
        const std::optional<TradeJournalPhase> phase = journaledPhase(trade);
        // An empty phase equals neither value, so a trade the journal does not hold returns here
        // too. Synchronized is enough in this method, while recallUntoldTrades queues collected
        // trades only.
        if (phase != TradeJournalPhase::synchronized && phase != TradeJournalPhase::collected)
            return;
        qCInfo(untoldTradeLog).noquote()
            << "The trade of reservation" << QString::fromStdString(trade.reservationID) << "with"
            << QString::fromStdString(trade.peerPlayerID) << "reached this game's save"
            << (phase == TradeJournalPhase::collected ? "and was collected" : "and the server's")
            << "before a later step of it failed; it is told over the game now.";
        tellDelivery(trade);
    });
}

// Empties the queue as it reads it, so a second call returns nothing until another delivery is
// queued.
std::vector<RecoveredTradeDelivery> SaveTradeCoordinator::takeRecoveredDeliveries()
{
    std::vector<RecoveredTradeDelivery> told;
    // Each record stays until the player saw the trade: one quit or killed before is told at a later start.
    for (const UntoldTrade& trade : std::exchange(m_recoveredDeliveries, {}))
        told.push_back({ trade.peerPlayerID, trade.given, trade.received, trade.restoredTradeSave,
            trade.reservationID, trade.peerName });
    return told;
}

void SaveTradeCoordinator::tradeTold(const std::string& reservationID)
{
    // Noted before the record is forgotten: if forgetting fails, a recall in this run finds the
    // record again, but tellDelivery then turns it away.
    m_tradesToldInRun.insert(reservationID);
    std::erase_if(
        m_recoveredDeliveries, [&](const UntoldTrade& told) { return told.reservationID == reservationID; });
    // A record that cannot go now tells it again at a later start.
    tolerantly([&] { m_untoldTrades.forget(reservationID); });
}

} // namespace prylsavecoordinator
