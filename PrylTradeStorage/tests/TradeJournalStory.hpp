#pragma once

#include "PrylTrade/TradeDeliveryTypes.hpp"
#include "PrylTradeStorage/trade/JournalRecord.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One trade of "player-a" with "player-b" on FireRed, told as journal events that pass every check of the
// journal's values: the request path from reservation to collection, the acceptance of a peer's request,
// the three ways a reservation ends without a trade, and the reservations that may follow each.
namespace journalstory {

using pryltradestorage::JournalEvent;
using pryltradestorage::JournalRecord;
using pryltradestorage::TradeJournalSnapshot;

pryltradestorage::TradeJournalScope scope();
// The reservation ids of the first trade and of the one after it.
const std::string& firstReservation();
const std::string& nextReservation();

// The request path, in order.
JournalEvent reserved();
JournalEvent prepareReserve();
JournalEvent completeReserve();
JournalEvent requested();
JournalEvent peerCommitted();
JournalEvent prepared();
JournalEvent delivered();
JournalEvent prepareDeliver();
JournalEvent completeDeliver();
JournalEvent synchronized();
JournalEvent prepareCollect();
JournalEvent completeCollect();
JournalEvent collected();
std::vector<JournalEvent> collectedTrade();

// Accepting player-b's request instead.
JournalEvent reservedAccepting();
JournalEvent prepareAccept();
JournalEvent completeAccept();
JournalEvent committed();

// Ending without a trade.
JournalEvent released(pryltradestorage::TradeJournalReleaseReason reason);
JournalEvent prepareAbortOfReserve();
JournalEvent completeAbortOfReserve();
JournalEvent prepareWithdraw();
JournalEvent completeWithdraw();
// The abort of the acceptance, which the ledger never applied.
JournalEvent prepareAbortOfAccept();
JournalEvent completeAbortOfAccept();
// The abort of the deliver, which the ledger never applied.
JournalEvent prepareAbortOfDeliver();
JournalEvent completeAbortOfDeliver();
std::vector<JournalEvent> abortedTrade();
std::vector<JournalEvent> cancelledTrade();
std::vector<JournalEvent> declinedTrade();

// player-b's request accepted on another device of player-a's and committed there, taken over under
// `reservationID` from the baseline save and the debt the service holds.
JournalEvent adopted(const std::string& reservationID);
// The same trade delivered by that device too, taken over on its delivered save to be collected.
JournalEvent adoptedDelivered(const std::string& reservationID);

// A plan for a later cartridge load, `generation`, of the prepared trade.
JournalEvent reprepared(std::uint64_t generation = 2);
// The planner's results that `prepared` and `reprepared` journal.
pryltrade::TradeDeliveryPlan deliveryPlan();
pryltrade::TradeDeliveryPlan redeliveryPlan(std::uint64_t generation = 2);

// The next reservation: on a later server save, or on the save the last trade left, one per ending.
JournalEvent reservedOnLaterSave();
// The reserve of the reservation on the later save, under `operationID`.
JournalEvent prepareReserveOnLaterSave(const std::string& operationID);
JournalEvent reservedAfterCollected();
JournalEvent reservedAfterAborted();
JournalEvent reservedAfterCancelled();
// After the acceptance whose abort was proven, released as aborted.
JournalEvent reservedAfterAbortedAccept();

// A journal of the story's scope built by applying events one after the other.
class Journal {
public:
    // The record that would follow the current snapshot.
    JournalRecord next(JournalEvent event) const;
    // Applies `record` with its payload's digest and keeps its revision file.
    void apply(const JournalRecord& record);
    void apply(const JournalEvent& event) { apply(next(event)); }
    void applyAll(const std::vector<JournalEvent>& events);

    const std::optional<TradeJournalSnapshot>& snapshot() const { return m_snapshot; }
    const std::vector<std::vector<std::uint8_t>>& files() const { return m_files; }

private:
    std::optional<TradeJournalSnapshot> m_snapshot;
    std::vector<std::vector<std::uint8_t>> m_files;
};

// The trade up to its delivery plan, then plans of later cartridge loads taking turns, as a long-running
// trade re-plans, until the journal holds `records` records (at least six).
Journal replannedTrade(std::size_t records);

// The payload digest of a record.
std::string digestOf(const JournalRecord& record);

} // namespace journalstory
