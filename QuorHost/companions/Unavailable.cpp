/*
 * Builds a set of companions that do nothing, so the player can call its presence, overlay,
 * meeting and ferry companions when none of them is available. Notifications are dropped, tasks
 * finish at once, and queries answer false, empty or null. Two answers differ: connecting a saved
 * cartridge fails, and the ferry companion still admits input. Nothing passed in is kept for a
 * later call, so the order of calls does not matter.
 */
#include "QuorHost/companions/Unavailable.hpp"

#include <stdexcept>

namespace quorhost {

namespace {

// Ignores the frames and identities it is given, so it never has a proven identity or a world
// candidate to report.
class UnavailableWorldPresence final : public WorldPresenceCompanion {
public:
    bool isAvailable() const override { return false; }
    WorldPresenceCartridge loadCartridge(const prylcore::CartridgeImage&, const std::string& romID) override
    {
        // The image is not read; the caller gets its own ID back with a zero, so a romID of "abc"
        // gives { "abc", 0 }.
        return { romID, 0 };
    }
    void setProvenSavedIdentity(const std::optional<ProvenSavedWorldIdentity>&, const WorldPresenceCartridge&,
        std::optional<std::uint64_t>, bool) override
    {
    }
    QCoro::Task<> connectSavedCartridge(WorldPresenceCartridge, std::uint64_t) override
    {
        // Unlike the empty hooks around it, this one fails, so a caller that awaits the connection
        // cannot take it for made. The co_return after it keeps the function a coroutine, which
        // delivers the error through the task rather than from the call itself.
        throw std::runtime_error("No presence publisher connects the running game.");
        co_return;
    }
    void setFollowerEnabled(bool) override { }
    void holdSampling() override { }
    void stop() override { }
    void resume() override { }
    void unload() override { }
    void observe(const prylcore::FrameSnapshot&) override { }
    void serviceWillChange() override { }
    void setServiceAvailable(bool) override { }
    const std::optional<ProvenSavedWorldIdentity>& provenIdentity() const override { return m_identity; }
    const std::optional<prylworld::WorldFrameSnapshot>& currentWorldCandidate() const override
    {
        return m_candidate;
    }
    std::optional<std::uint64_t> candidateSequence() const override { return std::nullopt; }

private:
    // Never assigned, so both stay empty. They exist because their getters return references,
    // which need an object that lives as long as the companion; a temporary nullopt would leave
    // the reference dangling.
    std::optional<ProvenSavedWorldIdentity> m_identity;
    std::optional<prylworld::WorldFrameSnapshot> m_candidate;
};

// Draws nothing and holds no state, so its queries give the same empty answer whatever was loaded
// or resumed before.
class UnavailableWorldOverlay final : public WorldOverlayCompanion {
public:
    bool isAvailable() const override { return false; }
    void loadCartridge(const prylcore::CartridgeImage&, const WorldPresenceCartridge&) override { }
    void setProvenSavedIdentity(const std::optional<ProvenSavedWorldIdentity>&, const WorldPresenceCartridge&,
        std::optional<std::uint64_t>) override
    {
    }
    // The sprite book is not stored, so this companion does not prolong its life past the call.
    void setFollowers(bool, std::shared_ptr<const prylworld::FollowerSpriteBook>) override { }
    void stop() override { }
    void resume(std::uint64_t) override { }
    void unload() override { }
    void setLocalPlayer(WorldOverlayLocalPlayer) override { }
    void refreshRoster() override { }
    void expireRosterBeforePresentation() override { }
    void setCanvasPinInsets(const prylcore::ExtendedViewPinInsets&) override { }
    void serviceWillChange() override { }
    std::vector<PrylChatAnchor> chatAnchors(const prylcore::PresentationPacket&) override { return {}; }
    std::optional<std::uint64_t> interactionScope(std::uint64_t) const override { return std::nullopt; }
    std::optional<prylfeatures::FollowerTalkSpot> followerTalkSpot() const override { return std::nullopt; }
};

// Without the hub's trade side nothing is admitted for trading, so no meeting reaches a trade or exchange.
class UnavailableMeeting final : public MeetingCompanion {
public:
    bool isAvailable() const override { return false; }
    void setPresentation(MeetingPresentation) override { }
    // Stays empty, in step with canMonitorTrades() and tradeBusy(), which stay false.
    std::optional<prylsavecoordinator::ReconciledSaveSession> tradeAdmission() const override
    {
        return std::nullopt;
    }
    bool canMonitorTrades() const override { return false; }
    bool hasSocialExchange() const override { return false; }
    QCoro::Task<> cancelTradePreparation() override { co_return; }
    std::optional<std::string> takeCompletedEvolutionMessage() override { return std::nullopt; }
    // Finishes without an error although no trade opens: afterwards tradeBusy() is still false and
    // tradeModel() still null. Completion alone therefore tells a caller nothing about a trade;
    // openExchange() behaves the same way.
    QCoro::Task<> openTrade(std::string) override { co_return; }
    QCoro::Task<> pollTrades() override { co_return; }
    QCoro::Task<> cancelUnsentTradePreparation(QUuid) override { co_return; }
    bool tradeBusy() const override { return false; }
    MeetingTradeRequest tradeRequest() const override { return MeetingTradeRequest::none; }
    // Null for the life of the companion, as is exchangeModel(), so callers must test the pointer
    // before using it.
    QuorTradeModel* tradeModel() override { return nullptr; }
    QCoro::Task<> openExchange(std::string) override { co_return; }
    QCoro::Task<> pollExchanges() override { co_return; }
    bool exchangeActive() const override { return false; }
    QCoro::Task<> closeExchange() override { co_return; }
    prylservices::social::QuorSocialExchangeModel* exchangeModel() override { return nullptr; }
    std::vector<CrossRegionTradePeer> currentCrossRegionTradePeers() const override { return {}; }
};

// Reports no policy to prepare, no departure held and no regional task, so a caller that waits on
// one of these conditions is not kept waiting by a ferry that is not there.
class UnavailableFerry final : public FerryCompanion {
public:
    bool isAvailable() const override { return false; }
    bool requiresRegionalPolicy() const override { return false; }
    QCoro::Task<> prepareRegionalPolicy() override { co_return; }
    void retireFerryTicketPresentation() override { }
    void invalidateRegionalAuthority(bool) override { }
    std::optional<RegionalAdmissionAccount> regionalAdmission() const override { return std::nullopt; }
    void setRegionalClientActive(bool) override { }
    void resetRegionalConnection() override { }
    // The task yields false at once: no ticket press is ever taken over here.
    QCoro::Task<bool> interceptFerryTicketA() override { co_return false; }
    bool ferryDepartureHeld() const override { return false; }
    bool ferrySourcePreparing() const override { return false; }
    bool hasFerryTicketRequest() const override { return false; }
    bool hasRegionalTask() const override { return false; }
    FerryTicketFlow* ferryTickets() override { return nullptr; }
    FerrySource* ferrySource() override { return nullptr; }
    void observeGeographyNotice(const prylfeatures::GameAutoSaveSample&, double, bool) override { }
    std::optional<std::string> regionTravelNotice() const override { return std::nullopt; }
    // The one query in this file that answers true. With false, a caller that asks before passing
    // input on would be refused for good, since nothing in this class ever changes the answer.
    bool admitsInput() const override { return true; }
    void deferRegionalRetry() override { }
    bool regionalRetryDue() const override { return false; }
    bool scheduleRegionalInventoryCheck(
        const prylfeatures::GameAutoSaveSample&, const prylcore::MemorySnapshot&) override
    {
        // Neither sample is read and no check is scheduled, which agrees with hasRegionalTask()
        // and regionalRetryDue() staying false.
        return false;
    }
};

} // namespace

// Each call makes four new objects owned by the returned set, so two sets share nothing. The
// concrete classes are local to this file; callers reach them through the companion interfaces and
// can tell them apart by isAvailable().
PlayerCompanions unavailableCompanions()
{
    PlayerCompanions companions;
    companions.worldPresence = std::make_unique<UnavailableWorldPresence>();
    companions.worldOverlay = std::make_unique<UnavailableWorldOverlay>();
    companions.meeting = std::make_unique<UnavailableMeeting>();
    companions.ferry = std::make_unique<UnavailableFerry>();
    return companions;
}

} // namespace quorhost
