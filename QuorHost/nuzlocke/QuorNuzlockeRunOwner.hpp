#pragma once

#include "PrylCore/CartridgeImage.hpp"
#include "PrylCore/NuzlockeNativeRecords.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeRecords.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeRecoveryRecord.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeServerSnapshot.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeSpeciesRules.hpp"
#include "PrylRuntime/session/EmulatorCartridgeIdentity.hpp"
#include "PrylRuntime/session/SessionOperation.hpp"
#include "PrylServices/ServiceAccount.hpp"
#include "PrylServices/ServiceGameProfile.hpp"
#include "PrylServices/ServiceNuzlockeClient.hpp"
#include "PrylServices/ServiceNuzlockeSaveIntent.hpp"
#include "PrylTrade/ledger/ServiceSaveAction.hpp"
#include "PrylTrade/ledger/ServiceSaveTypes.hpp"
#include "QuorHost/companions/NuzlockeOwner.hpp"
#include "QuorHost/nuzlocke/QuorNuzlockeOwnerFailure.hpp"

#include <QCoro/QCoroTask>
#include <QPromise>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace prylruntime {
class EmulatorSession;
}

namespace prylfeatures {
class NuzlockeNativeJournalDriver;
class NuzlockeRecoveryStore;
class NuzlockeReplacementDriver;
class NuzlockeSessionCoordinator;
} // namespace prylfeatures

namespace quorhost {

// The app's owner of one nuzlocke character's run while the character is joined: its own "/v3/nuzlocke"
// client, the rules session and the checkpoint recovery store in the character's folder, and, once the game
// runs, the binding to the running session with the driver that turns its held native events into rule
// events. The store and the session lock the folder for the owner's life: one owner per folder.
//
// Main thread only. After every wait each operation first checks that its creator still wants it (`current`)
// and otherwise throws Failure `retired`; the components' own errors pass through unchanged.
class QuorNuzlockeRunOwner final : public QuorNuzlockeOwner,
                                   public std::enable_shared_from_this<QuorNuzlockeRunOwner> {
public:
    using Failure = QuorNuzlockeOwnerFailure;
    using Bytes = std::vector<std::uint8_t>;
    using Current = std::function<bool()>;

    // Failure `unsupported` unless the profile plays under the rules and its run goes on (or only a recovery
    // is wanted); the store's and the session's errors when the folder cannot be opened or is locked. Sends
    // nothing.
    static std::shared_ptr<QuorNuzlockeRunOwner> create(prylservices::ServiceGameProfile profile,
        std::shared_ptr<prylservices::ServiceAccount> account, const std::filesystem::path& directory,
        Current current, bool recoveryOnly);
    ~QuorNuzlockeRunOwner() override;
    QuorNuzlockeRunOwner(const QuorNuzlockeRunOwner&) = delete;
    QuorNuzlockeRunOwner& operator=(const QuorNuzlockeRunOwner&) = delete;

    // Carries one request body of a rules session through `client` for `profile`'s player and gives the reply
    // body; the client's ServiceSaveError is thrown. A reply that arrives once `current` says no is dropped.
    static QCoro::Task<Bytes> request(std::shared_ptr<prylservices::ServiceNuzlockeClient> client, Bytes body,
        prylservices::ServiceGameProfile profile, Current current);

    // The run is driven by the replacement driver.
    bool replacementRegion() const override;
    bool opened() const { return m_opened; }
    bool ended() const override { return m_ended; }
    bool saveRequested() const { return m_saveRequested; }
    bool coldReconciliationSavePending() const { return m_coldReconciliationSavePending; }
    std::int64_t lastSaveRevision() const { return m_lastSaveRevision; }
    bool polling() const { return m_polling != nullptr; }

    // One read of the run state for the area tracker, over a client of its own, outside the rules session.
    QCoro::Task<prylfeatures::NuzlockeServerSnapshot> areaTracker() override;
    // Opens the rules session when it is not open and gives the randomizer seed `rom` is loaded with.
    // Failure `unsupported` for another ROM than the character's, `cleanupRequired` when the device's and the
    // service's view of the run disagree.
    QCoro::Task<std::optional<Bytes>> seedBeforeLoad(std::string rom) override;
    // Binds the owner to the running game: hands it the run's dead, builds the species rules and makes the
    // driver with a fresh owner token. The same cartridge generation again changes nothing.
    QCoro::Task<> prepareNative(std::shared_ptr<prylruntime::EmulatorSession> session,
        prylruntime::EmulatorCartridgeIdentity identity, prylcore::CartridgeImage romData) override;

    // Starts draining the running game's held events every 12 ms, when the owner is bound and may poll.
    void startPolling() override;
    // Ends the polling loop and waits until it has finished.
    QCoro::Task<> stopPolling() override;

    // The save gates, each with polling stopped (and left stopped). Before the game's own save menu saves:
    // answers the held events, moves the run's dead out of the party (not on replacement ROMs) and sends
    // every recorded rule event.
    QCoro::Task<> prepareSave(prylruntime::Reservation reservation) override;
    // Before a battery save is committed on the device: answers the held events.
    QCoro::Task<> beforeLocalSaveCommit() override;
    // Before a save is written to the save service: answers the held events and sends every rule event.
    QCoro::Task<> beforeSaveCommit() override;
    // After the save service accepted a save: the rules session, the recovery store and the running game
    // take its revision. Failure `retired` for a receipt of another player or ROM.
    QCoro::Task<> acceptedSave(pryltrade::ServiceSaveReceipt receipt) override;

    // The checkpoint an interrupted session left in the recovery store; none for a replacement ROM's run,
    // which keeps no checkpoints.
    QCoro::Task<std::optional<prylcore::NuzlockeNativeCheckpoint>> pendingRecoveryCheckpoint() override;
    // Rebuilds the pending checkpoint's save in `templateSession`, has the save service accept it as the
    // run's next save through `perform` under `authorityAccount`, and settles the rules session, the game
    // and the store with the receipt. Every step picks up where an interrupted recovery stopped. Without a
    // held event the rules session is closed and the game unbound afterwards; with one (a wild start whose
    // held save must first become the run's save) the owner stays open and bound.
    QCoro::Task<pryltrade::ServiceSaveReceipt> recoverPending(
        std::shared_ptr<prylruntime::EmulatorSession> templateSession, std::string authorityAccount,
        SaveTransport perform, std::optional<prylcore::NuzlockeNativeEvent> resumeHeldEvent) override;

    // Leaving the character: answers the held events, closes the rules session when open, drops the game's
    // binding and switches the client off.
    QCoro::Task<> close() override;
    // Before a ferry departure: answers the held events and closes the rules session, keeping the binding so
    // that the game can go on if the departure is not sent. Failure `cleanupRequired` with a save owed or
    // the run ended.
    QCoro::Task<> closeForFerry() override;
    // Reopens a session closed for a ferry departure that was not sent. Failure `cleanupRequired` when the
    // service's run no longer matches the device.
    QCoro::Task<> resumeAfterUnsentFerry() override;
    // Closes the session of an ended run once no recovery is pending. Failure `cleanupRequired` otherwise.
    QCoro::Task<> finishRetainedClose();
    // Abandons the request in flight on the owner's client.
    void retireTransport() override;
    // Before the character's credential is renewed: answers the held events and abandons the request in
    // flight.
    QCoro::Task<> pauseForCredentialRenewal() override;
    // After the renewal: sends what is pending and checks that the service's run went on. Failure
    // `terminalRecoveryRequired` for a closed session or an ended run, `retired` when the service's run
    // ended or stands behind the device's save.
    QCoro::Task<> reauthorize() override;

    bool ferryClosing() const { return m_ferryClosing; }

    // Set by the player model.
    std::function<QCoro::Task<std::optional<std::string>>(prylcore::NuzlockeNativeEvent)>
        captureAuthorization;
    std::function<void(prylcore::NuzlockeNativeEvent)> onNativeAcknowledged;
    std::function<QCoro::Task<pryltrade::ServiceSaveReply>(pryltrade::ServiceSaveAction)>
        acquireSaveTransport;
    std::optional<std::string> authorityAccount;
    std::function<QCoro::Task<>(pryltrade::ServiceSaveReceipt, Bytes)> onAcquisitionAccepted;
    std::function<void(bool runEnded)> onSaveNeeded;
    std::function<void()> onFailure;
    std::function<QCoro::Task<>(std::set<prylfeatures::NuzlockePokemonID>, prylruntime::Reservation)>
        quarantine;

private:
    struct Native {
        std::shared_ptr<prylruntime::EmulatorSession> session;
        std::uint64_t generation = 0;
        std::string rom;
    };
    struct CachedAuthorization {
        prylcore::NuzlockeNativeEvent event;
        std::optional<std::string> value;
    };
    // One run of the polling loop: stopping marks it cancelled and waits for `finished`.
    struct PollTask {
        bool cancelled = false;
        QPromise<void> finished;
    };

    QuorNuzlockeRunOwner(prylservices::ServiceGameProfile profile,
        std::shared_ptr<prylservices::ServiceAccount> account, Current current);

    // Failure `retired` when the creator no longer wants the owner or `task` was stopped.
    void checkCurrency(const PollTask* task = nullptr) const;
    // Waits, for a while at most, until the account has read its stored credential and adopted any new one:
    // a character's game opens as it joins, while the account may still be doing either.
    QCoro::Task<> accountSettled();
    static std::shared_ptr<prylservices::ServiceNuzlockeClient> makeClient(
        std::shared_ptr<prylservices::ServiceAccount> account);

    static QCoro::Task<> poll(
        std::weak_ptr<QuorNuzlockeRunOwner> owner, std::uint64_t epoch, std::shared_ptr<PollTask> task);
    // Answers every event the running game holds, at most 64; `task` is the polling loop that drains, if any.
    QCoro::Task<> drainNative(std::shared_ptr<PollTask> task);
    QCoro::Task<std::optional<std::string>> authorizeWildStart(
        const prylcore::NuzlockeNativeEvent& event, const PollTask* task);
    // Answers a held event with the decision and tells the creator; the 64th answer of a drain (`count` 63)
    // ends it with NuzlockeError `journalFull`.
    QCoro::Task<> answer(std::shared_ptr<prylruntime::EmulatorSession> session,
        prylcore::NuzlockeNativeEvent event, std::optional<bool> captureAllowed, int count);
    // The replacement ROMs' drain: no checkpoints, and a decision that ends the run still answers its event.
    QCoro::Task<> drainReplacement(std::shared_ptr<PollTask> task);
    // Makes the held save of a wild start's checkpoint the run's save when it holds a line the run does not
    // count as caught; false when there was nothing to acquire.
    QCoro::Task<bool> acquireHeldSave(std::shared_ptr<prylruntime::EmulatorSession> session,
        prylcore::NuzlockeNativeEvent event, prylcore::NuzlockeNativeCheckpoint checkpoint);

    QCoro::Task<pryltrade::ServiceSaveReceipt> recoverPendingImpl(
        std::shared_ptr<prylruntime::EmulatorSession> templateSession, std::string authorityAccount,
        SaveTransport perform, std::optional<prylcore::NuzlockeNativeEvent> resumeHeldEvent);
    // The sealed record of a recovery: the one found, or one sealed now with the save rebuilt in the
    // template.
    QCoro::Task<prylfeatures::NuzlockeRecoveryRecord> sealedRecoveryRecord(
        prylfeatures::NuzlockeRecoveryRecord record,
        std::shared_ptr<prylruntime::EmulatorSession> templateSession, std::string authorityAccount,
        SaveTransport perform, bool held);
    // Has the save service accept the sealed intent, or finds the receipt of an earlier acceptance.
    QCoro::Task<pryltrade::ServiceSaveReceipt> deliverRecoverySave(
        prylservices::ServiceNuzlockeSaveIntent intent, SaveTransport perform);

    prylservices::ServiceGameProfile m_profile;
    std::shared_ptr<prylservices::ServiceAccount> m_account;
    std::shared_ptr<prylservices::ServiceNuzlockeClient> m_client;
    std::unique_ptr<prylfeatures::NuzlockeRecoveryStore> m_recovery;
    std::unique_ptr<prylfeatures::NuzlockeSessionCoordinator> m_coordinator;
    Current m_current;
    bool m_opened = false;
    bool m_ferryClosing = false;
    std::optional<Native> m_native;
    std::optional<prylfeatures::NuzlockeSpeciesRules> m_species;
    std::optional<std::string> m_nativeOwnerToken;
    std::optional<CachedAuthorization> m_captureAuthorizationCache;
    std::unique_ptr<prylfeatures::NuzlockeNativeJournalDriver> m_driver;
    std::unique_ptr<prylfeatures::NuzlockeReplacementDriver> m_replacementDriver;
    std::shared_ptr<PollTask> m_polling;
    std::uint64_t m_pollEpoch = 0;
    std::int64_t m_lastSaveRevision = 0;
    bool m_saveRequested = false;
    bool m_coldReconciliationSavePending = false;
    bool m_ended = false;
};

} // namespace quorhost
