#pragma once

#include "PrylSaveCoordinator/request/TradePreparationPorts.hpp"
#include "PrylSaveCoordinator/request/TradePreparationProgress.hpp"
#include "PrylTradeStorage/trade/TradeJournal.hpp"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace prylsavecoordinator {

// Carries one trade preparation with the ledger on this device, from the claim on the running game to a
// pair ready on both sides or to its end: both players' heads, then one fresh save each reported as ready.
// Holds at most one pending preparation and runs one operation at a time. Nothing is journaled; the journal
// is only read, to refuse a preparation while an earlier trade of the player awaits recovery. Every step
// re-checks after each wait that its pending preparation is still the coordinator's, under the same account,
// cartridge, admitted session and presence, so `retire()` or a replaced preparation makes a stale
// operation fail with `retired` without touching anything. Main thread only.
class TradePreparationCoordinator {
public:
    enum class State { idle, claiming, preparing, saving, waiting, ready, ended, held, retired };

    TradePreparationCoordinator(
        std::shared_ptr<pryltradestorage::TradeJournal> journal, TradePreparationPorts ports);

    State state() const { return m_state; }
    // Called with every state assigned, synchronously, also when the state does not change. It may retire
    // the coordinator; the operation that assigned the state then fails.
    void setOnChange(std::function<void(State)> onChange) { m_onChange = std::move(onChange); }
    // The ledger's record of the pending preparation as last accepted; none before the ledger answered.
    std::optional<pryltrade::ServiceLedgerTradePreparation> preparation() const;
    bool hasPending() const { return m_pending != nullptr; }

    // Drops the pending preparation (invalidating every pair made from it and giving back its claim),
    // drops the ledger connection and marks the coordinator `retired`. A running operation fails at its
    // next check; a later start is admitted as on a fresh coordinator.
    void retire();

    // Invites the peer: claims the running game, offers the admitted session's head to the ledger, makes
    // the fresh save and reports it ready.
    QCoro::Task<TradePreparationProgress> start(
        std::string peerPlayerID, std::optional<std::string> purpose, std::stop_token cancellation = {});
    // Asks the ledger about the pending preparation and takes it one step further.
    QCoro::Task<TradePreparationProgress> pollCurrent(std::stop_token cancellation = {});
    // Answers an invitation to this player's current save head; none when no invitation waits. An open
    // preparation this player cannot take part in is ended on the ledger, and then none waits either. With a
    // preparation pending, polls that one instead.
    QCoro::Task<std::optional<TradePreparationProgress>> pollIncoming(std::stop_token cancellation = {});
    // Cancels the pending preparation on the ledger and ends it here.
    QCoro::Task<TradePreparationProgress> cancel(std::stop_token cancellation = {});

private:
    // The preparation in progress. Guards compare it by identity: a retired, finished or replaced one is
    // no longer the coordinator's.
    struct Pending {
        TradePreparationClaim claim;
        // Shared with every prepared pair handed out for this preparation.
        std::shared_ptr<TradePreparationValidity> validity;
        std::optional<pryltrade::ServiceLedgerTradePreparation> record;
        // The fresh save, once accepted.
        std::optional<TradeRequestBaseline> baseline;
        bool claimed = false;
        // Set before the save is asked for, so a preparation makes at most one fresh save.
        bool saveAttempted = false;
    };
    using PendingRef = std::shared_ptr<Pending>;

    void assign(State next);
    // `held`, unless the operation's preparation is no longer the coordinator's.
    void hold(const PendingRef& pending);
    static PendingRef makePending(TradePreparationClaim claim);
    static prylcore::Uuid newClaimID();

    // retired unless `pending` is the coordinator's, under its claim's account, and its validity owned.
    void check(const PendingRef& pending) const;
    // check, and that the same cartridge runs with the expected admitted session and its presence.
    QCoro::Task<void> owner(PendingRef pending);
    // The admitted session a new preparation is made in, checked against account, cartridge and presence.
    QCoro::Task<ReconciledSaveSession> initialSession();
    // recoveryRequired while the journal holds an open trade of the claim's account or player.
    QCoro::Task<void> clearJournal(PendingRef pending);
    // The host's claim on the running game, asked once per preparation.
    QCoro::Task<void> claim(PendingRef pending);
    // Ends the preparation the ledger reported over.
    TradePreparationProgress finish(
        const PendingRef& pending, pryltrade::ServiceLedgerTradePreparation preparation);

    // Sends one action about `pending` and returns the ledger's record once it fits the claim and the
    // record held.
    QCoro::Task<pryltrade::ServiceLedgerTradePreparation> send(
        pryltrade::ServiceLedgerTradeAction action, std::optional<std::string> session, PendingRef pending);
    // Moves `pending` on from the ledger's record: the fresh save once, the ready report, the outcome.
    QCoro::Task<TradePreparationProgress> advance(
        PendingRef pending, pryltrade::ServiceLedgerTradePreparation preparation);
    // invalidBaseline unless the fresh save follows the claim's session head on the same session.
    void acceptBaseline(const Pending& pending, const TradeRequestBaseline& baseline) const;
    QCoro::Task<TradePreparationProgress> evaluate(
        PendingRef pending, pryltrade::ServiceLedgerTradePreparation preparation);

    // Ends on the ledger `preparation`, which the poll of `session`'s player answered but which cannot
    // serve it; preparationChanged unless the ledger confirms it over.
    QCoro::Task<void> endUnservable(ReconciledSaveSession session,
        pryltrade::ServiceLedgerTradePreparation preparation, std::uint64_t epoch);

    QCoro::Task<TradePreparationProgress> started(
        std::string peerPlayerID, std::optional<std::string> purpose);

    State m_state = State::idle;
    std::function<void(State)> m_onChange;
    std::shared_ptr<pryltradestorage::TradeJournal> m_journal;
    TradePreparationPorts m_ports;
    PendingRef m_pending;
    bool m_occupied = false;
    std::uint64_t m_epoch = 0;
    // The cancellation of the operation that holds `occupied`.
    std::stop_token m_cancellation;
};

} // namespace prylsavecoordinator
