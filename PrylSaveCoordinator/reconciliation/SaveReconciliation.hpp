#pragma once

#include "PrylSaveCoordinator/controlled/ControlledTradeLease.hpp"
#include "PrylSaveCoordinator/delivery/TradeDeliveryRecords.hpp"
#include "PrylSaveCoordinator/reconciliation/SaveReconciliationPorts.hpp"
#include "PrylSaveCoordinator/reconciliation/SaveReconciliationState.hpp"
#include "PrylTrade/ledger/ServiceSaveIntent.hpp"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace prylsavecoordinator {

// Makes the battery save of the running cartridge and the service's save ledger agree, and holds the
// admitted online save session once they do. One asynchronous operation runs at a time; each takes a new
// epoch and re-checks it after every await, so `retire` stops a running one at its next step. Main
// thread only.
class SaveReconciliation {
public:
    using State = SaveReconciliationState;

    explicit SaveReconciliation(SaveReconciliationPorts ports);

    const State& state() const { return m_state; }
    std::uint64_t epoch() const { return m_epoch; }
    bool isOccupied() const { return m_occupied; }
    // The permit of the battery replacement in progress, if any.
    const std::shared_ptr<prylruntime::AuthoritativeRestorePermit>& permit() const { return m_permit; }

    // Told every state assigned, also an equal one, after the state holds it.
    std::function<void(const State&)> onChange;

    // Ends whatever runs: a new epoch, the permit revoked, the transports reset, the state idle. A running
    // operation keeps the coordinator occupied until it unwinds.
    void retire();

    // The restore context that authorises writing the service's save of `receipt` into the local game.
    static prylruntime::AuthoritativeSaveContext context(const pryltrade::ServiceSaveReceipt& receipt);

    // Moves the admitted session `expected` to the head the service accepted for `intent`, sent in
    // `sessionID`. Throws retired, changing nothing, when `expected` is no longer what is admitted.
    ReconciledSaveSession acceptedOrdinarySave(const pryltrade::ServiceSaveReceipt& receipt,
        const pryltrade::ServiceSaveIntent& intent, const std::string& sessionID,
        const ReconciledSaveSession& expected);

    // Admits the running game from scratch: the service's head replaces the battery save, presence is
    // connected for the reloaded game and a save session begins.
    QCoro::Task<ReconciledSaveSession> reconcile(SaveReconciliationSelection selection,
        SaveReconciliationAccount account, std::stop_token cancellation = {});
    // Resumes a session paused with the battery save of `storageDigest`, without a download into the game,
    // when nothing changed meanwhile: the same cartridge and account (`renewedAccount` may renew its
    // credential), no trade to recover, no unsettled ordinary save, the same battery and the same head.
    // None when a full reconciliation is needed instead.
    QCoro::Task<std::optional<ReconciledSaveSession>> resumePausedGame(ReconciledSaveSession previous,
        std::string storageDigest, std::optional<SaveReconciliationAccount> renewedAccount,
        std::stop_token cancellation = {});

    // Admits play on the head the service just enrolled, after an enrolment or a campaign replacement:
    // `battery` is the enrolled image, which must be the head's and still be the device's battery save.
    // Nothing is written to the device.
    QCoro::Task<ReconciledSaveSession> beginEnrolledSave(pryltrade::ServiceSaveReceipt head,
        SaveReconciliationSelection selection, SaveReconciliationAccount account,
        prylruntime::BatterySaveImage battery, std::stop_token cancellation = {});

    // Stores a replacement in the battery store while its permit holds and the stored battery still has
    // the expected digest (none: no battery save), and returns the battery save now current.
    using RetainBattery = std::function<QCoro::Task<prylruntime::LoadedBatterySave>(
        std::shared_ptr<const prylruntime::AuthoritativeBatteryReplacement>,
        std::shared_ptr<prylruntime::AuthoritativeRestorePermit>, std::optional<std::string>)>;
    // Admits play on a nuzlocke run's save that the service accepted as the campaign's next head: the
    // first, enrolling revision when `previous` is none, else an online checkpoint directly on
    // `previous`'s head. The image goes to the battery store through `retain`; the running game is not
    // touched.
    QCoro::Task<ReconciledSaveSession> adoptNuzlockeAcquisition(pryltrade::ServiceSaveReceipt receipt,
        std::vector<std::uint8_t> image, SaveReconciliationSelection selection,
        SaveReconciliationAccount account, std::optional<ReconciledSaveSession> previous,
        RetainBattery retain, std::stop_token cancellation = {});

    // Admits play again on the save a recovered trade delivered into the game still held under `lease`,
    // without a full reconciliation: the settlement must be the recovered trade's, collected, nothing else
    // of the account may be unresolved and the battery must hold the delivered save. Reads only; the lease
    // stays the caller's.
    QCoro::Task<ReconciledSaveSession> resumeCollectedTrade(TradeDeliverySettlement settlement,
        RecoveredTradeSession recovered, std::shared_ptr<ControlledTradeLease> lease,
        std::stop_token cancellation = {});

private:
    struct Call {
        std::uint64_t epoch;
        std::stop_token cancellation;
    };

    using Reason = SaveReconciliationError::Case;
    // Throws `reason` unless `condition` holds.
    static void require(bool condition, Reason reason)
    {
        if (!condition)
            throw SaveReconciliationError(reason);
    }

    void publish(State state);
    // Continues only while the call's epoch is current and it was not cancelled; retired otherwise.
    void check(const Call& call) const;
    // The same, and only while `account` is the one signed in.
    void check(const Call& call, const SaveReconciliationAccount& account) const;
    // `check`, then the running cartridge, which must be `selection` (nativeIdentityChanged otherwise),
    // then `check` again.
    QCoro::Task<> ownedBy(const SaveReconciliationSelection& selection, std::function<void()> check);
    // Whether a presence connection names this game and player under this credential; the connection's
    // own generations are not compared.
    static bool presenceNames(const prylservices::ServicePresenceContext& presence,
        const SaveReconciliationSelection& selection, const SaveReconciliationAccount& account);
    // A reservation of the account, by its service identifier or its player, on its service, that is
    // neither collected nor released.
    static bool unresolvedTrade(const std::vector<pryltradestorage::TradeJournalSnapshot>& snapshots,
        const std::string& accountID, const SaveReconciliationAccount& account);
    // Whether the ledger's pending work or an unresolved reservation asks for trade recovery before play. A
    // request to the player that no reservation answers does not: nothing of it was journaled or sent, and
    // it stays open for the player to answer in play.
    static bool tradeRecoveryDue(
        const std::optional<pryltrade::ServiceLedgerTradeWork>& work, bool unresolved);
    void revokePermit();
    // The failure path of every operation: the permit revoked, and `held` with the error's message while
    // the call is current.
    void failed(const Call& call, const std::exception_ptr& error);
    // The same, except that a trade to recover keeps the state it has put in place.
    void failedOrRecovering(const Call& call, const std::exception_ptr& error);
    static std::string message(const std::exception_ptr& error);

    QCoro::Task<ReconciledSaveSession> reconcileSteps(
        Call call, SaveReconciliationSelection selection, SaveReconciliationAccount account);

    // One resumption of a paused game: its call, the paused session, the battery digest at the pause, the
    // account it resumes for and, once connected, its presence.
    struct Resumption;
    // The call is current and the signed-in account is the resumption's; retired otherwise.
    void check(const Resumption& resumption) const;
    // The check, around the running cartridge that must still be the paused one.
    QCoro::Task<> ownedIdentity(const Resumption& resumption);
    void presenceHolds(const Resumption& resumption) const;
    QCoro::Task<bool> batteryUnchanged(const Resumption& resumption);
    QCoro::Task<bool> ordinarySavePending(const Resumption& resumption);
    QCoro::Task<bool> tradeUnresolved(const Resumption& resumption);
    QCoro::Task<std::optional<ReconciledSaveSession>> resumeSteps(Resumption& resumption);

    QCoro::Task<ReconciledSaveSession> enrolledSteps(Call call, pryltrade::ServiceSaveReceipt head,
        SaveReconciliationSelection selection, SaveReconciliationAccount account,
        prylruntime::BatterySaveImage battery);

    // The acquisition is the campaign's next head for the admission `previous`; invalidReply otherwise.
    static void requireNextHead(const pryltrade::ServiceSaveReceipt& receipt,
        const SaveReconciliationSelection& selection, const SaveReconciliationAccount& account,
        const std::optional<ReconciledSaveSession>& previous);
    QCoro::Task<ReconciledSaveSession> adoptionSteps(Call call, pryltrade::ServiceSaveReceipt receipt,
        std::vector<std::uint8_t> image, SaveReconciliationSelection selection,
        SaveReconciliationAccount account,
        std::shared_ptr<const prylruntime::AuthoritativeBatteryReplacement> replacement,
        RetainBattery retain);

    // That the settlement and the recovered trade are one collected trade on the same cartridge, account
    // and presence, and that the proven save, its battery commit, the journal's records and the service's
    // receipt agree. invalidReply at the first mismatch; the errors of the converters it calls pass through.
    static void validateCollectedContinuation(
        const TradeDeliverySettlement& settlement, const RecoveredTradeSession& recovered);
    QCoro::Task<ReconciledSaveSession> collectedSteps(Call call, TradeDeliverySettlement settlement,
        RecoveredTradeSession recovered, std::shared_ptr<ControlledTradeLease> lease);

    SaveReconciliationPorts m_ports;
    State m_state;
    std::uint64_t m_epoch = 0;
    std::shared_ptr<prylruntime::AuthoritativeRestorePermit> m_permit;
    bool m_occupied = false;
};

} // namespace prylsavecoordinator
