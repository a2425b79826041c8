#pragma once

#include "QuorHost/player/PlayerModel.hpp"
#include "QuorHost/player/chat/PlayerChat.hpp"

#include "PrylRuntime/session/RAMMutationPermit.hpp"

#include "PrylServices/tests/CredentialStorageDoubles.hpp"
#include "PrylServices/tests/PresenceDoubles.hpp"
#include "tests/support/RunTask.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quorhost::testing {

// A network path whose status the test reports through the handler it hands out. The monitor shares the
// handler: work still in flight may keep the services, and so the monitor, alive after the test is gone.
class ScriptedPathMonitor final : public platform::NetworkPathMonitor {
public:
    using Handler = std::shared_ptr<std::function<void(platform::NetworkPathStatus)>>;
    explicit ScriptedPathMonitor(Handler handler)
        : m_handler(std::move(handler))
    {
    }
    void start(std::function<void(platform::NetworkPathStatus)> handler) override
    {
        *m_handler = std::move(handler);
    }
    void cancel() override { *m_handler = nullptr; }

private:
    Handler m_handler;
};

// The network path a test scripts: reports a status to the services whose monitor it made.
class ScriptedPath {
public:
    void operator()(platform::NetworkPathStatus status) const { (*m_handler)(status); }
    std::unique_ptr<platform::NetworkPathMonitor> monitor() const
    {
        return std::make_unique<ScriptedPathMonitor>(m_handler);
    }

private:
    ScriptedPathMonitor::Handler m_handler
        = std::make_shared<std::function<void(platform::NetworkPathStatus)>>();
};

// Every call the player model makes on its companions, in order, as "companion.operation".
using CallLog = std::shared_ptr<std::vector<std::string>>;

// What the recording companions were last handed, beside the call log.
struct RecordedCompanionState {
    WorldOverlayLocalPlayer overlayLocalPlayer;
    std::function<void()> speechUnavailable;
    // How the read-aloud's reading of the screen ends when the player asks for one.
    ScreenReadingOutcome screenReadingOutcome = ScreenReadingOutcome::spoken;
    std::optional<bool> overlayFollowers;
    std::optional<bool> presenceFollower;
    int framesObservedByReadAloud = 0;
    int framesObservedByPresence = 0;
    // The lineage of each proven identity handed to the presence publisher ("none" for none).
    std::vector<std::string> provenLineages;
    std::vector<PrylChatAnchor> chatAnchors;
    // The failure the sound output reports.
    std::optional<std::string> audioError;
    // Where the overlay says the own follower may be talked to.
    std::optional<prylfeatures::FollowerTalkSpot> followerTalkSpot;
    // Binds presence when the presence publisher is asked to connect a load (ROM id and generation).
    std::function<void(const std::string&, std::uint64_t)> connectSaved;
};

// The hub's trade side of meetings: answers its gates as the test sets, records the flows it is asked for
// and the failures it throws, counts the trade monitor's rounds and polls, holds the presentation the model
// installed and offers the trade peers the test sets.
class ScriptedMeeting final : public MeetingCompanion {
public:
    bool isAvailable() const override { return true; }
    void setPresentation(MeetingPresentation given) override { presentation = std::move(given); }
    std::optional<prylsavecoordinator::ReconciledSaveSession> tradeAdmission() const override
    {
        return admission;
    }
    bool canMonitorTrades() const override { return monitorsTrades; }
    bool hasSocialExchange() const override { return socialExchange; }
    QCoro::Task<> cancelTradePreparation() override { return step("cancelTradePreparation"); }
    std::optional<std::string> takeCompletedEvolutionMessage() override
    {
        return std::exchange(evolutionMessage, std::nullopt);
    }
    std::vector<prylsavecoordinator::EndedTradeRequest> takeEndedTradeRequests() override
    {
        return std::exchange(endedRequests, {});
    }
    std::vector<prylsavecoordinator::RecoveredTradeDelivery> takeRecoveredTradeDeliveries() override
    {
        return std::exchange(recoveredDeliveries, {});
    }
    void endedTradeRequestTold(const std::string& requestID) override { toldEndings.push_back(requestID); }
    void tradeTold(const std::string& reservationID) override { toldTrades.push_back(reservationID); }
    std::vector<prylsavecoordinator::FinishedExchange> takeFinishedExchanges() override
    {
        return std::exchange(finishedExchanges, {});
    }
    void exchangeTold(const std::string& exchangeID) override { toldExchanges.push_back(exchangeID); }
    QCoro::Task<> openTrade(std::string peerID) override { return step("openTrade:" + peerID); }
    QCoro::Task<> pollTrades() override
    {
        ++tradePolls;
        co_return;
    }
    QCoro::Task<> cancelUnsentTradePreparation(QUuid) override
    {
        return step("cancelUnsentTradePreparation");
    }
    void rosterChanged() override { }
    bool tradeBusy() const override { return busy || acting; }
    bool tradeActing() const override { return acting; }
    MeetingTradeRequest tradeRequest() const override { return request; }
    std::optional<std::string> tradeRequestID() const override
    {
        return request == MeetingTradeRequest::none ? std::nullopt : std::optional(requestID);
    }
    QCoro::Task<> openExchange(std::string peerID) override { return step("openExchange:" + peerID); }
    QCoro::Task<> pollExchanges() override
    {
        ++exchangePolls;
        co_return;
    }
    // Asked once at the start of every monitor round.
    bool exchangeActive() const override
    {
        ++rounds;
        return exchangeOpen;
    }
    QCoro::Task<> closeExchange() override { return step("closeExchange"); }
    QuorTradeModel* tradeModel() override { return trade; }
    prylservices::social::QuorSocialExchangeModel* exchangeModel() override { return exchange.get(); }
    std::vector<CrossRegionTradePeer> currentCrossRegionTradePeers() const override { return peers; }

    std::optional<prylsavecoordinator::ReconciledSaveSession> admission;
    bool monitorsTrades = true;
    bool socialExchange = false;
    bool exchangeOpen = false;
    // A poll of the trade monitor runs; one of the player's own trade actions runs.
    bool busy = false;
    bool acting = false;
    MeetingTradeRequest request = MeetingTradeRequest::none;
    std::string requestID = "request-1";
    std::optional<std::string> evolutionMessage;
    std::vector<prylsavecoordinator::EndedTradeRequest> endedRequests;
    std::vector<prylsavecoordinator::RecoveredTradeDelivery> recoveredDeliveries;
    std::vector<prylsavecoordinator::FinishedExchange> finishedExchanges;
    // The exchanges and trades the hub was told a menu showed complete or the player saw the word of.
    std::vector<std::string> toldExchanges;
    std::vector<std::string> toldTrades;
    std::vector<std::string> toldEndings;
    std::shared_ptr<prylservices::social::QuorSocialExchangeModel> exchange;
    // Every flow asked for, as "operation" or "operation:peer", in order.
    std::vector<std::string> calls;
    // The operations that throw when asked.
    std::set<std::string> failing;
    MeetingPresentation presentation;
    mutable int rounds = 0;
    int tradePolls = 0;
    int exchangePolls = 0;
    std::vector<CrossRegionTradePeer> peers;
    // The trade screen's model the player screen draws, when the test gives one.
    QuorTradeModel* trade = nullptr;

private:
    QCoro::Task<> step(std::string call)
    {
        calls.push_back(call);
        if (failing.contains(call.substr(0, call.find(':'))))
            throw std::runtime_error(call + " failed.");
        co_return;
    }
};

PlayerCompanions recordingCompanions(
    const CallLog& log, const std::shared_ptr<RecordedCompanionState>& state);
// Companions whose recorded state nobody reads.
PlayerCompanions recordingCompanions(const CallLog& log);

// A save hub that records its calls and answers as the test sets.
class ScriptedSaveHub : public SaveHubCompanion {
public:
    explicit ScriptedSaveHub(CallLog log)
        : m_log(std::move(log))
    {
    }
    bool isAvailable() const override { return true; }
    bool isControllingGameplay() const override { return controllingGameplay; }
    void retire() override { m_log->push_back("saveHub.retire"); }
    QCoro::Task<bool> prepareForPlayback() override { co_return true; }
    void invalidatePreparedTrade() override { }
    QCoro::Task<> prepareToReplaceCartridge() override
    {
        m_log->push_back("saveHub.prepareToReplaceCartridge");
        co_return;
    }
    bool presenceChanged(const prylservices::ServicePresenceSnapshot&) override
    {
        m_log->push_back("saveHub.presenceChanged");
        return retiresOnPresence;
    }
    bool hasTradePreparation() const override { return tradePreparation; }
    bool canStartOrdinaryAutosave(const QUuid&, const std::string&) const override
    {
        if (interruptsAtCheck && watchedChecks && ++*watchedChecks == *interruptsAtCheck) {
            interruptsAtCheck.reset();
            if (!interruptionPauses)
                return false;
            session->pause();
        }
        return autosaveAllowed;
    }
    std::optional<prylsavecoordinator::ReconciledSaveSession> tradeAdmission() const override
    {
        return std::nullopt;
    }
    bool observeNewCampaign(const prylfeatures::GameAutoSaveSample&, const QUuid&) override
    {
        m_log->push_back("saveHub.observeNewCampaign");
        if (newCampaignRefusal)
            throw std::runtime_error(*newCampaignRefusal);
        return std::exchange(startsNewCampaign, false);
    }
    bool needsFirstReplacementSave(const QUuid&, const std::string&) const override
    {
        return firstReplacementSaveMissing;
    }
    QCoro::Task<> suspendForBackground() override
    {
        m_log->push_back("saveHub.suspendForBackground");
        if (onSuspend)
            onSuspend();
        if (suspensionGate) {
            QFuture<void> released = suspensionGate->future();
            co_await released;
        }
    }
    QCoro::Task<> prepareProfileCredentialRenewal() override
    {
        m_log->push_back("saveHub.prepareProfileCredentialRenewal");
        co_return;
    }
    void finishProfileCredentialRenewal() override
    {
        m_log->push_back("saveHub.finishProfileCredentialRenewal");
    }
    bool automaticRetryDue() const override
    {
        ++retryQueries;
        return retryDue;
    }
    bool holdsUndeliverableTrade() const override { return undeliverableTrade; }
    void prepareBatteryCommit(const prylruntime::CompletedBatterySave& save,
        const std::optional<prylruntime::BatterySaveImage>& previous) override
    {
        m_log->push_back("saveHub.prepareBatteryCommit");
        prepared.push_back(
            { save.image.digest(), previous ? std::optional(previous->digest()) : std::nullopt });
        if (commitRefusal)
            throw std::runtime_error(*commitRefusal);
    }
    QCoro::Task<SaveAdmission> admitBattery(prylruntime::CompletedBatterySave save, QUuid,
        std::optional<prylruntime::BatterySaveImage>, std::function<QCoro::Task<>()> whilePlaying) override
    {
        m_log->push_back(std::string("saveHub.admitBattery") + (whilePlaying ? ":whilePlaying" : ""));
        admitted.push_back(save);
        if (whilePlaying)
            co_await whilePlaying();
        if (admissionGate) {
            QFuture<void> released = admissionGate->future();
            co_await released;
        }
        if (admissionFailure)
            std::rethrow_exception(admissionFailure);
        co_return admission;
    }
    QCoro::Task<bool> finishControlledRecovery() override
    {
        m_log->push_back("saveHub.finishControlledRecovery");
        co_return true;
    }
    QCoro::Task<std::shared_ptr<prylruntime::GameSaveObservation>> observeOrdinaryAutosave(
        QUuid, std::string romSHA1, std::uint64_t generation) override
    {
        m_log->push_back("saveHub.observeOrdinaryAutosave");
        watchedChecks = 0;
        if (!session)
            throw std::runtime_error("The test hub watches no session.");
        co_return co_await session->beginGameSaveObservation(
            generation, romSHA1, std::make_shared<prylruntime::RAMMutationPermit>());
    }
    void setStatusHandler(std::function<void(const std::string&)> handler) override
    {
        reportStatus = std::move(handler);
    }
    std::vector<prylsavecoordinator::SetAsideSave> takeSetAsideSaves() override
    {
        return std::exchange(setAsideSaves, {});
    }
    void setAsideSaveTold(const std::filesystem::path& save) override { toldSetAsideSaves.push_back(save); }
    QCoro::Task<> adoptNuzlockeAcquisition(pryltrade::ServiceSaveReceipt, std::vector<std::uint8_t>) override
    {
        m_log->push_back("saveHub.adoptNuzlockeAcquisition");
        co_return;
    }

    bool controllingGameplay = false;
    bool retiresOnPresence = false;
    bool tradePreparation = false;
    bool autosaveAllowed = true;
    // Once, at the run's check of that number after the hub began watching its save: the hub takes saving
    // back for that check, or, `interruptionPauses`, pauses the game beneath the run as a page over it does.
    mutable std::optional<int> interruptsAtCheck;
    bool interruptionPauses = false;
    mutable std::optional<int> watchedChecks;
    bool firstReplacementSaveMissing = false;
    bool undeliverableTrade = false;
    // Whether the hub starts replacing its campaign with the next new game standing in the overworld (once,
    // as its admission is gone afterwards), or the failure it throws.
    bool startsNewCampaign = false;
    std::optional<std::string> newCampaignRefusal;
    bool retryDue = false;
    mutable int retryQueries = 0;
    // What the hub answers to a battery admission, or the failure it throws after the step while playing.
    SaveAdmission admission = SaveAdmission::offline;
    std::exception_ptr admissionFailure;
    std::optional<std::string> commitRefusal;
    // While set and unfinished, the admission waits for it.
    std::shared_ptr<QPromise<void>> admissionGate;
    std::vector<prylruntime::CompletedBatterySave> admitted;
    // Each battery save prepared for its commit: its digest and that of the stored image it replaces.
    std::vector<std::pair<std::string, std::optional<std::string>>> prepared;
    // The session whose in-game saves an automatic save watches.
    prylruntime::EmulatorSession* session = nullptr;
    // The saves set aside the hub tells of, once, and those it was told the player saw the word of.
    std::vector<prylsavecoordinator::SetAsideSave> setAsideSaves;
    std::vector<std::filesystem::path> toldSetAsideSaves;
    // What the model installed to receive the hub's status line.
    std::function<void(const std::string&)> reportStatus;
    std::function<void()> onSuspend;
    // While set and unfinished, the suspension waits for it.
    std::shared_ptr<QPromise<void>> suspensionGate;

protected:
    CallLog m_log;
};

// A save hub whose credential-renewal step waits until released, holding the model busy meanwhile.
class HeldRenewalHub final : public ScriptedSaveHub {
public:
    using ScriptedSaveHub::ScriptedSaveHub;
    QCoro::Task<> prepareProfileCredentialRenewal() override
    {
        QFuture<void> released = release->future();
        co_await released;
    }
    std::shared_ptr<QPromise<void>> release = [] {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        return promise;
    }();
};

// The ferry and regional side: records its calls, holds the admission the test gives it, and consumes a
// newly pressed A when told to.
class ScriptedFerry final : public FerryCompanion {
public:
    explicit ScriptedFerry(CallLog log)
        : m_log(std::move(log))
    {
    }
    bool isAvailable() const override { return true; }
    bool requiresRegionalPolicy() const override { return false; }
    QCoro::Task<> prepareRegionalPolicy() override { co_return; }
    void retireFerryTicketPresentation() override { }
    void invalidateRegionalAuthority(bool discard) override
    {
        m_log->push_back(std::string("ferry.invalidateRegionalAuthority:") + (discard ? "true" : "false"));
    }
    std::optional<RegionalAdmissionAccount> regionalAdmission() const override { return admission; }
    void setRegionalClientActive(bool active) override
    {
        m_log->push_back(std::string("ferry.setRegionalClientActive:") + (active ? "true" : "false"));
    }
    void resetRegionalConnection() override { m_log->push_back("ferry.resetRegionalConnection"); }
    QCoro::Task<bool> interceptFerryTicketA() override
    {
        ++ferryTicketOffers;
        co_return consumesFerryTicketA;
    }
    bool ferryDepartureHeld() const override { return departureHeld; }
    bool ferrySourcePreparing() const override { return sourcePreparing; }
    bool hasFerryTicketRequest() const override { return ticketRequest; }
    bool hasRegionalTask() const override { return regionalTask; }
    bool checksRegionalInventory() const override { return regionalTask; }
    FerryTicketFlow* ferryTickets() override { return nullptr; }
    FerrySource* ferrySource() override { return nullptr; }
    void observeGeographyNotice(const prylfeatures::GameAutoSaveSample&, double, bool) override { }
    std::optional<std::string> regionTravelNotice() const override { return std::nullopt; }
    bool admitsInput() const override { return true; }
    void deferRegionalRetry() override { }
    bool regionalRetryDue() const override { return false; }
    bool scheduleRegionalInventoryCheck(
        const prylfeatures::GameAutoSaveSample&, const prylcore::MemorySnapshot&) override
    {
        return false;
    }

    std::optional<RegionalAdmissionAccount> admission;
    bool departureHeld = false;
    bool sourcePreparing = false;
    bool ticketRequest = false;
    bool regionalTask = false;
    bool consumesFerryTicketA = false;
    int ferryTicketOffers = 0;

private:
    CallLog m_log;
};

// A character "profile-1" playing the cartridge `rom`, with its own support folder.
JoinedCharacter joinedCharacter(std::string rom, std::filesystem::path supportDirectory);

// The ROM identity of the project's test cartridge.
std::string testCartridgeROMID();

// A player model over a folder of its own, with recording companions and no sound device.
class PlayerFixture : public testsupport::TemporaryFolderTest {
protected:
    std::unique_ptr<PlayerModel> makePlayer(std::optional<JoinedCharacter> character = std::nullopt,
        std::unique_ptr<SaveHubCompanion> saveHub = nullptr);
    // Copies the test cartridge into the library and returns its entry.
    prylruntime::LibraryGame importTestCartridge(PlayerModel& player);
    // Imports and opens the test cartridge with the window active; the game runs afterwards.
    void openTestCartridge(PlayerModel& player);
    // Ticks until the model has handed a frame to the display.
    bool tickUntilFrame(PlayerModel& player);
    // Presses Start on the running test cartridge, whose game then writes its battery save, and waits
    // (without ticking, so nothing takes the save) until the session holds it.
    std::optional<prylruntime::CompletedBatterySave> pressStartUntilBatterySave(PlayerModel& player);
    std::filesystem::path writeFile(const std::string& name, const std::vector<std::uint8_t>& bytes);
    std::vector<std::string> callsSince(std::size_t mark) const;
    // Gives the hub a stored credential for "player-1" so that its account connects once the network is up.
    void storeServiceCredential();

    CallLog log = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<RecordedCompanionState> recorded = std::make_shared<RecordedCompanionState>();
    // The service hub's side: its keychain item, its network path and the presence sessions it makes.
    std::shared_ptr<prylservices::doubles::ScriptedCredentialStorage> serviceStorage
        = std::make_shared<prylservices::doubles::ScriptedCredentialStorage>();
    ScriptedPath network;
    std::set<std::string> presenceROMs;
    std::shared_ptr<prylservices::doubles::ScriptedPresenceSession> presenceSession;
    // Companions the next makePlayer() hands to its model instead of the unavailable ones.
    std::unique_ptr<FerryCompanion> ferry;
    std::unique_ptr<MeetingCompanion> meeting;
    // The keys held on the game controllers, and the next model's background-save knobs.
    std::uint16_t gamepadKeys = 0;
    std::function<bool(const std::string&)> supportsBackgroundSave;
    std::chrono::milliseconds backgroundSaveLimit = std::chrono::seconds(20);
    // How long the next model shows each word over its game.
    std::chrono::milliseconds tradeWordShown = std::chrono::seconds(12);
    // How long the next model's words are drawn before they count as read: none for the tests of what is
    // told, a frame that drew it being enough; those of the reading itself give it one.
    std::chrono::milliseconds wordReadingTime {};
    // The uptime the next model times its automatic saves on; empty: the system's.
    std::function<double()> uptime;
    // The owner of a nuzlocke character's run the next model is given; empty: the unavailable one.
    std::function<std::shared_ptr<QuorNuzlockeOwner>(const JoinedCharacter&)> nuzlockeOwner;
    // A build that may run nuzlocke mode.
    std::string bundleIdentifier = "com.tellurim.quor";
    // The chat lines the next model shares with the models before it; empty: its own.
    std::shared_ptr<ChatHistory> chatHistory;
    // The follower artwork store the next model imports into; empty: none.
    std::shared_ptr<QuorRequiredGameFiles> requiredGameFiles;
    // How the next model prepares follower talk; empty: the games' own.
    FollowerTalkPreparation followerTalk;
    // How the next model builds its meeting detector; empty: over the running game.
    decltype(PlayerEnvironment::meetingDetector) meetingDetector;
};

} // namespace quorhost::testing
