#pragma once

// The player model's companions of its subsystems, as the model calls them. A game played without a joined
// character has the meeting and ferry of WithoutService.hpp, which do nothing and say so through
// isAvailable().

#include "PrylCore/CartridgeImage.hpp"
#include "PrylCore/ExtendedViewGeometry.hpp"
#include "PrylCore/FrameSnapshot.hpp"
#include "PrylCore/PresentationPacket.hpp"
#include "PrylFeatures/savedrivers/GameAutoSaveValues.hpp"
#include "PrylFeatures/world/FollowerTalkSpot.hpp"
#include "PrylRuntime/saves/BatterySaveImage.hpp"
#include "PrylRuntime/saves/GameSaveObservation.hpp"
#include "PrylSaveCoordinator/SaveReconciliationValues.hpp"
#include "PrylSaveCoordinator/SetAsideSaves.hpp"
#include "PrylSaveCoordinator/hub/SaveTradeHubRecords.hpp"
#include "PrylSaveCoordinator/recovery/EndedTradeRequest.hpp"
#include "PrylServices/ServicePresenceController.hpp"
#include "PrylServices/SpeechSettings.hpp"
#include "PrylTrade/ledger/ServiceSaveTypes.hpp"
#include "PrylWorld/follower/FollowerSpriteBook.hpp"
#include "PrylWorld/world/WorldFrameSnapshot.hpp"
#include "QuorHost/world/ProvenSavedWorldIdentity.hpp"

#include <QCoro/QCoroTask>
#include <QUuid>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace prylservices::social {
class QuorSocialExchangeModel;
}

namespace quorhost {

class QuorTradeModel;
class FerryTicketFlow;
class FerrySource;

using Bytes = std::vector<std::uint8_t>;

// Game sound, behind the audio playback of the session.
class GameAudio {
public:
    virtual ~GameAudio() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // 0…1; read-aloud lowers the game's sound while it speaks.
    virtual void setVolume(float volume) = 0;
    // The output's last failure, while it has one.
    virtual std::optional<std::string> lastError() const = 0;
    // Called when the device the game played on went away (headphones unplugged).
    virtual void setOutputLostHandler(std::function<void()> handler) = 0;
};

// How a reading of the screen that the player asked for ended.
enum class ScreenReadingOutcome { spoken, nothingToRead, noAudioDevice };

// Reads the game's text aloud.
class ReadAloudCompanion {
public:
    virtual ~ReadAloudCompanion() = default;
    virtual bool isAvailable() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual void loadCartridge(const prylcore::CartridgeImage& rom, const std::string& title) = 0;
    virtual void stop() = 0;
    virtual void resume() = 0;
    virtual void unload() = 0;
    // Looks at each new frame of the running game.
    virtual void observe(const prylcore::FrameSnapshot& frame) = 0;
    virtual void serviceWillChange() = 0;
    virtual void updateSpeechSettings(const prylservices::SpeechSettings& settings) = 0;
    virtual void setNetworkAvailable(bool available) = 0;
    // Reads the whole screen; `ended` is told how that went.
    virtual void readCurrentScreen(std::function<void(ScreenReadingOutcome)> ended) = 0;
    // Called when the remote voice cannot be used.
    virtual void setSpeechUnavailableHandler(std::function<void()> handler) = 0;
    // Speaks a line of the meeting menu at once, interrupting what is read; nothing while read-aloud is off.
    virtual void announceInteraction(const std::string& text) = 0;
};

// One load of a cartridge into the own-presence publisher: later calls name the load they belong to.
struct WorldPresenceCartridge {
    std::string romID;
    std::uint64_t revision = 0;
    bool operator==(const WorldPresenceCartridge&) const = default;
};

// Publishes the player's own position while the running game is provably the character's saved game.
class WorldPresenceCompanion {
public:
    virtual ~WorldPresenceCompanion() = default;
    virtual bool isAvailable() const = 0;
    virtual WorldPresenceCartridge loadCartridge(
        const prylcore::CartridgeImage& rom, const std::string& romID)
        = 0;
    // The saved game the load plays (none: none proven); ignored for another load, ROM or generation.
    virtual void setProvenSavedIdentity(const std::optional<ProvenSavedWorldIdentity>& identity,
        const WorldPresenceCartridge& loaded, std::optional<std::uint64_t> generation,
        bool preservingSaveSession)
        = 0;
    // Waits until the load can publish, then binds presence to it and the running game's generation; fails
    // when the load, its proven identity or the work changed meanwhile, or it cannot take part in presence.
    virtual QCoro::Task<> connectSavedCartridge(WorldPresenceCartridge loaded, std::uint64_t generation) = 0;
    virtual void setFollowerEnabled(bool enabled) = 0;
    virtual void holdSampling() = 0;
    virtual void stop() = 0;
    virtual void resume() = 0;
    virtual void unload() = 0;
    virtual void observe(const prylcore::FrameSnapshot& frame) = 0;
    virtual void serviceWillChange() = 0;
    virtual void setServiceAvailable(bool available) = 0;
    // What a meeting is checked against: the saved game proven for the load, and the overworld of the
    // last sampled frame with that frame's sequence.
    virtual const std::optional<ProvenSavedWorldIdentity>& provenIdentity() const = 0;
    virtual const std::optional<prylworld::WorldFrameSnapshot>& currentWorldCandidate() const = 0;
    virtual std::optional<std::uint64_t> candidateSequence() const = 0;
};

// Where an avatar's chat line is anchored in the frame of a presentation packet; no player id: the own one.
struct PrylChatAnchor {
    std::optional<std::string> playerID;
    double x = 0;
    double y = 0;
    std::int64_t mapGroup = 0;
    std::int64_t mapNum = 0;
};

// What the overlay asks the model about the own player.
struct WorldOverlayLocalPlayer {
    std::function<bool()> nuzlocke;
    std::function<std::optional<std::string>()> characterName;
    std::function<std::optional<std::int64_t>()> money;
};

class WorldOverlayCompanion {
public:
    virtual ~WorldOverlayCompanion() = default;
    virtual bool isAvailable() const = 0;
    virtual void loadCartridge(const prylcore::CartridgeImage& rom, const WorldPresenceCartridge& cartridge)
        = 0;
    // The saved game the load plays (none: none proven); ignored for another load or generation.
    virtual void setProvenSavedIdentity(const std::optional<ProvenSavedWorldIdentity>& identity,
        const WorldPresenceCartridge& loaded, std::optional<std::uint64_t> generation)
        = 0;
    virtual void setFollowers(bool enabled, std::shared_ptr<const prylworld::FollowerSpriteBook> art) = 0;
    virtual void stop() = 0;
    virtual void resume(std::uint64_t generation) = 0;
    virtual void unload() = 0;
    virtual void setLocalPlayer(WorldOverlayLocalPlayer local) = 0;
    virtual void refreshRoster() = 0;
    virtual void expireRosterBeforePresentation() = 0;
    virtual void setCanvasPinInsets(const prylcore::ExtendedViewPinInsets& insets) = 0;
    virtual void serviceWillChange() = 0;
    virtual std::vector<PrylChatAnchor> chatAnchors(const prylcore::PresentationPacket& packet) = 0;
    // The presentation scope a meeting may be built under for frames of `generation`, while remote
    // players are drawn.
    virtual std::optional<std::uint64_t> interactionScope(std::uint64_t generation) const = 0;
    // Where the own follower may be talked to in the latest drawn frame.
    virtual std::optional<prylfeatures::FollowerTalkSpot> followerTalkSpot() const = 0;
};

// An online player of another region who can be offered a trade; `id` identifies the peer in lists.
struct CrossRegionTradePeer {
    std::string id;
    std::string name;
    std::string region;

    bool operator==(const CrossRegionTradePeer&) const = default;
};

// Whether the trade screen holds a request, and whose.
enum class MeetingTradeRequest { none, incoming, outgoing };

// What the save hub's trade side reports to the player model, which opens, readies and closes the meeting
// menu for it.
struct MeetingPresentation {
    // A trade request or an exchange addressed to this player: the requester's presence id and name.
    std::function<QCoro::Task<>(std::string peerID, std::string name)> incomingTrade;
    std::function<QCoro::Task<>(std::string peerID, std::string name)> incomingExchange;
    // The presented trade finished; `exchanged`: the Pokémon changed hands.
    std::function<QCoro::Task<>(bool exchanged)> tradeFinished;
    // The meeting menu a trade is presented in: its id while the scene is active and the menu is past its
    // actions page; none otherwise.
    std::function<std::optional<QUuid>()> presentationID;
    // The trade screen of that menu asks to retry the recovery of its trade preparation.
    std::function<void(QUuid presentationID)> preparationRecoveryRequired;
    // What the player is told over the game as the presented trade ends without an exchange: the other
    // player declined, withdrew or left.
    std::function<void(std::string word)> tradeWord;
    // What each player received in the presented trade, just before it is reported finished.
    std::function<void(std::string word)> tradeExchange;
    // The exchange model changed what it shows: an exchange menu may show its exchange complete now.
    std::function<void()> exchangeChanged;
};

// The trade side of meetings: the save hub's trading controller and exchange model as the meeting menu
// reaches them, the hub's trade gates, and trades with players of other regions. Operations never fail
// unless they say so. Main thread only.
class MeetingCompanion {
public:
    virtual ~MeetingCompanion() = default;
    virtual bool isAvailable() const = 0;
    // Installed by the player model once; the companion calls it for as long as it lives.
    virtual void setPresentation(MeetingPresentation presentation) = 0;

    // The hub's admitted online session; none while none is admitted.
    virtual std::optional<prylsavecoordinator::ReconciledSaveSession> tradeAdmission() const = 0;
    // Whether trade requests may be polled now.
    virtual bool canMonitorTrades() const = 0;
    // An exchange is held, applied, or claims the trade preparation.
    virtual bool hasSocialExchange() const = 0;
    // Cancels a pending trade preparation; throws what failed.
    virtual QCoro::Task<> cancelTradePreparation() = 0;
    // The message of a trade evolution completed in the current save scope, taken once.
    virtual std::optional<std::string> takeCompletedEvolutionMessage() = 0;
    // The trade requests trade recovery ended with nothing traded (the game's start ends every request it
    // finds open, as does the game resuming after a request left unfinished), each taken once; a record kept
    // of one stays until the player saw its word, which endedTradeRequestTold says.
    virtual std::vector<prylsavecoordinator::EndedTradeRequest> takeEndedTradeRequests() = 0;
    virtual void endedTradeRequestTold(const std::string& requestID) = 0;
    // The committed trades trade recovery finished in the running game, each handed over once per run: their
    // records stay until the trade menu showed the trade complete or the player saw its word, which tradeTold
    // says.
    virtual std::vector<prylsavecoordinator::RecoveredTradeDelivery> takeRecoveredTradeDeliveries() = 0;
    virtual void tradeTold(const std::string& reservationID) = 0;
    // The exchanges and gifts settled without the exchange menu showing them complete, once the game holds
    // them, each handed over once per run: their records stay until told. An exchange the menu showed
    // complete, or whose word the player saw, is told: its record is forgotten.
    virtual std::vector<prylsavecoordinator::FinishedExchange> takeFinishedExchanges() = 0;
    virtual void exchangeTold(const std::string& exchangeID) = 0;

    // The trading controller: opens the trade screen for that player and starts preparing the trade; one
    // passive poll when one is due; withdraws the unsent preparation of a trade screen that closes (throws
    // what failed).
    virtual QCoro::Task<> openTrade(std::string peerID) = 0;
    virtual QCoro::Task<> pollTrades() = 0;
    virtual QCoro::Task<> cancelUnsentTradePreparation(QUuid presentationID) = 0;
    // The presence roster changed: the controller follows who of a shown request is in the world.
    virtual void rosterChanged() = 0;
    // A trade action or a poll of the trade monitor runs.
    virtual bool tradeBusy() const = 0;
    // One of the player's own trade actions runs (a poll of the trade monitor is none).
    virtual bool tradeActing() const = 0;
    virtual MeetingTradeRequest tradeRequest() const = 0;
    // The id the trade screen shows its request under, the same for as long as the ledger holds that
    // request; none without a request.
    virtual std::optional<std::string> tradeRequestID() const = 0;
    // The trade screen's model the player screen draws; none without the hub's trade side.
    virtual QuorTradeModel* tradeModel() = 0;

    // The exchange model: opens an exchange with that player; polls at most once a second; whether it is
    // open on an exchange that has not settled. Closing cancels an exchange waiting for consent and throws
    // while it may not be left.
    virtual QCoro::Task<> openExchange(std::string peerID) = 0;
    virtual QCoro::Task<> pollExchanges() = 0;
    virtual bool exchangeActive() const = 0;
    virtual QCoro::Task<> closeExchange() = 0;
    // The exchange's model the player screen draws; none without the hub's trade side.
    virtual prylservices::social::QuorSocialExchangeModel* exchangeModel() = 0;

    // The online players of other regions one can trade with now.
    virtual std::vector<CrossRegionTradePeer> currentCrossRegionTradePeers() const = 0;
};

// What became of a battery save the device committed: kept on the device only, the first save of a new
// campaign, admitted online, or held back by the hub (which reports why itself).
enum class SaveAdmission { offline, newCampaign, accepted, held };

// The online save hub of the running game.
class SaveHubCompanion {
public:
    virtual ~SaveHubCompanion() = default;
    virtual bool isAvailable() const = 0;
    virtual bool isControllingGameplay() const = 0;
    virtual void retire() = 0;
    virtual QCoro::Task<bool> prepareForPlayback() = 0;
    virtual void invalidatePreparedTrade() = 0;
    virtual QCoro::Task<> prepareToReplaceCartridge() = 0;
    // Answers true when it retired the online session because the presence no longer matches it.
    virtual bool presenceChanged(const prylservices::ServicePresenceSnapshot& snapshot) = 0;
    virtual bool hasTradePreparation() const = 0;
    virtual bool canStartOrdinaryAutosave(const QUuid& token, const std::string& romSHA1) const = 0;
    // The admitted online save session, whose head is the save the service holds; none while none is
    // admitted.
    virtual std::optional<prylsavecoordinator::ReconciledSaveSession> tradeAdmission() const = 0;
    // A new game standing in the overworld of that cartridge; true when it begins replacing the admitted
    // campaign, which its first save then replaces. Throws when it cannot be prepared.
    virtual bool observeNewCampaign(const prylfeatures::GameAutoSaveSample& sample, const QUuid& token) = 0;
    // A replacement campaign of that cartridge is in play and none of its saves is stored yet.
    virtual bool needsFirstReplacementSave(const QUuid& token, const std::string& romSHA1) const = 0;
    virtual QCoro::Task<> suspendForBackground() = 0;
    virtual QCoro::Task<> prepareProfileCredentialRenewal() = 0;
    virtual void finishProfileCredentialRenewal() = 0;
    // The online session was dropped and its synchronisation is due to be tried again.
    virtual bool automaticRetryDue() const = 0;
    // A committed trade the game refused to take holds it at the save the trade started from; leaving saves
    // nothing and loses nothing.
    virtual bool holdsUndeliverableTrade() const = 0;
    // Before a battery save is committed on the device; a throw stops the commit before anything is written.
    virtual void prepareBatteryCommit(const prylruntime::CompletedBatterySave& save,
        const std::optional<prylruntime::BatterySaveImage>& previous)
        = 0;
    // Admits a battery save just committed on the device. `whilePlaying`, when given, runs once the upload
    // is journaled and before it is sent.
    virtual QCoro::Task<SaveAdmission> admitBattery(prylruntime::CompletedBatterySave save,
        QUuid localCommitID, std::optional<prylruntime::BatterySaveImage> previous,
        std::function<QCoro::Task<>()> whilePlaying)
        = 0;
    // Finishes the save that retired controlled trade gameplay left behind and gives the game back; true once
    // no controlled gameplay is left.
    virtual QCoro::Task<bool> finishControlledRecovery() = 0;
    // The watch on the completed in-game saves of the loaded cartridge that an automatic save is about to
    // save.
    virtual QCoro::Task<std::shared_ptr<prylruntime::GameSaveObservation>> observeOrdinaryAutosave(
        QUuid token, std::string romSHA1, std::uint64_t generation)
        = 0;
    // Receives the hub's save status line.
    virtual void setStatusHandler(std::function<void(const std::string&)> handler) = 0;
    // The saves of this device set aside rather than sent, each as a file in the character's folder, and why,
    // that the player is still to be told of, each handed over once per admission: its marker stays until
    // the player saw its word.
    virtual std::vector<prylsavecoordinator::SetAsideSave> takeSetAsideSaves() = 0;
    virtual void setAsideSaveTold(const std::filesystem::path& save) = 0;
    // Makes the save of a nuzlocke acquisition the service accepted, already in the running game, the
    // admitted online save.
    virtual QCoro::Task<> adoptNuzlockeAcquisition(
        pryltrade::ServiceSaveReceipt receipt, std::vector<std::uint8_t> image)
        = 0;
};

// The account a regional admission was granted to.
struct RegionalAdmissionAccount {
    std::string playerID;
    std::string origin;
    std::string pathPrefix;
};

// Ferry tickets and regional travel of the running game.
class FerryCompanion {
public:
    virtual ~FerryCompanion() = default;
    virtual bool isAvailable() const = 0;
    virtual bool requiresRegionalPolicy() const = 0;
    virtual QCoro::Task<> prepareRegionalPolicy() = 0;
    virtual void retireFerryTicketPresentation() = 0;
    virtual void invalidateRegionalAuthority(bool discard) = 0;
    virtual std::optional<RegionalAdmissionAccount> regionalAdmission() const = 0;
    virtual void setRegionalClientActive(bool active) = 0;
    virtual void resetRegionalConnection() = 0;
    // A newly pressed A offered to the ferry ticket before the follower's speech box; true: consumed.
    virtual QCoro::Task<bool> interceptFerryTicketA() = 0;
    // What of travel holds the game now: a ferry departure, the ferry's source save being prepared, the
    // destination picker's request, a regional admission under way (its policy being prepared or the
    // holdings checked against it). No private edit runs beside them.
    virtual bool ferryDepartureHeld() const = 0;
    virtual bool ferrySourcePreparing() const = 0;
    virtual bool hasFerryTicketRequest() const = 0;
    virtual bool hasRegionalTask() const = 0;
    // The holdings check alone, which plays the game on itself once it ends.
    virtual bool checksRegionalInventory() const = 0;
    // The ferry tickets of the running game; none where no game is watched for them.
    virtual FerryTicketFlow* ferryTickets() = 0;
    // The running game as the source of a ferry departure; none where the ferry cannot depart from it.
    virtual FerrySource* ferrySource() = 0;
    // For every frame with an autosave sample: the notices of the Liquid Crystal geography policy, shown
    // over the game while `regionTravelNotice` holds one.
    virtual void observeGeographyNotice(
        const prylfeatures::GameAutoSaveSample& sample, double now, bool inputAccepted)
        = 0;
    virtual std::optional<std::string> regionTravelNotice() const = 0;
    // The regional part of the input gate: false while a required regional policy is not current.
    virtual bool admitsInput() const = 0;
    // A failed start of a game that needs a regional policy is tried again some seconds later.
    virtual void deferRegionalRetry() = 0;
    virtual bool regionalRetryDue() const = 0;
    // For every frame with an autosave sample, after the geography notice: samples the holdings at most once
    // a second and, when they changed, holds the game and checks them against the regional policy; true when
    // a check started (the frame then schedules no automatic save).
    virtual bool scheduleRegionalInventoryCheck(
        const prylfeatures::GameAutoSaveSample& sample, const prylcore::MemorySnapshot& memory)
        = 0;
};

struct PlayerCompanions {
    std::unique_ptr<GameAudio> audio;
    std::unique_ptr<ReadAloudCompanion> readAloud;
    std::unique_ptr<WorldPresenceCompanion> worldPresence;
    std::unique_ptr<WorldOverlayCompanion> worldOverlay;
    std::unique_ptr<MeetingCompanion> meeting;
    std::unique_ptr<SaveHubCompanion> saveHub;
    std::unique_ptr<FerryCompanion> ferry;
};

} // namespace quorhost
