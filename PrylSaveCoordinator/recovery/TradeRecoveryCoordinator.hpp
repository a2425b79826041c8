#pragma once

#include "PrylSaveCoordinator/OperationOccupation.hpp"
#include "PrylSaveCoordinator/recovery/TradeJournalLeftovers.hpp"
#include "PrylSaveCoordinator/recovery/TradeRecoveryPorts.hpp"
#include "PrylTradeStorage/trade/TradeJournal.hpp"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace prylsavecoordinator {

// Brings interrupted trades to an end that the ledger and the trade journal agree on. One operation runs at
// a time; each re-checks its epoch and cancellation after every wait, so `retire()` makes it fail with
// `retired`. Every ledger request goes through `send`, under the operation's call budget and, during a
// request settlement, the check that the account and cartridge are still the settlement's. Main thread only.
class TradeRecoveryCoordinator {
public:
    enum class State { idle, resolving, cancelling, restoring, beginning, ready, clear, held };

    // `leftovers` mends the journal when a crash left it refusing to list the open trades.
    TradeRecoveryCoordinator(std::shared_ptr<pryltradestorage::TradeJournal> journal,
        TradeJournalLeftovers leftovers, TradeRecoveryPorts ports);

    State state() const { return m_state; }
    std::uint64_t epoch() const { return m_epoch; }
    bool occupied() const { return m_occupied; }
    int callsRemaining() const { return m_callsRemaining; }
    bool holdsPermit() const { return m_permit != nullptr; }
    // Called synchronously with every state assigned.
    void setOnChange(std::function<void(State)> onChange) { m_onChange = std::move(onChange); }
    // The trade requests recovery ended with nothing traded since last asked, in the order ended.
    std::vector<EndedTradeRequest> takeEndedRequests() { return std::exchange(m_endedRequests, {}); }

    // Makes the running operation stale, revokes a held restore permit, drops the ledger connection and
    // returns to `idle`. The running operation releases what it took on its way out.
    void retire();

    // The action intent of `snapshot` whose answer was never recorded and that must be settled next; an
    // abort is never named itself, and an operation whose abort was answered needs nothing.
    static std::optional<pryltradestorage::TradeJournalActionIntent> unresolved(
        const pryltradestorage::TradeJournalSnapshot& snapshot);
    // The active reservations that belong to settling `expected` from the side of `own`: none or one;
    // requestChanged when more than one claims it.
    static std::vector<pryltradestorage::TradeJournalSnapshot> settlementSnapshots(
        const std::vector<pryltradestorage::TradeJournalSnapshot>& snapshots,
        const pryltrade::ServiceLedgerTradeRequest& expected, const pryltrade::ServiceSaveReceipt& own,
        const SaveReconciliationAccount& account);
    // Returns when `snapshot` still belongs to `expected` down to every journaled mutation and has not gone
    // past the request stage: requestChanged or recoveryRequired otherwise.
    static void matchSettlement(const pryltradestorage::TradeJournalSnapshot& snapshot,
        const pryltrade::ServiceLedgerTradeRequest& expected, const pryltrade::ServiceSaveReceipt& own);

protected:
    // The request being settled, and the cartridge and account it is settled for.
    struct Settlement {
        pryltrade::ServiceLedgerTradeRequest request;
        SaveReconciliationSelection selection;
        SaveReconciliationAccount account;
    };

    // Takes the coordinator for one operation with a budget of `calls` ledger requests; busy when another
    // operation holds it. Releases the coordinator and the settlement on every way out.
    class Operation {
    public:
        Operation(TradeRecoveryCoordinator& owner, int calls, std::stop_token cancellation,
            std::optional<Settlement> settlement = std::nullopt);
        ~Operation();
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;

        // The operation's own epoch.
        std::uint64_t epoch() const { return m_epoch; }
        // Revokes a held permit and enters `held` unless the operation was overtaken.
        void failed();

    private:
        TradeRecoveryCoordinator& m_owner;
        OperationOccupation m_occupation;
        std::uint64_t m_epoch;
    };

    // Runs `body` with the epoch of a new operation (see Operation); a failure enters `held` while the
    // operation is current, revokes a held permit and passes the error on unchanged.
    template <typename Body>
    auto operate(int calls, std::stop_token cancellation, std::optional<Settlement> settlement, Body body)
        -> decltype(body(std::uint64_t {}))
    {
        Operation operation(*this, calls, std::move(cancellation), std::move(settlement));
        try {
            co_return co_await body(operation.epoch());
        } catch (...) {
            operation.failed();
            throw;
        }
    }

    void assign(State next);
    // retired when the epoch moved, the operation was cancelled or, during a settlement, the account changed.
    void check(std::uint64_t epoch) const;
    // check, and during a settlement also that the running cartridge is still the settlement's.
    QCoro::Task<void> checkSettlementOwner(std::uint64_t epoch);
    // One ledger request of the running operation, spending one unit of its budget.
    QCoro::Task<pryltrade::ServiceLedgerTradeReply> send(
        pryltrade::ServiceLedgerTradeAction action, std::uint64_t epoch);
    // Clears `permit`, revoking the permit it held.
    void dropPermit();

    // Journal follow-ups and admitted replies: neither checks the epoch; their callers do after them.
    // Writes the events that the snapshot's answered actions imply and it does not show yet.
    pryltradestorage::TradeJournalSnapshot materialize(pryltradestorage::TradeJournalSnapshot snapshot);
    // Records the ledger's answer to `sent`, a mutation that `snapshot` holds, after proving that the reply
    // is the account's and answers that mutation; then the debt it commits and the follow-ups.
    pryltradestorage::TradeJournalSnapshot admit(const pryltrade::ServiceLedgerTradeReply& reply,
        const pryltradestorage::TradeJournalActionIntent& sent,
        pryltradestorage::TradeJournalSnapshot snapshot, const SaveReconciliationAccount& account);

    // Interrupted mutations: both check `revision` after every wait and spend the operation's budget.
    // Settles the unanswered `intent` of `snapshot`: the ledger's answer to its operation is admitted; an
    // operation the ledger does not hold is aborted, by the abort journaled earlier when one is still
    // unanswered, else by a new one journaled before it is sent. The mutation itself is never sent again.
    QCoro::Task<pryltradestorage::TradeJournalSnapshot> resolve(
        pryltradestorage::TradeJournalActionIntent intent, pryltradestorage::TradeJournalSnapshot snapshot,
        SaveReconciliationAccount account, std::uint64_t revision);
    // The ledger request the reservation belongs to: journaled for one that accepted or cancelled it, else
    // the one the ledger created for its answered reserve.
    QCoro::Task<pryltrade::ServiceLedgerTradeRequest> originalRequest(
        pryltradestorage::TradeJournalSnapshot snapshot, SaveReconciliationAccount account,
        std::uint64_t revision);

    // Save restoration for a trade stage: fetches and proves the stage's save, keeps the live game when it
    // can serve a committed trade or replaces the battery save, and opens the ledger's recovery session.
    // `accepted` is the delivered save the ledger accepted, none for a committed trade. Writes no journal.
    QCoro::Task<TradeRecoveryOutcome> restore(pryltradestorage::TradeJournalSnapshot journal,
        pryltrade::ServiceLedgerTradeDebt debt, pryltrade::ServiceLedgerTradeStage stage,
        std::optional<pryltrade::ServiceSaveReceipt> accepted, SaveReconciliationSelection selection,
        SaveReconciliationAccount account, std::uint64_t revision);
    // The live path: the game keeps running on the held baseline.
    QCoro::Task<TradeRecoveryOutcome> restoreLive(TradeRecoverySelection recovery,
        std::shared_ptr<const HeldLiveTradeBaseline> held, SaveReconciliationSelection selection,
        SaveReconciliationAccount account, std::uint64_t revision);
    // The restore path: `replacement`, the ledger's image, replaces the battery save under a permit;
    // `running` is the identity just read.
    QCoro::Task<TradeRecoveryOutcome> restoreBattery(TradeRecoverySelection recovery,
        prylruntime::AuthoritativeBatteryReplacement replacement, SaveReconciliationSelection running,
        SaveReconciliationSelection selection, SaveReconciliationAccount account, std::uint64_t revision);

    // Ends every stale request with a cancel journaled before it is sent, built for `snapshot`'s
    // reservation on the side of `scope`; a conflict at the ledger is settled by asking for the cancel's
    // operation instead.
    QCoro::Task<pryltradestorage::TradeJournalSnapshot> cancelRequest(
        pryltradestorage::TradeJournalSnapshot snapshot, pryltrade::ServiceLedgerTradeRequest request,
        pryltrade::ServiceSaveScope scope, SaveReconciliationAccount account, std::uint64_t epoch);

    // Withdraws the player's own request that no reservation here accounts for (its journal was lost, or
    // another device sent it) with a cancel of a fresh operation. Nothing is journaled: there is no
    // reservation to hold it, and a cancel sent again is harmless. A conflict leaves the ledger's answer to
    // the next work query.
    QCoro::Task<> cancelUnaccountedRequest(pryltrade::ServiceLedgerTradeRequest request,
        SaveReconciliationAccount account, std::string ledgerAccount, std::uint64_t epoch);

    std::shared_ptr<pryltradestorage::TradeJournal> m_journal;
    TradeJournalLeftovers m_leftovers;
    TradeRecoveryPorts m_ports;
    std::shared_ptr<prylruntime::AuthoritativeRestorePermit> m_permit;
    std::optional<Settlement> m_settlement;

private:
    State m_state = State::idle;
    std::function<void(State)> m_onChange;
    std::uint64_t m_epoch = 0;
    bool m_occupied = false;
    int m_callsRemaining = 0;
    // The cancellation of the operation that holds `occupied`.
    std::stop_token m_cancellation;
    std::vector<EndedTradeRequest> m_endedRequests;

    // The recovery procedure.
public:
    // Brings every reservation the journal holds for `account` to an end that the ledger agrees with:
    // unanswered mutations are settled, missing follow-ups and debts written, and stale reservations
    // released or their requests cancelled. Answers nothing (clear) when no work and no open reservation
    // remains, or the trade the ledger committed, its save readied for delivery. At most 64 ledger requests;
    // busy while another operation runs.
    QCoro::Task<TradeRecoveryOutcome> recover(SaveReconciliationSelection selection,
        SaveReconciliationAccount account, std::stop_token cancellation = {});

private:
    QCoro::Task<TradeRecoveryOutcome> recovering(
        SaveReconciliationSelection selection, SaveReconciliationAccount account, std::uint64_t epoch);
    // The open trades under the journal's root; a crash's unacknowledged leftovers are set aside first
    // when the journal refuses for them.
    std::vector<pryltradestorage::TradeJournalSnapshot> activeReservations();
    // The reservation with its unanswered mutations settled, its follow-ups written and the debt of an
    // accept the ledger answered read back.
    QCoro::Task<pryltradestorage::TradeJournalSnapshot> repaired(
        pryltradestorage::TradeJournalSnapshot snapshot, SaveReconciliationAccount account,
        std::uint64_t epoch);
    // Releases a stale reservation nothing was sent for, or cancels its request: `pending`, the ledger's
    // open request for it, or else the request it made. Unless `tradedElsewhere` (another device of the
    // player made the trade, which is taken over next), how the request ended is kept to be told.
    QCoro::Task<pryltradestorage::TradeJournalSnapshot> disposed(
        pryltradestorage::TradeJournalSnapshot snapshot,
        std::optional<pryltrade::ServiceLedgerTradeRequest> pending, SaveReconciliationAccount account,
        std::uint64_t epoch, bool tradedElsewhere);
    // Whether `snapshot` is a trade taken over from the service: committed without a reserve or an accept
    // of its own.
    static bool adopted(const pryltradestorage::TradeJournalSnapshot& snapshot);
    // Takes over the committed trade that another device of the player made and no reservation here holds,
    // journaled from the debt and the stage's save the service holds, after this device's last trade: the
    // baseline save of a committed trade, the delivered save of a delivered one, left to collect. A
    // delivery that device made also takes the place of this device's own reservation of the trade.
    QCoro::Task<pryltradestorage::TradeJournalSnapshot> adopt(pryltrade::ServiceLedgerTradeWork::Debt work,
        SaveReconciliationSelection selection, SaveReconciliationAccount account, std::uint64_t epoch);
    // The only open reservation's committed trade: its debt completed in the journal and checked against the
    // ledger's, then its save readied.
    QCoro::Task<TradeRecoveryOutcome> committedTrade(pryltradestorage::TradeJournalSnapshot snapshot,
        pryltrade::ServiceLedgerTradeWork::Debt work, SaveReconciliationSelection selection,
        SaveReconciliationAccount account, std::uint64_t epoch);

    // Request settlement.
public:
    // Brings a request the player withdrew or declined to an end that the ledger and the journal agree on:
    // the ledger reports no work and no active reservation belongs to it. An open request is cancelled, the
    // cancel journaled before it is sent; a reservation for which nothing was sent is released. At most
    // `maximumRequests` (1 to 64) ledger requests; busy while another operation runs.
    QCoro::Task<void> settleRequest(pryltrade::ServiceLedgerTradeRequest request,
        SaveReconciliationSelection selection, SaveReconciliationAccount account, int maximumRequests = 64,
        std::stop_token cancellation = {});

private:
    QCoro::Task<void> settle(pryltrade::ServiceLedgerTradeRequest expected,
        SaveReconciliationSelection selection, SaveReconciliationAccount account, std::uint64_t epoch);
    // The settled reservation with its unanswered mutations resolved and its follow-ups written.
    QCoro::Task<pryltradestorage::TradeJournalSnapshot> settledUpToDate(
        pryltradestorage::TradeJournalSnapshot snapshot, pryltrade::ServiceLedgerTradeRequest expected,
        pryltrade::ServiceSaveReceipt own, SaveReconciliationAccount account, std::uint64_t epoch);
    // One action of a settlement pass: the release of a reservation nothing was sent for, else a cancel.
    QCoro::Task<pryltradestorage::TradeJournalSnapshot> settleOnce(
        pryltradestorage::TradeJournalSnapshot snapshot, bool pending,
        pryltrade::ServiceLedgerTradeRequest expected, pryltrade::ServiceSaveReceipt own,
        SaveReconciliationAccount account, std::uint64_t epoch);
};

} // namespace prylsavecoordinator
