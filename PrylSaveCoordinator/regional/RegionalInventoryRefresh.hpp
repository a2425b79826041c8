#pragma once

#include "PrylNetwork/SpeechCancellation.hpp"
#include "PrylRuntime/saves/GameSaveObservation.hpp"
#include "PrylSaveCoordinator/SaveReconciliationValues.hpp"
#include "PrylSaveCoordinator/ServiceOrdinarySaveForms.hpp"
#include "PrylSaveCoordinator/controlled/ControlledSaveCompletion.hpp"
#include "PrylSaveCoordinator/regional/RegionalPolicyController.hpp"
#include "PrylTrade/ledger/ServiceSaveAction.hpp"

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace prylsavecoordinator {

// What an inventory refresh reaches outside itself. Main thread only.
struct RegionalInventoryRefreshPorts {
    // The session the hub admits now.
    std::function<std::optional<ReconciledSaveSession>()> currentSession;
    // Whether the running game still belongs to the owner of that session.
    std::function<bool(const ReconciledSaveSession&)> nativeOwnerCurrent;
    // Stores the pending battery save on the device without acknowledging it to the emulator; what it stored.
    std::function<QCoro::Task<ControlledBatteryCommit>(
        prylruntime::CompletedBatterySave, prylruntime::CompletedGameSave)>
        commitBattery;
    std::function<QCoro::Task<pryltrade::ServiceSaveReply>(pryltrade::ServiceSaveAction)> save;
    // Moves the hub's admitted session to the accepted revision; the new session.
    std::function<ReconciledSaveSession(
        pryltrade::ServiceSaveReceipt, pryltrade::ServiceSaveIntent, ReconciledSaveSession)>
        acceptOrdinary;

    // Without `nativeOwnerCurrent`, the game belongs to a session as long as the hub admits exactly it.
    RegionalInventoryRefreshPorts(decltype(currentSession) currentSession,
        decltype(commitBattery) commitBattery, decltype(save) save, decltype(acceptOrdinary) acceptOrdinary,
        decltype(nativeOwnerCurrent) nativeOwnerCurrent = {});
};

// Covers the changed holdings of a running game with a fresh regional policy: the game saves itself under
// the controller's save recovery, the save is stored on the device, uploaded as an ordinary save through the
// journal (recorded before it is sent and settled once accepted), the hub moves to the accepted revision,
// and a manifest of the new save is installed. Every failure withdraws the regional policy; what a crash
// leaves behind is an ordinary journaled upload that the hub's ordinary upload recovery settles. One run at
// a time (a second is refused with ServiceSaveError::busy). Made shared: a run keeps it alive. Main thread
// only.
class RegionalInventoryRefresh : public std::enable_shared_from_this<RegionalInventoryRefresh> {
public:
    using Reservation = RegionalPolicyController::Reservation;
    using ManifestClient = prylregionalpolicy::RegionalManifestClient;

    static constexpr std::chrono::seconds saveDeadline { 90 };

    RegionalInventoryRefresh(RegionalPolicySession session, std::shared_ptr<RegionalPolicyController> policy,
        std::shared_ptr<OrdinarySaveJournalWorker> journal, RegionalInventoryRefreshPorts ports);

    // The session whose head is the service's receipt of the new save. `restrictLiquidCrystalKanto` also
    // asks the manifest for the geography policy.
    QCoro::Task<ReconciledSaveSession> run(ReconciledSaveSession admitted, std::int64_t regionRevision,
        prylfeatures::GameAutoSaveSession observer,
        std::shared_ptr<prylruntime::GameSaveObservation> completion, Reservation reservation,
        std::shared_ptr<ManifestClient> client, bool bindLiquidCrystalRival, bool restrictLiquidCrystalKanto);

    // Ends the run in progress at its next check (a manifest request in flight at once) and withdraws the
    // policy.
    void retire();

    bool isBusy() const { return m_busy; }

private:
    class Running;

    RegionalPolicySession m_session;
    std::shared_ptr<RegionalPolicyController> m_policy;
    std::shared_ptr<OrdinarySaveJournalWorker> m_journal;
    RegionalInventoryRefreshPorts m_ports;
    bool m_busy = false;
    std::uint64_t m_epoch = 0;
    RegionalPolicyController::RecoveryPermit m_recovery;
    prylnetwork::SpeechCancellation m_cancelManifestRequest;
};

} // namespace prylsavecoordinator
