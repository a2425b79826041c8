#pragma once

#include "QuorHost/companions/Companions.hpp"
#include "QuorHost/ferry/FerrySource.hpp"
#include "QuorHost/ferry/FerryTicketFlow.hpp"
#include "QuorHost/ferry/GeographyNotices.hpp"
#include "QuorHost/lobby/QuorFerryAccountAccess.hpp"

#include "PrylCore/MemorySnapshot.hpp"
#include "PrylFeatures/savedrivers/GameAutoSaveSession.hpp"
#include "PrylNetwork/SpeechHTTPClient.hpp"
#include "PrylRegionalPolicy/RegionalManifestService.hpp"
#include "PrylRuntime/saves/BatterySaveStore.hpp"
#include "PrylRuntime/session/EmulatorSession.hpp"
#include "PrylSaveCoordinator/SaveReconciliationValues.hpp"
#include "PrylSaveCoordinator/controlled/ControlledSaveCompletion.hpp"
#include "PrylSaveCoordinator/regional/RegionalPolicyController.hpp"
#include "PrylSaveCoordinator/regional/RegionalRestrictionBinding.hpp"
#include "PrylServices/QuorServices.hpp"
#include "PrylServices/ServiceGameProfile.hpp"

#include <QCoro/QCoroTask>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace prylsavecoordinator {
class RegionalInventoryRefresh;
class SaveTradeCoordinator;
} // namespace prylsavecoordinator

namespace quorhost {

// The joined character as the regional admission reads it.
struct RegionalCharacter {
    prylservices::ServiceGameProfile profile;
    std::string authorityAccount;
    std::string loginAccount = {};
};

// What the regional admission reads of the player model it serves; every function is asked afresh after
// each wait.
struct RegionalAdmissionHost {
    std::shared_ptr<prylservices::QuorServices> services;
    std::shared_ptr<prylruntime::EmulatorSession> session;
    std::shared_ptr<prylruntime::BatterySaveStore> batteryStore;
    std::function<std::optional<RegionalCharacter>()> character;
    // The loaded cartridge's token; none without one.
    std::function<std::optional<QUuid>()> cartridgeToken;
    // Advanced whenever the admission of the loaded game is closed.
    std::function<std::uint64_t()> lifecycle;
    // The character's ferry access; none without one.
    std::function<std::shared_ptr<QuorFerryAccountAccess>()> ferryAccount;
    // The session the online save hub admits now.
    std::function<std::optional<prylsavecoordinator::ReconciledSaveSession>()> tradeAdmission;
    // The device's uptime in seconds.
    std::function<double()> uptime;
    // The HTTPS client the manifest client sends through; made on the client's first use.
    std::function<std::shared_ptr<prylnetwork::SpeechHTTPClient>()> http;
    // The running game's Liquid Crystal geography status; empty: the session's.
    GeographyNotices::StatusSource geographyStatus = {};
    // Runs whenever the region travel notice changes.
    std::function<void()> noticeChanged = {};

    // The inventory check while the game runs.
    // The loaded cartridge's ROM SHA-1; none without one.
    std::function<std::optional<std::string>()> cartridgeROM = {};
    // The model's own gates of a holdings sample for `admitted`: an autosave session and a joined character,
    // input accepted with the chat panel closed, no save running, and the hub holding no trade and allowing
    // an ordinary autosave of the admitted cartridge.
    std::function<bool(const prylsavecoordinator::ReconciledSaveSession& admitted)> maySampleHoldings = {};
    std::function<std::optional<prylfeatures::GameAutoSaveSession>()> autosaveSession = {};
    // Takes the game out of the player's hands: paused, keys cleared, companions stopped or held.
    std::function<void()> holdGame = {};
    std::function<std::shared_ptr<prylsavecoordinator::SaveTradeCoordinator>()> saveTrade = {};
    // The identity of a game held for a controlled save; while one is set the input gate stays closed.
    std::function<std::optional<pryltrade::TradeDeliveryIdentity>()> controlledIdentity = {};
    std::function<void(std::optional<pryltrade::TradeDeliveryIdentity>)> setControlledIdentity = {};
    // Commits a battery save made under the check's reservation (required).
    std::function<QCoro::Task<prylsavecoordinator::ControlledBatteryCommit>(
        prylruntime::CompletedBatterySave, prylruntime::CompletedGameSave, prylruntime::Reservation)>
        commitBattery = {};
    // The refresh saved the game: the model's automatic save counts it as done.
    std::function<void()> saveCompleted = {};
    std::function<void(std::string status)> setSaveStatus = {};
    std::function<QCoro::Task<>()> reconcilePlayback = {};

    // The ferry tickets of the running game; without a session none are watched.
    FerryTicketHost tickets = {};
    // The running game as a ferry departure's source; without the tickets' access none is prepared.
    FerrySourceHost source = {};
};

// The player model's regional admission: a character of a retail region at region revision 2 or higher
// (and the Liquid Crystal Johto game once it has a save) plays only under the regional policy installed
// from the service's manifest of its admitted save. Until that policy is current the input gate stays
// closed; a failed preparation pauses the game and is tried again 3 seconds later. It also carries the
// character's ferry tickets, whose open menu holds the game like a policy not yet current. Main thread only.
class RegionalAdmission final : public FerryCompanion {
public:
    using Manifests = prylregionalpolicy::RegionalManifestClient;

    static constexpr double retryDelay = 3;

    explicit RegionalAdmission(RegionalAdmissionHost host);
    ~RegionalAdmission() override;

    bool isAvailable() const override { return true; }
    bool requiresRegionalPolicy() const override;
    bool requiresLiquidCrystalGeography() const;
    QCoro::Task<> prepareRegionalPolicy() override;
    void retireFerryTicketPresentation() override
    {
        if (m_tickets)
            m_tickets->retire();
    }
    QCoro::Task<bool> interceptFerryTicketA() override;
    FerryTicketFlow* ferryTickets() override { return m_tickets.get(); }
    // Also retires a running refresh; a running check ends through its own steps.
    void invalidateRegionalAuthority(bool discard) override;
    std::optional<RegionalAdmissionAccount> regionalAdmission() const override;
    void setRegionalClientActive(bool active) override;
    void resetRegionalConnection() override;
    void observeGeographyNotice(
        const prylfeatures::GameAutoSaveSample& sample, double now, bool inputAccepted) override;
    std::optional<std::string> regionTravelNotice() const override { return m_notices.notice(); }
    bool admitsInput() const override;
    void deferRegionalRetry() override;
    bool regionalRetryDue() const override;
    bool scheduleRegionalInventoryCheck(
        const prylfeatures::GameAutoSaveSample& sample, const prylcore::MemorySnapshot& memory) override;
    // The policy's preparation and the inventory check are the regional task: each holds the game.
    bool hasRegionalTask() const override { return m_checking || m_preparations > 0; }
    // While it runs playback does not resume; it plays the game on itself when it ends.
    bool checksRegionalInventory() const override { return m_checking; }
    bool ferryDepartureHeld() const override { return m_source && m_source->held(); }
    bool ferrySourcePreparing() const override { return m_source && m_source->preparing(); }
    FerrySource* ferrySource() override { return m_source.get(); }
    bool hasFerryTicketRequest() const override { return m_tickets && m_tickets->request(); }

    // The manifest client, made on first use and kept.
    Manifests& regionalClient() const;
    const std::shared_ptr<prylsavecoordinator::RegionalPolicyController>& regionalPolicy() const
    {
        return m_policy;
    }
    bool policyCurrent() const { return m_policy && m_policy->isCurrent(); }
    bool geographyInventoryRegistered() const { return m_geographyInventoryRegistered; }
    double regionalRetryAfter() const { return m_retryAfter; }
    const std::optional<std::string>& regionalProgress() const { return m_progress; }

    // The provenance fingerprint of the party and PC in a frame's memory; none when the game's storage
    // pointer lies outside its window or a read fails.
    static std::optional<std::string> regionalInventoryFingerprint(
        const prylcore::MemorySnapshot& memory, const std::string& romSHA1);

private:
    // Step 2: a policy installed online is kept offline while it stays current and belongs to this game.
    bool keepsOfflinePolicy() const;
    // Registers the Liquid Crystal geography inventory of the admitted save with the ferry service, once.
    QCoro::Task<> registerGeographyInventory(prylsavecoordinator::ReconciledSaveSession admitted,
        RegionalCharacter character, prylruntime::Reservation reservation, std::uint64_t lifecycle);
    // The check of changed holdings against the installed policy, refreshing it when the controller demands.
    QCoro::Task<> checkInventory(prylsavecoordinator::ReconciledSaveSession admitted,
        prylfeatures::GameAutoSaveSession observer,
        std::shared_ptr<prylsavecoordinator::RegionalPolicyController> policy,
        prylservices::ServiceGameProfile profile, std::string fingerprint, std::uint64_t lifecycle);
    QCoro::Task<> runInventoryCheck(prylsavecoordinator::ReconciledSaveSession admitted,
        prylfeatures::GameAutoSaveSession observer,
        std::shared_ptr<prylsavecoordinator::RegionalPolicyController> policy,
        prylservices::ServiceGameProfile profile, std::string fingerprint, std::uint64_t lifecycle,
        prylruntime::Reservation& reservation);
    // Whether the running game still belongs to `session` of the character as `carried` saw it.
    bool nativeOwnerCurrent(const prylsavecoordinator::ReconciledSaveSession& session,
        const prylservices::ServiceGameProfile& carried) const;
    // Steps 7 to 15, under the reservation.
    QCoro::Task<> install(prylsavecoordinator::ReconciledSaveSession admitted, RegionalCharacter character,
        prylruntime::Reservation reservation, std::uint64_t lifecycle);

    RegionalAdmissionHost m_host;
    // Expires with the admission, which a preparation still waiting checks before it touches it.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
    mutable std::shared_ptr<Manifests> m_client;
    std::shared_ptr<prylsavecoordinator::RegionalPolicyController> m_policy;
    std::optional<prylsavecoordinator::ReconciledSaveSession> m_admission;
    std::optional<prylsavecoordinator::RegionalRestrictionBinding> m_binding;
    std::optional<prylsavecoordinator::SaveReconciliationSelection> m_selection;
    std::optional<std::string> m_progress;
    double m_retryAfter = 0;
    double m_sampleAfter = 0;
    bool m_checking = false;
    // Preparations under way, from their reservation of the game to their end.
    int m_preparations = 0;
    std::shared_ptr<prylsavecoordinator::RegionalInventoryRefresh> m_refresh;
    // Set once and never cleared.
    bool m_geographyInventoryRegistered = false;
    GeographyNotices m_notices;
    std::unique_ptr<FerryTicketFlow> m_tickets;
    std::unique_ptr<FerrySource> m_source;
};

} // namespace quorhost
