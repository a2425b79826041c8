/*
 * Stands in for the meeting and ferry companions with objects that hold no state and do no work.
 * Queries answer with false, an empty list, an empty optional or a null pointer, setters ignore
 * what they are given, and coroutines finish at once. Callers can therefore drive both interfaces
 * in any order, without a special case for a game that has no service. The two factory functions
 * at the end are the way to obtain the classes, which are local to this file.
 */
#include "QuorHost/companions/WithoutService.hpp"

namespace quorhost {

namespace {

// Without the hub's trade side nothing is admitted for trading, so no meeting reaches a trade or exchange.
class MeetingWithoutService final : public MeetingCompanion {
public:
    bool isAvailable() const override { return false; }
    void setPresentation(MeetingPresentation) override { }
    std::optional<prylsavecoordinator::ReconciledSaveSession> tradeAdmission() const override
    {
        return std::nullopt;
    }
    bool canMonitorTrades() const override { return false; }
    bool hasSocialExchange() const override { return false; }
    // The co_return makes this a coroutine, so the caller gets a real task that is already
    // finished and can be awaited like one that did work. The same holds for the other tasks here.
    QCoro::Task<> cancelTradePreparation() override { co_return; }
    std::optional<std::string> takeCompletedEvolutionMessage() override { return std::nullopt; }
    // The lists of ended, recovered and finished items are empty, so a caller that goes through
    // them has no id to hand back, and the matching told methods need to record nothing.
    std::vector<prylsavecoordinator::EndedTradeRequest> takeEndedTradeRequests() override { return {}; }
    std::vector<prylsavecoordinator::RecoveredTradeDelivery> takeRecoveredTradeDeliveries() override
    {
        return {};
    }
    void endedTradeRequestTold(const std::string&) override { }
    void tradeTold(const std::string&) override { }
    std::vector<prylsavecoordinator::FinishedExchange> takeFinishedExchanges() override { return {}; }
    void exchangeTold(const std::string&) override { }
    QCoro::Task<> openTrade(std::string) override { co_return; }
    QCoro::Task<> pollTrades() override { co_return; }
    QCoro::Task<> cancelUnsentTradePreparation(QUuid) override { co_return; }
    void rosterChanged() override { }
    bool tradeBusy() const override { return false; }
    bool tradeActing() const override { return false; }
    MeetingTradeRequest tradeRequest() const override { return MeetingTradeRequest::none; }
    std::optional<std::string> tradeRequestID() const override { return std::nullopt; }
    // Null goes together with tradeBusy() being false and tradeRequest() being none; a caller has
    // to check the pointer before using it.
    QuorTradeModel* tradeModel() override { return nullptr; }
    QCoro::Task<> openExchange(std::string) override { co_return; }
    QCoro::Task<> pollExchanges() override { co_return; }
    bool exchangeActive() const override { return false; }
    QCoro::Task<> closeExchange() override { co_return; }
    prylservices::social::QuorSocialExchangeModel* exchangeModel() override { return nullptr; }
    std::vector<CrossRegionTradePeer> currentCrossRegionTradePeers() const override { return {}; }
};

// Reports no ticket, no regional task and no held departure, so its answers agree with each other
// whichever of them is asked first.
class FerryWithoutService final : public FerryCompanion {
public:
    bool isAvailable() const override { return false; }
    bool requiresRegionalPolicy() const override { return false; }
    QCoro::Task<> prepareRegionalPolicy() override { co_return; }
    void retireFerryTicketPresentation() override { }
    void invalidateRegionalAuthority(bool) override { }
    std::optional<RegionalAdmissionAccount> regionalAdmission() const override { return std::nullopt; }
    void setRegionalClientActive(bool) override { }
    void resetRegionalConnection() override { }
    // False means the press was not intercepted, so it is left to the game.
    QCoro::Task<bool> interceptFerryTicketA() override { co_return false; }
    bool ferryDepartureHeld() const override { return false; }
    bool ferrySourcePreparing() const override { return false; }
    bool hasFerryTicketRequest() const override { return false; }
    bool hasRegionalTask() const override { return false; }
    bool checksRegionalInventory() const override { return false; }
    FerryTicketFlow* ferryTickets() override { return nullptr; }
    FerrySource* ferrySource() override { return nullptr; }
    void observeGeographyNotice(const prylfeatures::GameAutoSaveSample&, double, bool) override { }
    std::optional<std::string> regionTravelNotice() const override { return std::nullopt; }
    // The one answer of true in this class: with no ferry at work there is nothing to hold input
    // back for.
    bool admitsInput() const override { return true; }
    void deferRegionalRetry() override { }
    bool regionalRetryDue() const override { return false; }
    // False tells the caller that no check was scheduled, in line with checksRegionalInventory().
    bool scheduleRegionalInventoryCheck(
        const prylfeatures::GameAutoSaveSample&, const prylcore::MemorySnapshot&) override
    {
        return false;
    }
};

} // namespace

std::unique_ptr<MeetingCompanion> meetingWithoutService()
{
    return std::make_unique<MeetingWithoutService>();
}

std::unique_ptr<FerryCompanion> ferryWithoutService()
{
    return std::make_unique<FerryWithoutService>();
}

} // namespace quorhost
