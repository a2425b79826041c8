#pragma once

#include "PrylSaveCoordinator/request/TradeQuoteReview.hpp"
#include "PrylSaveCoordinator/request/TradeRequestCommit.hpp"
#include "PrylSaveCoordinator/request/TradeRequestPorts.hpp"
#include "PrylTradeStorage/trade/TradeJournal.hpp"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace prylsavecoordinator {

// Asks the trade ledger for trades on the player's behalf: quotes one party slot against a peer's slot on
// the live, admitted save. A quote changes nothing on the ledger or in the journal. One operation runs at a
// time; every operation re-checks its epoch, its cancellation and the account after each wait, so
// `retire()` or a newer operation makes it fail with `retired` without touching the state. Main thread
// only.
class TradeRequestCoordinator {
public:
    enum class State {
        idle,
        preparing,
        quoting,
        quoted,
        inspecting,
        incoming,
        reserving,
        requested,
        accepting,
        committed,
        cancelling,
        cancelled,
        recoveryRequired,
        held,
    };

    TradeRequestCoordinator(std::shared_ptr<pryltradestorage::TradeJournal> journal, TradeRequestPorts ports);

    State state() const { return m_state; }
    const std::optional<TradeQuoteReview>& quoteReview() const { return m_quoteReview; }
    const std::optional<TradeRequestReview>& requestReview() const { return m_requestReview; }
    // Whether the request under review keeps the save it was made on: the player's own request, or an
    // incoming one whose answer opened a reservation in the journal. An incoming request that holds none
    // leaves the game to save and to be left as ever; past such a save it can only be declined.
    bool reviewHoldsSave() const;
    // Called with every state assigned, synchronously, also when the state does not change. It may retire
    // the coordinator; the operation that assigned the state then fails.
    void setOnChange(std::function<void(State)> onChange) { m_onChange = std::move(onChange); }

    // Makes the running operation stale, clears the reviews, drops the ledger connection and returns to
    // `idle`. The running operation still clears its own `occupied` on its way out.
    void retire();

    // The ledger's quote for trading the own slot against the peer's slot of a preparation ready on both
    // sides. The pair's failure and a peer that is not the pair's change nothing.
    QCoro::Task<TradeQuoteReview> quote(TradePreparedPair prepared, std::string peerPlayerID,
        std::int64_t ownSlot, std::int64_t peerSlot, std::stop_token cancellation = {});
    QCoro::Task<TradeQuoteReview> quote(std::string peerPlayerID, std::int64_t ownSlot, std::int64_t peerSlot,
        std::stop_token cancellation = {});

    // Turns the quote on screen into an outgoing ledger request: reserved in the journal, the reserve
    // written ahead, sent, and its answer recorded before the request is reported. staleReview unless the
    // review is the current quote of the current epoch.
    QCoro::Task<TradeRequestReview> confirm(TradeQuoteReview review, std::stop_token cancellation = {});

    // The player's open ledger request, incoming or the player's own, as the request under review; none
    // when the ledger holds none. Makes every earlier review stale; a review of the same open request keeps
    // its id. Writes nothing.
    QCoro::Task<std::optional<TradeRequestReview>> incoming(std::stop_token cancellation = {});
    // Accepts an incoming request into a committed trade recorded in the journal.
    QCoro::Task<TradeRequestCommit> accept(TradeRequestReview review, std::stop_token cancellation = {});
    // Whether the journal's latest trade on the scope of the own save `head` is an open reservation of
    // `request`; true for a journal that cannot be read.
    bool journalReserves(const pryltrade::ServiceLedgerTradeRequest& request,
        const pryltrade::ServiceSaveScope& head, const SaveReconciliationAccount& account);
    // Whether the journal's latest trade on that scope is `request`, reserved, on its way or collected (its
    // trade recovery finishes it, or it went through); true for a journal that cannot be read.
    bool journalTookUp(const pryltrade::ServiceLedgerTradeRequest& request,
        const pryltrade::ServiceSaveScope& head, const SaveReconciliationAccount& account);
    // Cancels a request under review: declines an incoming one or withdraws the player's own.
    QCoro::Task<void> cancel(TradeRequestReview review, std::stop_token cancellation = {});
    // Withdraws the player's own request just sent that this side refuses: the withdrawal is journaled
    // before it is sent, so that it holds until the ledger has it. One that fails leaves `recoveryRequired`
    // and the withdrawal in the journal, for the recovery to send again.
    QCoro::Task<void> withdrawRefused(TradeRequestReview review, std::stop_token cancellation = {});

private:
    // Whether the journal's latest trade on that scope is `request` in a phase `phase` takes; true for a
    // journal that cannot be read.
    bool journalHolds(const pryltrade::ServiceLedgerTradeRequest& request,
        const pryltrade::ServiceSaveScope& head, const SaveReconciliationAccount& account,
        const std::function<bool(const pryltradestorage::TradeJournalSnapshot&)>& phase);
    void assign(State next);
    // Assigns `failure` unless the operation's epoch has been overtaken.
    void fail(std::uint64_t epoch, State failure);
    // `retired` unless the epoch is current, the operation is not cancelled and the account is `account`.
    void check(std::uint64_t epoch, const SaveReconciliationAccount& account) const;
    // Checks, assigns `next`, and checks again: the observer may have retired the coordinator.
    void transition(State next, std::uint64_t epoch, const SaveReconciliationAccount& account);
    // That the baseline is still the loaded cartridge's save and, with `lease`, the live admitted session
    // and presence; a pair must stay active throughout.
    QCoro::Task<void> checkBaseline(TradeRequestBaseline baseline, std::uint64_t epoch, bool lease,
        std::optional<TradePreparedPair> pair);
    // recoveryRequired while the journal holds an unfinished trade of the account's player (or of the ledger
    // account `accountID`) at the account's origin and path prefix.
    void clearJournal(const SaveReconciliationAccount& account, const std::optional<std::string>& accountID,
        std::uint64_t revision);

    QCoro::Task<TradeQuoteReview> quote(std::string peerPlayerID, std::int64_t ownSlot, std::int64_t peerSlot,
        std::optional<TradePreparedPair> prepared, std::stop_token cancellation);

    // Opens the reservation a request or an acceptance starts from: fresh, or as the successor of the
    // scope's previous trade when that ended on the very server save the baseline is, proven by the
    // ledger's own record of how it ended. Writes at most that one journal event.
    QCoro::Task<pryltradestorage::TradeJournalSnapshot> reserveLocal(TradeRequestBaseline baseline,
        pryltrade::PartyMon offered, pryltradestorage::TradeJournalIntent intent,
        std::optional<pryltradestorage::TradeJournalSnapshot> prior, std::uint64_t revision, bool lease);
    QCoro::Task<TradeRequestReview> confirmed(TradeQuoteReview review, State& failure);
    QCoro::Task<std::optional<TradeRequestReview>> inspected(
        std::optional<TradeRequestReview> previous, std::uint64_t epoch, SaveReconciliationAccount account);
    // What an acceptance or cancellation leaves: the reservation after the answer was recorded, the answer,
    // and the baseline it worked on; a decline sent without a reservation leaves only the answer.
    struct Mutated {
        std::optional<pryltradestorage::TradeJournalSnapshot> snapshot;
        pryltrade::ServiceLedgerTradeReply reply;
        std::optional<TradeRequestBaseline> baseline;
    };
    QCoro::Task<Mutated> mutateRequest(
        TradeRequestReview review, bool accepting, std::stop_token cancellation);
    QCoro::Task<Mutated> mutated(TradeRequestReview review, bool accepting, State& failure);
    // Declines an incoming request whose baseline the device no longer holds (the player saved past it)
    // and of which no reservation is open: the ledger cancels by the save's scope alone, and a decline
    // commits nothing that recovery would have to settle, so nothing is journaled.
    QCoro::Task<Mutated> declineUnreserved(TradeRequestReview review);
    // Whether the journal holds a withdrawal of the player's own `request` that the ledger never answered.
    bool withdrawalPending(const pryltrade::ServiceLedgerTradeRequest& request,
        const pryltrade::ServiceSaveScope& head, const SaveReconciliationAccount& account);
    // The reservation of this request to continue from, or none when a new one is to be opened.
    std::optional<pryltradestorage::TradeJournalSnapshot> ownReservation(const TradeRequestReview& review,
        const pryltradestorage::TradeJournalScope& scope, std::uint64_t epoch);
    // Records the ledger's answer to the prepared mutation `intent` as its completion, then the request id,
    // the committed debt or the release it implies.
    pryltradestorage::TradeJournalSnapshot complete(const pryltrade::ServiceLedgerTradeReply& reply,
        const pryltradestorage::TradeJournalActionIntent& intent,
        const pryltradestorage::TradeJournalSnapshot& snapshot, const SaveReconciliationAccount& account);
    QCoro::Task<TradeQuoteReview> quoted(std::string peerPlayerID, std::int64_t ownSlot,
        std::int64_t peerSlot, std::optional<TradePreparedPair> prepared, std::uint64_t epoch,
        SaveReconciliationAccount account);

    State m_state = State::idle;
    std::optional<TradeQuoteReview> m_quoteReview;
    std::optional<TradeRequestReview> m_requestReview;
    // The journal holds a reservation of the incoming request under review.
    bool m_reviewReserved = false;
    std::function<void(State)> m_onChange;
    std::shared_ptr<pryltradestorage::TradeJournal> m_journal;
    TradeRequestPorts m_ports;
    std::uint64_t m_epoch = 0;
    bool m_occupied = false;
    // The cancellation of the operation that holds `occupied`.
    std::stop_token m_cancellation;
};

} // namespace prylsavecoordinator
