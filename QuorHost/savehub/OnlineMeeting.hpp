#pragma once

#include "QuorHost/companions/Companions.hpp"
#include "QuorHost/savehub/OnlineTradingHub.hpp"
#include "QuorHost/trading/QuorTradingController.hpp"

#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"
#include "PrylServices/QuorServices.hpp"

#include <memory>

namespace quorhost {

// The trade side of a joined character's meetings: the online save hub's trade gates, the trading
// controller that runs the trade screen over the hub, and the hub's exchange model. The controller is built
// on first use and kept; the hub's hooks into it and into the exchange model are removed with this companion.
class OnlineMeeting final : public MeetingCompanion {
public:
    OnlineMeeting(std::shared_ptr<prylsavecoordinator::SaveTradeCoordinator> hub,
        std::shared_ptr<prylservices::QuorServices> services, QuorTradingController::Identity identity,
        QuorTradingController::ROMData romData, bool nuzlocke,
        std::function<std::optional<std::string>()> ownedROM);
    ~OnlineMeeting() override;
    OnlineMeeting(const OnlineMeeting&) = delete;
    OnlineMeeting& operator=(const OnlineMeeting&) = delete;

    bool isAvailable() const override { return true; }
    void setPresentation(MeetingPresentation presentation) override;

    std::optional<prylsavecoordinator::ReconciledSaveSession> tradeAdmission() const override;
    bool canMonitorTrades() const override;
    bool hasSocialExchange() const override;
    QCoro::Task<> cancelTradePreparation() override;
    std::optional<std::string> takeCompletedEvolutionMessage() override;
    std::vector<prylsavecoordinator::EndedTradeRequest> takeEndedTradeRequests() override;
    std::vector<prylsavecoordinator::RecoveredTradeDelivery> takeRecoveredTradeDeliveries() override;
    void endedTradeRequestTold(const std::string& requestID) override;
    void tradeTold(const std::string& reservationID) override;
    std::vector<prylsavecoordinator::FinishedExchange> takeFinishedExchanges() override;
    void exchangeTold(const std::string& exchangeID) override;

    QCoro::Task<> openTrade(std::string peerID) override;
    QCoro::Task<> pollTrades() override;
    QCoro::Task<> cancelUnsentTradePreparation(QUuid presentationID) override;
    void rosterChanged() override;
    bool tradeBusy() const override;
    bool tradeActing() const override;
    MeetingTradeRequest tradeRequest() const override;
    std::optional<std::string> tradeRequestID() const override;
    QuorTradeModel* tradeModel() override { return &trading().model(); }

    QCoro::Task<> openExchange(std::string peerID) override;
    QCoro::Task<> pollExchanges() override;
    bool exchangeActive() const override;
    QCoro::Task<> closeExchange() override;
    prylservices::social::QuorSocialExchangeModel* exchangeModel() override { return &m_hub->social(); }

    std::vector<CrossRegionTradePeer> currentCrossRegionTradePeers() const override;

private:
    QuorTradingController& trading();

    const std::shared_ptr<prylsavecoordinator::SaveTradeCoordinator> m_hub;
    const std::shared_ptr<OnlineTradingHub> m_tradingHub;
    const std::shared_ptr<prylservices::QuorServices> m_services;
    QuorTradingController::Identity m_identity;
    QuorTradingController::ROMData m_romData;
    const bool m_nuzlocke;
    const std::function<std::optional<std::string>()> m_ownedROM;
    // Shared with the controller's and the exchange model's hooks, which may outlive this companion.
    const std::shared_ptr<MeetingPresentation> m_presentation = std::make_shared<MeetingPresentation>();
    std::shared_ptr<QuorTradingController> m_trading;
};

} // namespace quorhost
